// ERestoreEngine: the journal of a run, putting staged files in place and removing what
// a run staged.
#include "restore/ERestoreEngine.h"

#include "host/tools/Tools.h"
#include "host/utility/EUnzipCmd.h"
#include "host/utility/SpecialZAVPath.h"
#include "platform/DirectoryBelow.h"
#include "platform/SystemMessage.h"
#include "platform/Win32.h"
#include "resources/resource.h"
#include "zip/HmacSha256.h"
#include "restore/RestoreJournal.h"
#include "restore/RestoreRecovery.h"
#include "runtime/FaultPoints.h"

#include <cstdlib>
#include <string>

namespace {

bool Exists(Chaine const& path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

// Writes the staged files to disk while the extraction goes on, so that the flush
// before the first move finds little left to write. The extraction of many small files
// takes a second or two: flushed every second, most of it waited for that last flush.
constexpr DWORD kFlushEveryMs = 100;

class BackgroundFlush {
public:
    explicit BackgroundFlush(Chaine const& directory) : directory_(directory) {
        stop_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        thread_ = CreateThread(nullptr, 0, &BackgroundFlush::Loop, this, 0, nullptr);
    }
    ~BackgroundFlush() {
        SetEvent(stop_);
        if (thread_ != nullptr) {
            WaitForSingleObject(thread_, INFINITE);
            CloseHandle(thread_);
        }
        CloseHandle(stop_);
    }
    BackgroundFlush(BackgroundFlush const&) = delete;
    BackgroundFlush& operator=(BackgroundFlush const&) = delete;

private:
    static DWORD Loop(void* self) {
        auto* flush = static_cast<BackgroundFlush*>(self);
        while (WaitForSingleObject(flush->stop_, kFlushEveryMs) == WAIT_TIMEOUT) FlushFileSystemA(flush->directory_);
        return 0;
    }
    Chaine directory_;
    HANDLE stop_ = nullptr;
    HANDLE thread_ = nullptr;
};

}  // namespace

int ERestoreEngine::ExtractFlushing(EUnzipCmd& unzip, EUnzipPlan& extraction) {
    BackgroundFlush const flush(data->DestinationPath());
    return unzip.ExtractPlanned(extraction);
}

// The journal lists what the run stages and creates before the extraction writes it,
// on disk before the first staged byte.
bool ERestoreEngine::StartJournal(Chaine& failure) {
    journal = std::make_unique<RestoreJournal>();
    Chaine const destination = data->DestinationPath();
    // A file of the archive never takes the journal's name.
    auto const taken = [this](Chaine const& path) { return plan.Names(path); };
    if (!journal->Create(destination, plan.runId, taken)) {
        failure = Chaine::FormatId(IDS_JOURNAL_NOT_WRITTEN, destination);
        journal.reset();
        return false;
    }
    for (Chaine const& directory : plan.createdDirectories)
        if (!directory.EqualsNoCase(destination)) journal->Add(RestoreJournal::eCreatedDirectory, directory);
    journal->Reserve(static_cast<std::size_t>(plan.createdDirectories.GetSize()) + 3 * plan.files.size() +
                     plan.moves.size() + static_cast<std::size_t>(plan.directories.GetSize()) + 8);
    for (RestorePlan::File const& file : plan.files) journal->Add(RestoreJournal::eStaged, file.staged);
    if (journal->Flush(true)) return true;
    journal->Remove();
    journal.reset();
    failure = Chaine::FormatId(IDS_JOURNAL_NOT_WRITTEN, destination);
    return false;
}

bool ERestoreEngine::DeleteStagedFiles() {
    if (!journal) return true;  // staged files are never locked: nothing to release
    Chaine failed;
    if (!journal->RollBack(failed)) return false;  // the journal stays for the next run
    journal->Remove();
    journal.reset();
    return true;
}

bool ERestoreEngine::FinishingCancelled() {
    CSingleLock lock(&stateLock, TRUE);
    return finishingCancel;
}

namespace {

// A test-only pause once every file is staged, before the commit
// (ZAV_TEST_PAUSE_BEFORE_COMMIT_MS): tests interrupt a run there, however fast its
// extraction was.
int TestPauseBeforeCommit() { return FaultPoints::Number("ZAV_TEST_PAUSE_BEFORE_COMMIT_MS", 0); }

}  // namespace

// Staged files on disk first; then the journal's moves, committed; then the moves, each
// one rename. A cancel answered before the commit rolls back (false, nothing moved).
bool ERestoreEngine::Finalise() {
    bool const folderRestore = data->RestoreType() == 0;
    for (int waited = 0, pause = TestPauseBeforeCommit(); waited < pause && !FinishingCancelled(); waited += 10)
        Sleep(10);
    if (FinishingCancelled()) return false;
    bool flushed = FlushFileSystemA(data->DestinationPath()) != 0;
    if (!folderRestore)
        for (int id : {4, 10})
            if (!SpecialZAVPath::Get(id, 0).IsEmpty())
                flushed = flushed && FlushFileSystemA(SpecialZAVPath::Get(id, 0));
    if (!flushed || !KeepFormerFiles()) return false;

    for (RestorePlan::File const& file : plan.files)
        if (!file.discarded) journal->Add(RestoreJournal::eReplace, file.staged, file.Target());
    for (RestorePlan::Move const& move : plan.moves)
        journal->Add(move.kind, move.from, move.kind == RestoreJournal::eRemoveTree ? KeptName(move.from) : move.to);
    for (Chaine const& directory : plan.directories) journal->Add(RestoreJournal::eMakeDirectory, directory);
    // What the run does once the files are in place, so that a recovery does it too.
    for (Chaine const& log : plan.eventLogs) journal->AddRestoreEvent(log, data->ArchivePath(), data->Raisons());
    if (folderRestore)
        journal->Add(RestoreJournal::eFolderIdentity,
                     Chaine::JoinPath(data->DestinationPath(), GetFolderInfo().markerPath.GetFileName()));
    {
        CSingleLock lock(&stateLock, TRUE);
        if (finishingCancel) return false;
        movesStarted = true;
    }
    if (!journal->Commit()) {
        CSingleLock lock(&stateLock, TRUE);
        movesStarted = false;
        return false;
    }
    if (progress) progress->SetCurrentStatusMessage(Chaine(IDS_PUTTING_IN_PLACE));
    Chaine failed;
    // The moves of several directories run at once: one release at a time.
    CCriticalSection releasing;
    int shown = -1;
    bool const moved = journal->ApplyMoves(
        [this, &releasing](Chaine const& path) {
            CSingleLock lock(&releasing, TRUE);
            ReleaseLock(path);
        },
        [this, &shown](int done, int total) {
            int const percent = total > 0 ? 100 * done / total : 100;
            if (progress && percent != shown) progress->SetCurrentPercentage(percent);
            shown = percent;
        },
        failed);
    ReleaseAllLocks();
    if (!moved) {
        // Said as it was: the link met, or the move refused and why, taken before the undo.
        Chaine stopped;
        if (!journal->LinkMet().IsEmpty()) {
            CSingleLock lock(&belowLock, TRUE);
            if (linkMet.IsEmpty()) linkMet = journal->LinkMet();
        } else if (!journal->FailedMove().IsEmpty()) {
            stopped = Chaine::FormatId(IDS_RESTORE_MOVE_FAILED, journal->FailedMove(),
                                       RestoreRecovery::WhyNotMoved(*journal));
        }
        // The former files are kept: put back at once, the run changed nothing. The U line
        // first, so that an undo stopped half-way is finished by the next start; without
        // it the journal stays committed, for the next start to complete.
        if (!journal->BeginUndo() || !journal->RollBackMoves(failed)) return false;
        SetResultMessage(LinkMetMessage().IsEmpty() ? stopped : LinkMetMessage());
        journal->Remove();
        journal.reset();
        CSingleLock lock(&stateLock, TRUE);
        movesStarted = false;
        return false;
    }
    // No second flush before the journal goes: journaling file systems commit metadata
    // changes in order, so a removal of the journal that reached the disk comes with the
    // renames made before it.
    // Other applications' files left staged, then the journal.
    for (RestorePlan::File const& file : plan.files)
        if (DirectoryBelow* const below = file.discarded ? BelowFor(file.staged) : nullptr)
            below->DeleteFile(file.staged);
    bool const finished = RestoreRecovery::FinishAfterMoves(*journal, restoredFolders);
    // A kept former file that cannot be removed, or a step after the moves not done,
    // keeps the journal listed: the next start finishes the work.
    if (journal->RemoveKeptFiles() && finished)
        journal->Remove(true);
    else
        journal->Leave();
    journal.reset();
    return true;
}

// A name of the run's own beside path, for a former file kept until the journal ends:
// the run's random token makes it a name no archive and no user has.
Chaine ERestoreEngine::KeptName(Chaine const& path) {
    if (keptToken.IsEmpty()) {
        unsigned char random[4] = {};
        hmacsha256::Random(random, sizeof random);
        keptToken = Chaine::Format("%02x%02x%02x%02x", random[0], random[1], random[2], random[3]);
    }
    constexpr std::size_t kNameMax = 255;
    Chaine const tail = "." + keptToken + ".old";
    Chaine name = path.GetFileName();
    while (!name.IsEmpty() && name.ToUtf8().size() + tail.Length() > kNameMax) name.Truncate(name.Length() - 1);
    Chaine kept = Chaine::JoinPath(path.GetDirectory(), name + tail);
    for (int n = 1; Exists(kept) && n < 1000; ++n)
        kept = Chaine::JoinPath(path.GetDirectory(), name + "." + keptToken + Chaine::Format("-%d.old", n));
    return kept;
}

// Each file the moves replace keeps a second name until the journal ends, so that a
// failure after the commit can still be undone; the names are on disk in the journal
// before they are made.
bool ERestoreEngine::KeepFormerFiles() {
    keptToken.Empty();
    for (RestorePlan::File const& file : plan.files) {
        // A directory the run made holds no former file: nothing there to look for.
        if (file.discarded || file.newDirectory) continue;
        Chaine const target = file.Target();
        DWORD const attributes = GetFileAttributesA(target);
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
        journal->Add(RestoreJournal::eKeptFormer, target, KeptName(target));
    }
    Chaine failed;
    return journal->Flush(true) && journal->KeepFormerFiles(failed);
}
