// ERestoreEngine: the journal of a run, putting staged files in place, removing what a
// run staged, and the recovery of interrupted runs.
#include "restore/ERestoreEngine.h"

#include "host/eventlog/EEventLog.h"
#include "host/tools/Tools.h"
#include "host/utility/EUnzipCmd.h"
#include "host/utility/SpecialZAVPath.h"
#include "platform/DirectoryBelow.h"
#include "platform/SystemMessage.h"
#include "platform/Win32.h"
#include "resources/resource.h"
#include "zip/HmacSha256.h"
#include "restore/RestoreJournal.h"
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

// Why the journal's failed move could not be made: a directory standing at a file's
// target (which the system only calls a refused access), else the system's own word.
Chaine WhyNotMoved(RestoreJournal const& journal) {
    DWORD const attributes = GetFileAttributesA(journal.FailedMove());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        for (RestoreJournal::Step const& step : journal.Steps())
            if (step.kind == RestoreJournal::eReplace && step.to.EqualsNoCase(journal.FailedMove()))
                return Chaine(IDS_MOVE_TARGET_IS_DIRECTORY);
    return SystemMessageLine(static_cast<DWORD>(journal.FailedMoveError()));
}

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
            stopped = Chaine::FormatId(IDS_RESTORE_MOVE_FAILED, journal->FailedMove(), WhyNotMoved(*journal));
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
    bool const finished = FinishAfterMoves(*journal, restoredFolders);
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

namespace {

// The restore's event, added once: a completion after an interruption that came after
// the event was added finds it at the position the journal noted. False when it could
// not be added.
bool AddRestoreEventOnce(RestoreJournal& journal, Chaine const& eventLog, Chaine const& archive,
                         Chaine const& reasons) {
    EEventLog log(eventLog);
    PTableau<EEventLog::Event> events;
    if (!log.ReadEvents(events)) events.RemoveAll();  // missing: the event will be the first
    std::size_t noted = 0;
    if (journal.NotedEventCount(eventLog, noted) && noted < static_cast<std::size_t>(events.GetSize())) {
        EEventLog::Event const& there = events[noted];
        if (there.code == "RES" && there.text1 == archive && there.text2 == reasons) return true;
    }
    // Unnoted, the event is added all the same: the count only guards against a second
    // event after a kill.
    journal.NoteEventCount(eventLog, static_cast<std::size_t>(events.GetSize()));
    return log.AddEvent("RES", archive, reasons);
}

}  // namespace

bool ERestoreEngine::FinishAfterMoves(RestoreJournal& journal, PTableau<Chaine>& restoredMarkers) {
    if (journal.Finished()) return true;
    bool added = true;
    // Noting an event's position adds steps: the ones to do are taken first.
    PTableau<RestoreJournal::Step> const steps = journal.Steps();
    for (RestoreJournal::Step const& step : steps) {
        if (step.kind == RestoreJournal::eRestoreEvent) {
            Chaine archive, reasons;
            RestoreJournal::RestoreEventOf(step, archive, reasons);
            added = AddRestoreEventOnce(journal, step.from, archive, reasons) && added;
        } else if (step.kind == RestoreJournal::eFolderIdentity) {
            GiveFolderIdentity(step.from);
            restoredMarkers.Add(step.from);
        }
    }
    // An event not added leaves the F line out: the next start adds it. An F line that
    // cannot be written is no matter: the journal is removed next.
    if (added) journal.MarkFinished();
    return added;
}

namespace {

void MakeWritable(Chaine const& path) {
    DWORD const attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesA(path, attributes & ~FILE_ATTRIBUTE_READONLY);
}

}  // namespace

// The moves of a committed journal and the steps after them; with keepGoing, as many
// as can be done.
bool ERestoreEngine::CompleteJournal(RestoreJournal& found, bool keepGoing, Chaine& failed) {
    bool const moved = found.ApplyMoves(
        MakeWritable, [](int, int) {}, failed, keepGoing);
    if (!moved && !keepGoing) return false;
    Chaine leftOver;
    found.RemoveLeftOverStaged(leftOver);  // staged files the run did not put in place
    PTableau<Chaine> restoredMarkers;
    FinishAfterMoves(found, restoredMarkers);
    RememberRestoredFolders(restoredMarkers);
    if (!found.RemoveKeptFiles()) {
        found.Leave();  // a later start removes what is left
        return moved;
    }
    FlushFileSystemA(found.Directory());
    found.Remove(true);
    return moved;
}

