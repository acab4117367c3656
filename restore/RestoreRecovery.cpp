// RestoreRecovery: what becomes of the journal of a restore that did not end.
#include "restore/RestoreRecovery.h"

#include "host/eventlog/EEventLog.h"
#include "host/folders/EDynFolders.h"
#include "host/folders/EFolder.h"
#include "host/installation/RuntimeSettings.h"
#include "host/utility/CZAVKey.h"
#include "platform/SystemMessage.h"
#include "platform/Win32.h"
#include "resources/resource.h"
#include "restore/ERestoreEngine.h"
#include "restore/RestoreJournal.h"

namespace {

EFoldersArray& DefaultFolderSet() { return EDynFolders::Default(RuntimeSettings::Get("App.ShortName")); }

}  // namespace

// Why the journal's failed move could not be made: a directory standing at a file's
// target (which the system only calls a refused access), else the system's own word.
Chaine RestoreRecovery::WhyNotMoved(RestoreJournal const& journal) {
    DWORD const attributes = GetFileAttributesA(journal.FailedMove());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        for (RestoreJournal::Step const& step : journal.Steps())
            if (step.kind == RestoreJournal::eReplace && step.to.EqualsNoCase(journal.FailedMove()))
                return Chaine(IDS_MOVE_TARGET_IS_DIRECTORY);
    return SystemMessageLine(static_cast<DWORD>(journal.FailedMoveError()));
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

bool RestoreRecovery::FinishAfterMoves(RestoreJournal& journal, PTableau<Chaine>& restoredMarkers) {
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
bool RestoreRecovery::CompleteJournal(RestoreJournal& found, bool keepGoing, Chaine& failed) {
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
Chaine RestoreRecovery::WayOutOf(RestoreJournal& found, Chaine const& why, WayOutQuestion const& ask) {
    Chaine const directory = found.Directory();
    Chaine const situation = Chaine::FormatId(IDS_JOURNAL_UNUSABLE, directory, why);
    // Nothing proven in it (not even its header): there is nothing to undo or complete.
    bool const nothingToDo = found.Steps().GetSize() == 0 && !found.Committed();
    int const choice = ask && !nothingToDo ? ask(situation) : ERestoreEngine::eSetJournalAside;
    Chaine failed;
    if (choice == ERestoreEngine::eKeepFormerFiles) {
        if (found.Committed())
            found.RollBackMoves(failed);
        else
            found.RollBack(failed);
        found.Remove();
        return situation + "\n" + Chaine::FormatId(IDS_JOURNAL_KEPT_FORMER, directory);
    }
    if (choice == ERestoreEngine::eKeepRestoredFiles && found.Committed()) {
        CompleteJournal(found, true, failed);
        return situation + "\n" + Chaine::FormatId(IDS_JOURNAL_KEPT_NEW, directory);
    }
    int const stagedLeft = found.RemoveProvenKeptNames();
    Chaine aside;
    if (!found.SetAside(aside)) return situation;
    Chaine said = situation + "\n" + Chaine::FormatId(IDS_JOURNAL_SET_ASIDE, aside);
    if (stagedLeft > 0) said += "\n" + Chaine::FormatId(IDS_JOURNAL_STAGED_LEFT, stagedLeft, directory);
    return said;
}

// A completion that met a move it could not make, after others were made: undone as the
// run itself undoes a refused move (U line first), so the folder is the former one, and
// said with the name refused and why. An undo that cannot be finished leaves the journal
// for the next start.
bool RestoreRecovery::UndoRefusedCompletion(RestoreJournal& found, Chaine& message) {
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

bool RestoreRecovery::RecoverJournal(Chaine const& directory, Chaine const& fileName, WayOutQuestion const& ask,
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

bool RestoreRecovery::RecoverDestination(Chaine const& directory, Chaine& message, WayOutQuestion const& ask) {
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

bool RestoreRecovery::JournalPendingIn(Chaine const& directory, Chaine& journalName) {
    for (RestoreJournal::Pending const& pending : RestoreJournal::PendingJournals())
        if (pending.directory.EqualsNoCase(directory)) {
            journalName = pending.fileName;
            return true;
        }
    return false;
}

PTableau<Chaine> RestoreRecovery::RecoverInterruptedRestores(WayOutQuestion const& ask) {
    PTableau<Chaine> messages;
    for (RestoreJournal::Pending const& pending : RestoreJournal::PendingJournals()) {
        Chaine message;
        if (RecoverJournal(pending.directory, pending.fileName, ask, message)) messages.Add(message);
    }
    return messages;
}

void RestoreRecovery::GiveFolderIdentity(Chaine const& restored) {
    EFolder folder(restored);
    std::uint64_t const key = folder.GetZAVKey();
    EFoldersArray& set = DefaultFolderSet();
    if (key == 0 || !set.Exist(key)) return;
    EFoldersArray::CSnapshot const registered = set.Get(key);
    for (int i = 0; i < registered.Size(); ++i) {
        if (registered[i].Folder().GetIniPath().EqualsNoCase(restored)) continue;
        // Another copy of this folder is registered elsewhere: this one becomes distinct.
        std::uint64_t const fresh = CZAVKey::GenerateUniqueKey(restored.GetExtension(), restored.GetFileTitle());
        if (fresh != 0) folder.SetZAVKey(fresh);
        break;
    }
}

void RestoreRecovery::RememberRestoredFolders(PTableau<Chaine> const& markers) {
    if (markers.IsEmpty()) return;
    EFoldersArray& set = DefaultFolderSet();
    for (Chaine const& path : markers) set.SetMRU(path, -1);
}
