// RestoreRecovery: what becomes of the journal of a restore that did not end (a kill, a
// power loss, a move that failed twice): rolled back when it was not committed,
// completed when it was, and when neither can be done, the way out the user chooses. And
// the steps every run makes once its files are in place (the restore's events, the
// restored folder's key), each made once even across a kill. Every journal is read as
// RestoreJournal checks it: only this user's runs' own are acted on.
#pragma once

#include "runtime/Chaine.h"
#include "runtime/PTableau.h"

#include <functional>

class RestoreJournal;

class RestoreRecovery {
public:
    // Asked with the situation's text; answers one of ERestoreEngine::WayOut.
    using WayOutQuestion = std::function<int(Chaine const& situation)>;

    // The pending journals of directory, each completed, rolled back or set aside;
    // message says what was done. False when there is nothing to say.
    static bool RecoverDestination(Chaine const& directory, Chaine& message, WayOutQuestion const& ask);
    // The same for every journal the installation lists, one message each.
    static PTableau<Chaine> RecoverInterruptedRestores(WayOutQuestion const& ask);
    // True when the installation lists a journal for directory, with its file name.
    static bool JournalPendingIn(Chaine const& directory, Chaine& journalName);

    // The steps of a journal after its moves (restore events, folder keys), once; false
    // when an event could not be added (the F line is then left out). The markers given
    // a key are added to restoredMarkers.
    static bool FinishAfterMoves(RestoreJournal& journal, PTableau<Chaine>& restoredMarkers);
    // The restored folders at the top of the recent folders.
    static void RememberRestoredFolders(PTableau<Chaine> const& markers);
    // Why the journal's last failed move could not be made, for the user.
    static Chaine WhyNotMoved(RestoreJournal const& journal);

private:
    static bool RecoverJournal(Chaine const& directory, Chaine const& fileName, WayOutQuestion const& ask,
                               Chaine& message);
    static bool CompleteJournal(RestoreJournal& found, bool keepGoing, Chaine& failed);
    static Chaine WayOutOf(RestoreJournal& found, Chaine const& why, WayOutQuestion const& ask);
    static bool UndoRefusedCompletion(RestoreJournal& found, Chaine& message);
    // The restored folder's marker: a key of its own when another copy is registered.
    static void GiveFolderIdentity(Chaine const& restoredMarker);
};
