// RestoreJournal: the record, kept in the destination directory, of one restore run:
// what it staged and created (so that only that is ever removed) and, once every
// staged file is on disk, the moves that put them in place (so that an interrupted
// finalisation can be completed). The file is text, one step a line:
//   ZAVRESTORE <tab> 1 <tab> run id
//   S <tab> staged file            D <tab> directory the run created
//   M <tab> staged <tab> target    replace target by staged (one rename)
//   A <tab> file <tab> aside       set an old file or directory aside
//   X <tab> directory              remove a set-aside exercise copy
//   K <tab> directory              create a directory entry of the archive
//   E <tab> event log <tab> archive <tab> reasons   the restore's event, after the moves
//   I <tab> marker                 give the restored folder a key of its own, after them
//   N <tab> event log <tab> count  the log held count events just before the event was
//                                  added (so that a completion after a kill between the
//                                  event and the F line does not add it a second time)
//   C                              committed: the moves may begin
//   F                              the events and the key are done
// (tabs, line breaks and backslashes of the event's texts are written as \t, \n, \r, \\).
// Without the C line a journal is rolled back (staged files and created empty
// directories removed); with it, its moves are completed. Each move step is
// idempotent, so completing twice is harmless.
//
// The installation also lists the destinations that hold a journal
// (PendingDestinations), so that an interrupted restore into any directory is found
// when the next restore or the desktop starts; processes change that list under its
// lock file (UpdateFileLocked), so none loses another's entry.
#pragma once

#include "runtime/Chaine.h"
#include "runtime/PTableau.h"

#include <functional>
#include <string>

class RestoreJournal {
public:
    enum StepKind : char {
        eStaged = 'S',
        eCreatedDirectory = 'D',
        eReplace = 'M',
        eSetAside = 'A',
        eRemoveTree = 'X',
        eMakeDirectory = 'K',
        eRestoreEvent = 'E',
        eFolderIdentity = 'I',
        eEventCount = 'N',
    };
    struct Step {
        char kind = 0;
        Chaine from;
        Chaine to;
    };

    static constexpr char const* kFileName = "ZavRestore.jnl";
    static Chaine FileIn(Chaine const& directory);

    RestoreJournal() = default;
    ~RestoreJournal();
    RestoreJournal(RestoreJournal const&) = delete;
    RestoreJournal& operator=(RestoreJournal const&) = delete;

    // A new journal in directory (created when missing) for run id; false when one exists
    // already or it cannot be written.
    bool Create(Chaine const& directory, Chaine const& runId);
    // The journal found in directory; false when there is none or it is not one.
    bool Load(Chaine const& directory);
    bool IsOpen() const { return !directory_.IsEmpty(); }
    Chaine Directory() const { return directory_; }
    Chaine RunId() const { return runId_; }
    bool Committed() const { return committed_; }
    bool Finished() const { return finished_; }
    PTableau<Step> const& Steps() const { return steps_; }

    // Steps are kept and written by the next Flush (or Commit).
    void Add(char kind, Chaine const& from, Chaine const& to = Chaine());
    // Room for that many steps in all (a run knows how many it will add).
    void Reserve(std::size_t steps) { steps_.Reserve(steps); }
    bool Flush();
    // Writes the C line and puts the journal on disk: from here on the run completes.
    bool Commit();
    // The restore's event in a restored event log, written once the moves are done.
    void AddRestoreEvent(Chaine const& eventLog, Chaine const& archive, Chaine const& reasons);
    static void RestoreEventOf(Step const& step, Chaine& archive, Chaine& reasons);
    // Puts on disk that eventLog holds count events, before the restore's event is added.
    bool NoteEventCount(Chaine const& eventLog, std::size_t count);
    // The count noted for eventLog by an earlier attempt; false when none was.
    bool NotedEventCount(Chaine const& eventLog, std::size_t& count) const;
    // Writes the F line: the steps after the moves are done and are not done again.
    bool MarkFinished();

    // The move steps in order, skipping those already done. beforeTouch is called with
    // each path about to be replaced or moved; afterStep with the number of steps done.
    // False with the path concerned when a step fails.
    bool ApplyMoves(std::function<void(Chaine const&)> const& beforeTouch,
                    std::function<void(int done, int total)> const& afterStep, Chaine& failed);
    // Removes the staged files still present and, unless the run completed, the created
    // directories left empty. False with the first file that could not be removed.
    bool RollBack(Chaine& failed);
    bool RemoveLeftOverStaged(Chaine& failed);
    // Deletes the journal file (waiting for a reader of it to end) and forgets the
    // destination; a destination the run created goes too when it holds nothing (unless
    // the run completed). A journal that cannot be removed stays listed.
    bool Remove(bool completed = false);

    // mkdir -p; the directories it made, outermost first, are added to created.
    static bool CreateDirectories(Chaine const& path, PTableau<Chaine>& created);
    // Destinations that held a journal when it was written (installation's list).
    static PTableau<Chaine> PendingDestinations();
    static void Forget(Chaine const& directory) { SetPending(directory, false); }

private:
    bool WriteText(std::string const& text);
    static void SetPending(Chaine const& directory, bool pending);

    Chaine directory_;
    Chaine runId_;
    PTableau<Step> steps_;
    std::size_t written_ = 0;   // steps already in the file
    bool committed_ = false;
    bool finished_ = false;
    void* file_ = nullptr;      // the open journal (HANDLE)
};
