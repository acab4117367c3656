// ESaveFilesEngine: base of the file-selection engines. Walks directories into a
// saved-file list, applies the per-application exclusions, and keeps the folders
// met so that their last-backup date is stamped after a successful backup.
#pragma once

#include "backup/ESaveData.h"
#include "backup/ESavedFiles.h"
#include "foundation/ZAVSaveRestoreExport.h"
#include "host/folders/EFolder.h"
#include "runtime/Chaine.h"
#include "runtime/PTableau.h"

#include <set>

class FileIterator;

class ZAVSR_API ESaveFilesEngine {
public:
    ESaveFilesEngine() = default;
    ESaveFilesEngine(ESaveFilesEngine const& other) = default;
    ESaveFilesEngine& operator=(ESaveFilesEngine const& other) = default;

    virtual bool Run(ESaveData& data, ESavedFiles& files) = 0;  // slot 0

    void SetIsSauvegardeTotale(bool complete) { complete_ = complete; }
    void FreeListPathExtracted();
    void FreeTabFolder();
    // Stamps the folders met; a marker that could not be written is kept in
    // MarkerWriteFailure() (empty when every one was written).
    void SetLastBackupDate();
    Chaine const& MarkerWriteFailure() const { return markerWriteFailure_; }

    // The folders collected so far (the copies whose dates a success will stamp).
    PTableau<EFolder> const& Folders() const { return folders_; }

protected:
    virtual bool IsFileOK(Chaine const& path) const;  // slot 1

public:
    // Virtual so that the backup engine can delete a selection engine it was handed;
    // declared after Run and IsFileOK, which keep the first two slots of the table.
    virtual ~ESaveFilesEngine() = default;

protected:
    void ProcessFiles(Chaine const& root, Chaine const& directory, ESavedFiles& files, ESaveData const& data,
                      Chaine filter);
    static void ReportLeftOut(FileIterator const& iterator, ESavedFiles& files, int& reported);
    // The precondition shared by every Run.
    static bool IsRunRefused(ESaveData const& data) { return !data.IsValid(); }

    std::set<Chaine, ChaineLessNoCase> usedRoots_;
    PTableau<Chaine> excludedPrefixes_;
    PTableau<Chaine> excludedSuffixes_;
    bool complete_ = false;
    PTableau<EFolder> folders_;
    Chaine markerWriteFailure_;
};
