// ERestoreEngine: the journal of a run, putting staged files in place, removing what a
// run staged, and the recovery of interrupted runs.
#include "restore/ERestoreEngine.h"

#include "host/eventlog/EEventLog.h"
#include "host/tools/Tools.h"
#include "host/utility/EUnzipCmd.h"
#include "host/utility/SpecialZAVPath.h"
#include "platform/Win32.h"
#include "resources/resource.h"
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

int ERestoreEngine::ExtractFlushing(EUnzipCmd& unzip) {
    BackgroundFlush const flush(data->DestinationPath());
    return unzip.Extract();
}

// The journal lists what the run stages and creates before the extraction writes it.
bool ERestoreEngine::StartJournal(Chaine& failure) {
    journal = std::make_unique<RestoreJournal>();
    Chaine const destination = data->DestinationPath();
    if (!journal->Create(destination, runId)) {
        // Another run's journal there: a restore to this directory in progress, or interrupted.
        char const* const format = Exists(RestoreJournal::FileIn(destination))
                                       ? "Une autre restauration vers « %s » est en cours ou a été interrompue "
                                         "(son journal %s y est présent).\n"
                                         "La restauration n'a donc pas été lancée."
                                       : "Le journal de la restauration ne peut être écrit dans « %s ».\n"
                                         "La restauration n'a donc pas été lancée.";
        failure = Chaine::Format(Chaine::FromUtf8(format).c_str(), destination, RestoreJournal::kFileName);
        journal.reset();
        return false;
    }
    for (Chaine const& directory : createdDirectories)
        if (!directory.EqualsNoCase(destination)) journal->Add(RestoreJournal::eCreatedDirectory, directory);
    journal->Reserve(static_cast<std::size_t>(createdDirectories.GetSize()) + 2 * plannedFiles.size() +
                     plannedMoves.size() + static_cast<std::size_t>(plannedDirectories.GetSize()) + 8);
    for (PlannedFile const& file : plannedFiles) journal->Add(RestoreJournal::eStaged, file.staged);
    if (journal->Flush()) return true;
    journal->Remove();
    journal.reset();
    failure = Chaine(IDS_RESTORE_STAGED_NOT_DELETED);
    return false;
}

bool ERestoreEngine::DeleteStagedFiles() {
    if (!journal) return true;   // staged files are never locked: nothing to release
    Chaine failed;
    if (!journal->RollBack(failed)) return false;   // the journal stays for the next run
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
int TestPauseBeforeCommit() {
    return FaultPoints::Number("ZAV_TEST_PAUSE_BEFORE_COMMIT_MS", 0);
}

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
            if (!SpecialZAVPath::Get(id, 0).IsEmpty()) flushed = flushed && FlushFileSystemA(SpecialZAVPath::Get(id, 0));
    if (!flushed) return false;

    for (PlannedFile const& file : plannedFiles)
        if (!file.discarded) journal->Add(RestoreJournal::eReplace, file.staged, file.target);
    for (PlannedMove const& move : plannedMoves) journal->Add(move.kind, move.from, move.to);
    for (Chaine const& directory : plannedDirectories) journal->Add(RestoreJournal::eMakeDirectory, directory);
    // What the run does once the files are in place, so that a recovery does it too.
    for (Chaine const& log : restoredEventLogs) journal->AddRestoreEvent(log, data->ArchivePath(), data->Raisons());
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
    if (progress) progress->SetCurrentStatusMessage(Chaine::FromUtf8("Mise en place des fichiers restaurés..."));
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
    if (!moved) return false;   // the journal stays committed: the next run completes it
    // No second flush before the journal goes: journaling file systems commit metadata
    // changes in order, so a removal of the journal that reached the disk comes with the
    // renames made before it.
    // Other applications' files left staged, then the journal.
    for (PlannedFile const& file : plannedFiles)
        if (file.discarded) DeleteFileA(file.staged);
    FinishAfterMoves(*journal, restoredFolders);
    journal->Remove(true);
    journal.reset();
    return true;
}

namespace {

// The restore's event, added once: a completion after an interruption that came after
// the event was added finds it at the position the journal noted.
void AddRestoreEventOnce(RestoreJournal& journal, Chaine const& eventLog, Chaine const& archive, Chaine const& reasons) {
    EEventLog log(eventLog);
    PTableau<EEventLog::Event> events;
    if (!log.ReadEvents(events)) events.RemoveAll();   // missing: the event will be the first
    std::size_t noted = 0;
    if (journal.NotedEventCount(eventLog, noted) && noted < static_cast<std::size_t>(events.GetSize())) {
        EEventLog::Event const& there = events[noted];
        if (there.code == "RES" && there.text1 == archive && there.text2 == reasons) return;
    }
    journal.NoteEventCount(eventLog, static_cast<std::size_t>(events.GetSize()));
    log.AddEvent("RES", archive, reasons);
}

}  // namespace