// A journal of this user's that cannot be completed: the user's choice (by default the
// journal set aside, no file of the folder changed), and what came of it.
Chaine ERestoreEngine::WayOutOf(RestoreJournal& found, Chaine const& why, WayOutQuestion const& ask) {
    Chaine const directory = found.Directory();
    Chaine const situation = Chaine::FormatId(IDS_JOURNAL_UNUSABLE, directory, why);
    // Nothing proven in it (not even its header): there is nothing to undo or complete.
    bool const nothingToDo = found.Steps().GetSize() == 0 && !found.Committed();
    int const choice = ask && !nothingToDo ? ask(situation) : eSetJournalAside;
    Chaine failed;
    if (choice == eKeepFormerFiles) {
        if (found.Committed())
            found.RollBackMoves(failed);
        else
            found.RollBack(failed);
        found.Remove();
        return situation + "\n" + Chaine::FormatId(IDS_JOURNAL_KEPT_FORMER, directory);
    }
    if (choice == eKeepRestoredFiles && found.Committed()) {
        CompleteJournal(found, true, failed);
        return situation + "\n" + Chaine::FormatId(IDS_JOURNAL_KEPT_NEW, directory);
    }
    Chaine aside;
    if (!found.SetAside(aside)) return situation;
    return situation + "\n" + Chaine::FormatId(IDS_JOURNAL_SET_ASIDE, aside);
}

// A completion that met a move it could not make, after others were made: undone as the
// run itself undoes a refused move (U line first), so the folder is the former one, and
// said with the name refused and why. An undo that cannot be finished leaves the journal
// for the next start.
bool ERestoreEngine::UndoRefusedCompletion(RestoreJournal& found, Chaine& message) {
    Chaine const directory = found.Directory();
    Chaine const refused = found.FailedMove();
    Chaine const why = WhyNotMoved(found);
    Chaine failed;
    if (found.BeginUndo() && found.RollBackMoves(failed)) {
        found.Remove();
        message = Chaine::FormatId(IDS_JOURNAL_MOVE_UNDONE, directory, refused, why);
        return true;
    }
    found.Leave();
    message = Chaine(IDS_FINALISE_FAILED);
    return true;
}

bool ERestoreEngine::RecoverJournal(Chaine const& directory, Chaine const& fileName, WayOutQuestion const& ask,
                                    Chaine& message) {
    message.Empty();
    RestoreJournal found;
    Chaine why;
    switch (found.Load(directory, fileName, why)) {
    case RestoreJournal::Verdict::eNone: RestoreJournal::Forget(directory, fileName); return false;
    case RestoreJournal::Verdict::eBusy: return false;  // its run goes on, and removes it itself
    case RestoreJournal::Verdict::eRefused:
        // Never acted on, and left where it is; not listed any more, so said once.
        message = Chaine::FormatId(IDS_JOURNAL_REFUSED, Chaine::JoinPath(directory, fileName), directory, why);
        RestoreJournal::Forget(directory, fileName);
        return true;
    case RestoreJournal::Verdict::eDamaged: message = WayOutOf(found, why, ask); return true;
    case RestoreJournal::Verdict::eReadable: break;
    }
    // Everything done but the kept files' and the journal's removal: a run that has just
    // ended, or one stopped right there.
    if (found.Finished()) {
        if (found.RemoveKeptFiles()) found.Remove(true);
        return false;
    }
    Chaine failed;
    // A run that met a failing move and had begun to undo them: the undo is finished.
    if (found.Undoing()) {
        if (found.RollBackMoves(failed)) {
            found.Remove();
            message = Chaine::FormatId(IDS_JOURNAL_ROLLED_BACK, directory);
            return true;
        }
        if (!found.LinkMet().IsEmpty()) failed = Chaine::FormatId(IDS_JOURNAL_LINK_MET, found.LinkMet());
        message = WayOutOf(found, failed, ask);
        return true;
    }
    if (!found.Committed()) {
        if (found.RollBack(failed)) {
            found.Remove();
            message = Chaine::FormatId(IDS_JOURNAL_ROLLED_BACK, directory);
        } else if (!found.LinkMet().IsEmpty()) {
            message = WayOutOf(found, Chaine::FormatId(IDS_JOURNAL_LINK_MET, found.LinkMet()), ask);
        } else {
            message = Chaine(IDS_RESTORE_STAGED_NOT_DELETED);
        }
        return true;
    }
    if (CompleteJournal(found, false, failed)) {
        message = Chaine::FormatId(IDS_JOURNAL_COMPLETED, directory);
        return true;
    }
    if (found.LinkMet().IsEmpty() && found.MissingStagedFile().IsEmpty() && !found.FailedMove().IsEmpty())
        return UndoRefusedCompletion(found, message);
    Chaine reason = failed;
    if (!found.LinkMet().IsEmpty())
        reason = Chaine::FormatId(IDS_JOURNAL_LINK_MET, found.LinkMet());
    else if (!found.MissingStagedFile().IsEmpty())
        reason = Chaine::FormatId(IDS_JOURNAL_STAGED_GONE, found.MissingStagedFile());
    message = WayOutOf(found, reason, ask);
    return true;
}

