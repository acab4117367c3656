// ArchiveStep: writes the saved files into the ZIP archive of the configuration,
// names every entry, reports progress and honours a cancel request through the sink,
// checks the new archive by reading it back, and records the backup in the event logs
// once the new archive has replaced the destination.
#pragma once

#include "backup/ESaveData.h"
#include "backup/ESavedFiles.h"
#include "foundation/IProgress.h"
#include "runtime/Chaine.h"
#include "runtime/PTableau.h"

#include <cstdint>

class EZipCmd;
struct EZipNameRecord;

class ArchiveStep {
public:
    ArchiveStep(ESaveData const& configuration, ESavedFiles const& files);

    bool Run(IProgress* sink);
    // The user's text for the result (or for the refusal to replace the archive).
    Chaine ErrorMessage() const;
    int Result() const { return result_; }
    // Entries of the list that the run left out (deleted since the selection), in the
    // order met; the engine adds them to the backup's warnings.
    PTableau<ESaveWarning> const& LeftOut() const { return leftOut_; }
    // The folders' event logs that did not get the backup's event (the backup still
    // succeeded: the archive stands).
    PTableau<Chaine> const& EventLogsNotWritten() const { return savedFiles_.EventLogsNotWritten(); }
    static Chaine MessageForResult(int result);
    // Reads the archive back: 0 when every entry reads and checks, else 3 (9 when
    // the sink asked to stop). Every read passes a safe point.
    static int CheckArchive(Chaine const& archive, Chaine const& password, IProgress* sink = nullptr);

    // The archive entry name of a source path, and the display name of the same path
    // (the text shown while the file is archived); an empty name when not listed.
    Chaine EntryName(Chaine const& sourcePath, Chaine& displayName);

private:
    static int OnOverallProgress(char const* unused, int percent, void* userData);
    static int OnFileProgress(char const* entryName, int percent, void* userData);
    static int OnName(EZipNameRecord* record, void* userData);
    static int OnOpen(char const* sourcePath, void* userData);
    static int OnCheck(char const* temporaryArchive, void* userData);
    int RecordInEventLogs();  // 0, or 9 when the sink stopped the wait on a busy log
    static int OnCheckProgress(char const* entryName, int percent, void* userData);
    static int OnMessage(int number, std::intptr_t v1, std::intptr_t v2, std::intptr_t v3, std::intptr_t v4,
                         std::intptr_t v5, EZipCmd* command);

    Chaine DisplayName(Chaine const& source, EFileBackup const* entry, Chaine const& name) const;

    IProgress* sink_ = nullptr;
    PTableau<Chaine> displayDirectories_;
    ESaveData configuration_;
    ESavedFiles savedFiles_;
    Chaine currentEntry_;
    int result_ = 0;
    int checkResult_ = 0;
    bool finishing_ = false;
    Chaine refusal_;           // set when an existing archive could not be replaced
    Chaine changedFile_;       // the file that kept changing while it was read
    Chaine displacedArchive_;  // the archive that could not be put at its name safely
    PTableau<ESaveWarning> leftOut_;
};
