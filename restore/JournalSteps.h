// JournalSteps: the file changes a restore journal's steps make (create, rename, delete,
// second names), all below the journal's roots, kept in one place so that they go through
// the platform layer's no-follow interface.
#pragma once

#include "platform/Win32.h"
#include "runtime/Chaine.h"
#include "runtime/PTableau.h"

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

ZAV_LAYER_NAMESPACE_BEGIN
class DirectoryBelow;  // the layer's (platform/DirectoryBelow.h)
ZAV_LAYER_NAMESPACE_END

namespace journalsteps {

// The changes below a journal's roots (Windows paths): its destination, and for a
// configuration restore the installation's special directories. Each root is one
// DirectoryBelow, opened at its first use: every change is made from the root's
// descriptor down, never through a link. Once a call has met a link on the way (LinkMet
// names it), every later change is refused: nothing more is done where the tree is not
// the one the journal was written for.
class Place {
public:
    Place(Chaine const* roots, std::size_t count);
    explicit Place(Chaine const& root);
    ~Place();
    Place(Place const&) = delete;
    Place& operator=(Place const&) = delete;

    // Present as itself (a link at the name is present; one on the way is not, and is noted).
    bool Present(Chaine const& path);
    bool Move(Chaine const& from, Chaine const& to, bool replace);
    bool Delete(Chaine const& path);
    // A name of the run's own whose file this process holds locked (the journal itself, a
    // kept second name of a locked target), which Delete would refuse; a link at the name
    // is removed itself.
    bool DeleteHeld(Chaine const& path);
    // The same for a rename that never replaces a name.
    bool MoveHeld(Chaine const& from, Chaine const& to);
    bool RemoveTree(Chaine const& path);
    bool RemoveEmptyDirectory(Chaine const& path);
    bool HardLink(Chaine const& existing, Chaine const& newName);
    // True when two names of one directory are one file (neither followed if a link).
    bool SameFile(Chaine const& path, Chaine const& other);
    // mkdir -p below a root; each directory made added to created (outermost first) when given.
    bool MakeDirectories(Chaine const& path, PTableau<Chaine>* created);
    // The replacements of a finalisation, each root's through its DirectoryBelow; every
    // target's directory is opened first, so a link met moves nothing.
    BOOL ReplaceFiles(FILE_MOVE* moves, std::size_t count, FILE_MOVE_CALLBACKS const& callbacks);
    // False when a directory on the way from its root to path is a link (noted), or path
    // is below no root. A missing directory is no link.
    bool NoLinkOnTheWay(Chaine const& path);
    Chaine const& LinkMet() const { return linkMet_; }

private:
    struct Root;
    Root* RootOf(Chaine const& path);
    DirectoryBelow* BelowOf(Chaine const& path);
    // Notes a link the last failed call of below met; false in any case.
    bool Failed(DirectoryBelow& below);
    bool Stopped() const { return !linkMet_.IsEmpty(); }

    std::vector<std::unique_ptr<Root>> roots_;
    // Directories already opened from their root without a link: a journal's paths share
    // few directories, each walked once per place rather than once per path.
    std::unordered_set<std::string> withoutLink_;
    Chaine linkMet_;
};

// mkdir -p of a journal's destination itself, as the user chose it (links on the way to
// it are the user's): each directory made added to created, outermost first.
bool MakeDestination(Chaine const& path, PTableau<Chaine>& created);

// A small file of the installation (a list), read whole with a bound; false when it is
// missing, not a regular file or too large.
bool ReadSmallFile(std::string const& posixPath, std::string& text);

}  // namespace journalsteps