bool ERestoreEngine::RecoverDestination(Chaine const& directory, Chaine& message, WayOutQuestion const& ask) {
    message.Empty();
    bool told = false;
    for (RestoreJournal::Pending const& pending : RestoreJournal::PendingJournals()) {
        if (directory.IsEmpty() || !pending.directory.EqualsNoCase(directory)) continue;
        Chaine said;
        if (!RecoverJournal(pending.directory, pending.fileName, ask, said)) continue;
        message += (told ? "\n" : "") + said;
        told = true;
    }
    return told;
}

bool ERestoreEngine::JournalPendingIn(Chaine const& directory, Chaine& journalName) {
    for (RestoreJournal::Pending const& pending : RestoreJournal::PendingJournals())
        if (pending.directory.EqualsNoCase(directory)) {
            journalName = pending.fileName;
            return true;
        }
    return false;
}

PTableau<Chaine> ERestoreEngine::RecoverInterruptedRestores(WayOutQuestion const& ask) {
    PTableau<Chaine> messages;
    for (RestoreJournal::Pending const& pending : RestoreJournal::PendingJournals()) {
        Chaine message;
        if (RecoverJournal(pending.directory, pending.fileName, ask, message)) messages.Add(message);
    }
    return messages;
}

// Exercise directories: a restored exercise drops its set-aside copy; after a restore
// of every exercise, exercises above the archive's highest one are set aside.
void ERestoreEngine::PlanExerciseSetAsides(PTableau<Chaine> const& restoredDirs,
                                           PTableau<Chaine> const& untouchedDirs) {
    Chaine software;
    if (!SoftwareOfMarker(GetFolderInfo(), software)) return;
    Chaine const suffix = "\\" + software;

    for (Chaine const& directory : restoredDirs) {
        int const dot = directory.ReverseFind('.');
        if (dot < 0) continue;
        Chaine const before = directory.Left(static_cast<std::size_t>(dot));
        if (!before.EndsWithNoCase(suffix)) continue;
        Chaine const copy = before + "_." + directory.Mid(static_cast<std::size_t>(dot) + 1);
        if (Exists(copy)) plan.moves.push_back({RestoreJournal::eRemoveTree, copy, Chaine()});
    }
    if (data->Exercice() != -1) return;

    std::unordered_set<std::uint64_t> taken;
    for (Chaine const& directory : untouchedDirs) {
        int const dot = directory.ReverseFind('.');
        if (dot < 0) continue;
        Chaine const base = directory.Left(static_cast<std::size_t>(dot) + 1);
        if (!directory.Left(static_cast<std::size_t>(dot)).EndsWithNoCase(suffix)) continue;
        // The restored exercise of the same base with the highest number.
        Chaine highest;
        for (Chaine const& restored : restoredDirs) {
            if (!restored.Left(base.Length()).EqualsNoCase(base) || restored.Find('.', base.Length()) >= 0) continue;
            if (highest.IsEmpty() || restored.Length() > highest.Length() ||
                (restored.Length() == highest.Length() && restored.CompareNoCase(highest) > 0))
                highest = restored;
        }
        if (highest.IsEmpty()) continue;
        bool const greater = directory.Length() > highest.Length() ||
                             (directory.Length() == highest.Length() && directory.CompareNoCase(highest) > 0);
        if (!greater) continue;
        Chaine const asideStem = directory.Left(static_cast<std::size_t>(dot)) + "_";
        Chaine const number = directory.Mid(static_cast<std::size_t>(dot));  // ".4"
        Chaine const aside = asideStem + number;
        if (Exists(aside)) {
            // The set-aside name holds the newest copy: the older one moves to the next
            // numbered name ("Compta_.1.4"), as a set-aside database file does.
            Chaine numbered = number;
            numbered.Replace("%", "%%");
            Chaine refusal;
            Chaine const older =
                FreeName(asideStem, (".1" + number).c_str(), (".%d" + numbered).c_str(), true, taken, refusal);
            if (older.IsEmpty()) continue;  // a link at that name: this exercise stays where it is
            plan.moves.push_back({RestoreJournal::eSetAside, aside, older});
        }
        plan.moves.push_back({RestoreJournal::eSetAside, directory, aside});
    }
}
