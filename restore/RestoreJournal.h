// RestoreJournal: the record, kept in the destination directory, of one restore run:
// what it staged and created (so that only that is ever removed), the former files it
// keeps until it ends and, once every staged file is on disk, the moves that put them in
// place (so that an interrupted finalisation can be completed or undone). Text, one step
// a line, each line ending with a keyed checksum chained with the previous line's:
//   ZAVRESTORE <tab> 2 <tab> run id <tab> destination
//   S <tab> staged file            D <tab> directory the run created
//   O <tab> target <tab> kept      a second name of the former target, kept until the end
//   M <tab> staged <tab> target    replace target by staged (one rename)
//   A <tab> file <tab> aside       set an old file or directory aside
//   X <tab> directory <tab> kept   remove a set-aside exercise copy (renamed to kept first)
//   K <tab> directory              create a directory entry of the archive
//   E <tab> event log <tab> archive <tab> reasons   the restore's event, after the moves
//   I <tab> marker                 give the restored folder a key of its own, after them
//   N <tab> event log <tab> count  the log held count events just before the event was
//                                  added (so that a completion after a kill between the
//                                  event and the F line does not add it a second time)
//   C                              committed: the moves may begin
//   Y <tab> n                      the nth step (a set-aside or a removal's rename) is
//                                  done: never made again (its source name may hold
//                                  what a later step moved there)
//   U                              the run undoes its moves (a move failed): a recovery
//                                  goes on undoing them
//   F                              the events and the key are done
// Paths are written relative to a root: "0\a\b" below the destination, "1\..." and
// "2\..." below the installation's special directories 4 and 10 (a configuration
// restore), those always taken from the installation, never from the file. Each path is
// checked when read (no "..", no drive, no empty name). Tabs, line breaks and backslashes
// of the event's texts are written as \t, \n, \r, \\.
//
// The file is the run's own: a name of its own (ZavRestore.<random>.jnl, created new,
// mode 0600, held locked while the run lives), listed with its destination in the
// installation's list of pending journals; a recovery reads only listed journals, and
// only what proves to be this user's (see JournalFile.h): a line whose checksum fails
// ends what is read. Without the C line a journal is rolled back (staged files, kept
// names and created empty directories removed); with it, its moves are completed, or on
// the user's word undone with the kept former files. A replacement or a directory entry
// is idempotent; a set-aside is not (an older "X.bt_" moved away, then "X" to "X.bt_":
// made again, it would move the newest copy on), so each is recorded done, on disk,
// before the next step.
#pragma once

#include "runtime/Chaine.h"
#include "runtime/PTableau.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace journalfile {
class Writer;
}
namespace journalsteps {
class Place;
}

class RestoreJournal {
public:
    enum StepKind : char {
        eStaged = 'S',
        eCreatedDirectory = 'D',
        eKeptFormer = 'O',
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
    // What a journal found on disk turned out to be.
    enum class Verdict {
        eNone,     // no journal there (or not one of this product's)
        eBusy,     // held by a run that is going on now
        eRefused,  // not this user's run's own, or naming a path outside its roots: never acted on
        eDamaged,  // this user's, but a line in its middle fails: what precedes it is read
        eReadable,
    };

    static constexpr char const* kFilePrefix = "ZavRestore.";
    static constexpr char const* kFileExtension = ".jnl";

    RestoreJournal();
    ~RestoreJournal();
    RestoreJournal(RestoreJournal const&) = delete;
    RestoreJournal& operator=(RestoreJournal const&) = delete;

    // A new journal in directory (created when missing) for run id, under a name no file
    // there has and taken(name) does not refuse; false when it cannot be written.
    bool Create(Chaine const& directory, Chaine const& runId,
                std::function<bool(Chaine const& path)> const& taken = {});
    // The journal fileName of directory, checked; why: the text of a refusal or damage.
    Verdict Load(Chaine const& directory, Chaine const& fileName, Chaine& why);
    // The journal the installation lists for directory; false unless it is readable.
    bool Load(Chaine const& directory);
    bool IsOpen() const { return !directory_.IsEmpty(); }
    Chaine Directory() const { return directory_; }
    Chaine FileName() const { return fileName_; }
    Chaine Path() const { return Chaine::JoinPath(directory_, fileName_); }
    Chaine RunId() const { return runId_; }
    bool Committed() const { return committed_; }
    bool Finished() const { return finished_; }
    bool Undoing() const { return undoing_; }
    PTableau<Step> const& Steps() const { return steps_; }