void ERestoreEngine::FinishAfterMoves(RestoreJournal& journal, PTableau<Chaine>& restoredMarkers) {
    if (journal.Finished()) return;
    // Noting an event's position adds steps: the ones to do are taken first.
    PTableau<RestoreJournal::Step> const steps = journal.Steps();
    for (RestoreJournal::Step const& step : steps) {
        if (step.kind == RestoreJournal::eRestoreEvent) {
            Chaine archive, reasons;
            RestoreJournal::RestoreEventOf(step, archive, reasons);
            AddRestoreEventOnce(journal, step.from, archive, reasons);
        } else if (step.kind == RestoreJournal::eFolderIdentity) {
            GiveFolderIdentity(step.from);
            restoredMarkers.Add(step.from);
        }
    }
    journal.MarkFinished();
}

bool ERestoreEngine::RecoverDestination(Chaine const& directory, Chaine& message) {
    message.Empty();
    RestoreJournal found;
    if (directory.IsEmpty() || !found.Load(directory)) return false;
    // Everything done but the journal's removal: a run that has just ended (this start
    // read its journal between its close and its removal), or one stopped right there.
    if (found.Finished()) {
        found.Remove(true);
        return false;
    }
    Chaine failed;
    if (found.Committed()) {
        auto const writable = [](Chaine const& path) {
            DWORD const attributes = GetFileAttributesA(path);
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
                SetFileAttributesA(path, attributes & ~FILE_ATTRIBUTE_READONLY);
        };
        if (found.ApplyMoves(writable, [](int, int) {}, failed)) {
            found.RemoveLeftOverStaged(failed);   // staged files the run did not put in place
            PTableau<Chaine> restoredMarkers;
            FinishAfterMoves(found, restoredMarkers);
            RememberRestoredFolders(restoredMarkers);
            FlushFileSystemA(directory);
            found.Remove(true);
            message = Chaine::Format(Chaine::FromUtf8("Une restauration interrompue dans « %s » a été menée à son "
                                                      "terme : les fichiers restaurés sont en place.").c_str(),
                                     directory);
        } else {
            message = Chaine::Format(Chaine::FromUtf8("Une restauration interrompue dans « %s » n'a pu être menée à "
                                                      "son terme (%s). Refaites la restauration.").c_str(),
                                     directory, failed);
        }
        return true;
    }
    if (found.RollBack(failed)) {
        found.Remove();
        message = Chaine::Format(Chaine::FromUtf8("Une restauration interrompue dans « %s » a été annulée : le "
                                                  "répertoire a retrouvé son état d'avant la restauration.").c_str(),
                                 directory);
    } else {
        message = Chaine(IDS_RESTORE_STAGED_NOT_DELETED);
    }
    return true;
}

PTableau<Chaine> ERestoreEngine::RecoverInterruptedRestores() {
    PTableau<Chaine> messages;
    for (Chaine const& directory : RestoreJournal::PendingDestinations()) {
        Chaine message;
        if (RecoverDestination(directory, message)) messages.Add(message);
        // No journal any more: nothing to do there. One held open belongs to a restore
        // running now, which removes it itself.
        else if (GetFileAttributesA(RestoreJournal::FileIn(directory)) == INVALID_FILE_ATTRIBUTES)
            RestoreJournal::Forget(directory);
    }
    return messages;
}

// Exercise directories: a restored exercise drops its set-aside copy; after a restore
// of every exercise, exercises above the archive's highest one are set aside.
void ERestoreEngine::PlanExerciseSetAsides(PTableau<Chaine> const& restoredDirs, PTableau<Chaine> const& untouchedDirs) {
    Chaine software;
    if (!SoftwareOfMarker(GetFolderInfo(), software)) return;
    Chaine const suffix = "\\" + software;

    for (Chaine const& directory : restoredDirs) {
        int const dot = directory.ReverseFind('.');
        if (dot < 0) continue;
        Chaine const before = directory.Left(static_cast<std::size_t>(dot));
        if (!before.EndsWithNoCase(suffix)) continue;
        Chaine const copy = before + "_." + directory.Mid(static_cast<std::size_t>(dot) + 1);
        if (Exists(copy)) plannedMoves.push_back({RestoreJournal::eRemoveTree, copy, Chaine()});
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
        Chaine const number = directory.Mid(static_cast<std::size_t>(dot));   // ".4"
        Chaine const aside = asideStem + number;
        if (Exists(aside)) {
            // The set-aside name holds the newest copy: the older one moves to the next
            // numbered name ("Compta_.1.4"), as a set-aside database file does.
            Chaine numbered = number;
            numbered.Replace("%", "%%");
            Chaine refusal;
            Chaine const older = FreeName(asideStem, (".1" + number).c_str(), (".%d" + numbered).c_str(), true, taken, refusal);
            if (older.IsEmpty()) continue;   // a link at that name: this exercise stays where it is
            plannedMoves.push_back({RestoreJournal::eSetAside, aside, older});
        }
        plannedMoves.push_back({RestoreJournal::eSetAside, directory, aside});
    }
}
