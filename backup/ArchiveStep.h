// ArchiveStep: the archive's part of a backup, in the steps the engine runs one after
// the other: Write stores every file of the saved-file list into a new archive beside
// the destination (each entry named from the list, progress and a cancel request
// through the sink, the files read through the descriptors the lock phase holds),
// Check reads that archive back, PutInPlace renames it over the destination. Until
// then the archive already at the destination is as it was; a temporary archive not
// put in place goes with the step. Nothing here reaches back into the engine: between
// the check and the rename the engine prepares the event logs itself.
#pragma once

#include "backup/ESaveData.h"
#include "backup/ESavedFiles.h"
#include "foundation/IProgress.h"
#include "runtime/Chaine.h"
#include "runtime/PTableau.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ArchiveBuilder;
class ArchivePercentages;

class ArchiveStep {
public:
    ArchiveStep(ESaveData const& configuration, ESavedFiles const& files);
    ~ArchiveStep();
    ArchiveStep(ArchiveStep const&) = delete;
    ArchiveStep& operator=(ArchiveStep const&) = delete;

    // Each step answers whether it succeeded; a step after a failed one must not run.
    bool Write(IProgress* sink);
    bool Check(IProgress* sink);
    bool PutInPlace();

    // The user's text for the result (or for the refusal to replace the archive).
    Chaine ErrorMessage() const;
    int Result() const { return result_; }
    // Entries of the list that the run left out (deleted since the selection), in the
    // order met; the engine adds them to the backup's warnings.
    PTableau<ESaveWarning> const& LeftOut() const { return leftOut_; }
    static Chaine MessageForResult(int result);
    // Reads the archive (a Windows path) back: 0 when every entry reads and checks,
    // else 3 (9 when the sink asked to stop). Every read passes a safe point.
    static int CheckArchive(Chaine const& archive, Chaine const& password, IProgress* sink = nullptr);

    // The archive entry name of a source path, and the display name of the same path
    // (the text shown while the file is archived); an empty name when not listed.
    Chaine EntryName(Chaine const& sourcePath, Chaine& displayName);

private:
    class Progress;

    static int CheckSystemPath(std::string const& archive, Chaine const& password, IProgress* sink);
    bool ListEntries(ArchiveBuilder& builder, ArchivePercentages& progress);
    void ShowEntry(std::size_t entry);
    Chaine DisplayName(Chaine const& source, EFileBackup const* entry);
    Chaine const& FolderOfRoot(Chaine const& root);

    IProgress* sink_ = nullptr;
    PTableau<Chaine> displayDirectories_;
    ESaveData configuration_;
    ESavedFiles savedFiles_;
    std::unique_ptr<ArchiveBuilder> builder_;
    std::vector<std::uint32_t> listIndex_;  // the list's index of each entry of the builder
    Chaine currentEntry_;
    Chaine lastRoot_;  // the root whose folder text is lastFolder_
    Chaine lastFolder_;
    int result_ = 0;
    bool finishing_ = false;
    Chaine refusal_;           // set when an existing archive could not be replaced
    Chaine changedFile_;       // the file that kept changing while it was read
    Chaine displacedArchive_;  // the archive that could not be put at its name safely
    PTableau<ESaveWarning> leftOut_;
};