    // Steps are kept and written by the next Flush (or Commit).
    void Add(char kind, Chaine const& from, Chaine const& to = Chaine());
    // Room for that many steps in all (a run knows how many it will add).
    void Reserve(std::size_t steps) { steps_.Reserve(steps); }
    // Writes the steps added; with durable, on disk before it returns.
    bool Flush(bool durable = false);
    // Writes the C line and puts the journal on disk: from here on the run completes.
    bool Commit();
    // The second names of the former targets the O steps list (before the commit).
    bool KeepFormerFiles(Chaine& failed);
    // The restore's event in a restored event log, written once the moves are done.
    void AddRestoreEvent(Chaine const& eventLog, Chaine const& archive, Chaine const& reasons);
    static void RestoreEventOf(Step const& step, Chaine& archive, Chaine& reasons);
    // Puts on disk that eventLog holds count events, before the restore's event is added.
    bool NoteEventCount(Chaine const& eventLog, std::size_t count);
    // The count noted for eventLog by an earlier attempt; false when none was.
    bool NotedEventCount(Chaine const& eventLog, std::size_t& count) const;
    // Writes the F line: the steps after the moves are done and are not done again.
    bool MarkFinished();
    // Puts the U line on disk before a committed run undoes its moves, so that an undo
    // stopped half-way is finished by the next start instead of completed.
    bool BeginUndo();

    // The move steps in order, skipping those already done. beforeTouch is called with
    // each path about to be replaced or moved; afterStep with the number of steps done.
    // False with the path concerned when a step fails; with keepGoing the other steps
    // are still done.
    bool ApplyMoves(std::function<void(Chaine const&)> const& beforeTouch,
                    std::function<void(int done, int total)> const& afterStep, Chaine& failed, bool keepGoing = false);
    // Uncommitted: removes the staged files and kept names still present and the created
    // directories left empty. False with the first file that could not be removed.
    bool RollBack(Chaine& failed);
    // Committed: the former files put back from their kept names, the run's new files and
    // staged files removed, the set-asides moved back, as far as they can be.
    bool RollBackMoves(Chaine& failed);
    bool RemoveLeftOverStaged(Chaine& failed);
    // The kept former files and set-aside copies, once the journal ends; false when one
    // stays (the journal must then stay too, for a later start to remove it).
    bool RemoveKeptFiles();
    // Closes the journal and forgets it here, leaving it listed for a later start.
    void Leave();
    // Deletes the journal file and forgets it; a destination the run created goes too
    // when it holds nothing (unless the run completed). One that cannot be removed stays
    // listed.
    bool Remove(bool completed = false);
    // Before a journal is set aside: its kept names removed where each is still a second
    // name of its former target (one file: nothing is lost). The staged files it lists that
    // are still there: the journal cannot prove they are the run's, so they stay.
    int RemoveProvenKeptNames();
    // Renames the journal beside itself with a dated suffix and forgets it; the new path.
    bool SetAside(Chaine& asidePath);
    // The link met by the last step that failed on one (empty when none).
    Chaine const& LinkMet() const { return linkMet_; }
    // The staged file whose absence stopped the last ApplyMoves before its first move.
    Chaine const& MissingStagedFile() const { return missingStaged_; }
    // The name the last failed ApplyMoves could not change (a replacement's target, another
    // move's source) and the system's error code for it.
    Chaine const& FailedMove() const { return failedMove_; }
    unsigned long FailedMoveError() const { return failedMoveError_; }

    // mkdir -p; the directories it made, outermost first, are added to created.
    static bool CreateDirectories(Chaine const& path, PTableau<Chaine>& created);
    // The installation's list of pending journals: destination and file name of each.
    struct Pending {
        Chaine directory;
        Chaine fileName;
    };
    static PTableau<Pending> PendingJournals();
    // The destinations of that list.
    static PTableau<Chaine> PendingDestinations();
    static void Forget(Chaine const& directory, Chaine const& fileName);
    // Every journal of directory forgotten.
    static void Forget(Chaine const& directory);

private:
    // A link the place met noted (and failed set to it when empty); false when none was.
    bool StoppedByLink(journalsteps::Place& place, Chaine& failed);
    void RemoveStaged(journalsteps::Place& place, Chaine& failed);
    bool MoveDone(journalsteps::Place& place, Step const& replace) const;
    bool MissingStaged(journalsteps::Place& place, Chaine& failed);
    void RollBackStaging(journalsteps::Place& place, Chaine& failed);
    bool WriteLine(std::string const& text);
    // Puts on disk that steps_[index] is done, before the next step is made.
    bool NoteStepDone(std::size_t index);
    bool ParseDone(std::vector<std::string> const& fields);
    std::string EncodePath(Chaine const& path) const;
    bool DecodePath(std::string const& field, bool rootAllowed, Chaine& path) const;
    bool ParseStep(std::string const& text, Step& step) const;
    void SetRoots(Chaine const& directory);
    void Reset();
    static void SetPending(Chaine const& directory, Chaine const& fileName, bool pending);

    Chaine directory_;
    Chaine fileName_;
    Chaine runId_;
    Chaine roots_[3];
    std::string key_;
    std::string chain_;  // the last line's checksum (raw bytes)
    PTableau<Step> steps_;
    std::size_t written_ = 0;                    // steps already in the file
    std::unordered_set<std::size_t> doneSteps_;  // indices of the Y lines
    bool committed_ = false;
    bool finished_ = false;
    bool undoing_ = false;
    bool ownRun_ = false;  // made by Create: the run of this process
    Chaine linkMet_;
    Chaine missingStaged_;
    Chaine failedMove_;
    unsigned long failedMoveError_ = 0;
    std::unique_ptr<journalfile::Writer> file_;
};
