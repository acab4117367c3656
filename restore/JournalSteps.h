// JournalSteps: the file changes a restore journal's steps make (create, rename, delete,
// second names), all below one directory, kept in one place so that they go through the
// platform layer's no-follow interface.
#pragma once

#include "runtime/Chaine.h"
#include "runtime/PTableau.h"

#include <memory>
#include <string>

class DirectoryBelow;

namespace journalsteps {

// The changes below root (Windows paths). A call that meets a link on the way fails and
// names it in LinkMet; nothing is then changed.
class Place {
public:
    explicit Place(Chaine const& root);
    ~Place();
    Place(Place const&) = delete;
    Place& operator=(Place const&) = delete;

    bool Present(Chaine const& path);
    bool Move(Chaine const& from, Chaine const& to, bool replace);
    bool Delete(Chaine const& path);
    // A file this process holds locked (the journal itself), which Delete would refuse.
    bool DeleteHeld(Chaine const& path);
    // The same for a rename that never replaces a name.
    bool MoveHeld(Chaine const& from, Chaine const& to);
    bool RemoveTree(Chaine const& path);
    bool RemoveEmptyDirectory(Chaine const& path);
    bool HardLink(Chaine const& existing, Chaine const& newName);
    // mkdir -p; each directory made added to created (outermost first) when given.
    bool MakeDirectories(Chaine const& path, PTableau<Chaine>* created);
    // False when a directory on the way from root to path is a link.
    bool NoLinkOnTheWay(Chaine const& path);
    Chaine const& LinkMet() const { return linkMet_; }

private:
    Chaine root_;
    Chaine linkMet_;
};

// A small file of the installation (a list), read whole with a bound; false when it is
// missing, not a regular file or too large.
bool ReadSmallFile(std::string const& posixPath, std::string& text);

}  // namespace journalsteps
