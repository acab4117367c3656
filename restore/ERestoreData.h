// ERestoreData: the user's choices for one restore (archive, password, type, folder,
// exercise, destination, reasons). The wizard pages fill it; the engine owns it,
// reads it and writes back the few values it decides itself.
#pragma once

#include "foundation/ZAVSaveRestoreExport.h"
#include "runtime/Chaine.h"

#include <cstdint>

class ZAVSR_API ERestoreData {
public:
    ERestoreData() = default;
    virtual ~ERestoreData();

    Chaine ArchivePath() const { return archivePath; }
    void SetArchivePath(Chaine const& path) { archivePath = path; }
    Chaine Password() const { return password; }
    void SetPassword(Chaine const& text) { password = text; }
    Chaine DestinationPath() const { return destinationPath; }
    void SetDestinationPath(Chaine const& path) { destinationPath = path; }
    Chaine FolderKey() const { return folderKey; }
    void SetFolderKey(Chaine const& key) { folderKey = key; }
    std::int32_t Exercice() const { return exercice; }
    void SetExercice(std::int32_t index) { exercice = index; }
    std::int32_t RestoreType() const { return restoreType; }
    void SetRestoreType(std::int32_t type) { restoreType = type; }
    std::int32_t ArchiveContent() const { return archiveContent; }
    void SetArchiveContent(std::int32_t content) { archiveContent = content; }
    bool IsProtected() const { return isProtected; }
    void SetProtected(bool value) { isProtected = value; }
    Chaine Raisons() const { return raisons; }
    void SetRaisons(Chaine const& text) { raisons = text; }

private:
    Chaine archivePath;
    Chaine password;
    Chaine destinationPath;
    Chaine folderKey;
    std::int32_t exercice = -1;    // -1: all exercises
    std::int32_t restoreType = 0;  // 0 folder, 1 configuration, 2 configuration-only archive
    std::int32_t archiveContent = 0;
    bool isProtected = false;
    Chaine raisons;
};
