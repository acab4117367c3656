// RestorePlan: what one restore run does, computed and checked before anything is
// written, then handed whole to the extraction and to the journal: the archive's files
// with their staged names (each entry given its one target), the old files and
// exercise directories moved aside, the archive's directory entries and the directories
// the run creates.
#pragma once

#include "runtime/Chaine.h"
#include "runtime/PTableau.h"

#include <cstdint>
#include <vector>

class RestorePlan {
public:
    // One file of the archive. Most are staged as their target and ".new": the target is
    // then not kept apart (a restore of a million files spares a million strings).
    struct File {
        std::uint32_t entry = 0;  // its position in the run's listing of the archive
        Chaine staged;
        Chaine otherTarget;         // the target when the staged name is not it and ".new"; else empty
        bool discarded = false;     // another application's folder file: staged, then removed
        bool newDirectory = false;  // its directory is one the run creates: no former file there
        Chaine Target() const { return otherTarget.IsEmpty() ? staged.Left(staged.Length() - 4) : otherTarget; }
        bool IsTarget(Chaine const& path) const {
            if (!otherTarget.IsEmpty()) return otherTarget.EqualsNoCase(path);
            return path.Length() + 4 == staged.Length() && staged.StartsWithNoCase(path);
        }
    };
    // A set-aside or a removal of a set-aside exercise copy (a journal step's kind).
    struct Move {
        char kind;
        Chaine from;
        Chaine to;
    };

    std::vector<File> files;
    std::vector<Move> moves;
    PTableau<Chaine> directories;         // directory entries of the archive
    PTableau<Chaine> createdDirectories;  // missing before the run, outermost first
    PTableau<Chaine> eventLogs;           // restored event logs, which get the restore's event
    Chaine runId;                         // of the journal
    Chaine runToken;                      // its short form in the run's names

    // An empty plan for a new run (its id and token made afresh).
    void Reset();
    // True when path is the target or the staged name of one of the files.
    bool Names(Chaine const& path) const;
};
