/*
 * Confines a restore's file operations to a fixed set of root directories. A call picks the
 * longest root holding its path, opens that root's DirectoryBelow if needed and passes the
 * operation on; a failure goes through Failed, which keeps the first link met in linkMet_. From
 * then on the methods that change files refuse, while Present and SameFile still answer.
 * NoLinkOnTheWay walks directories ahead of the changes, and ReplaceFiles does so for its whole
 * batch. The two free functions at the end work on plain paths, outside this scheme.
 */
#include "restore/JournalSteps.h"

#include "platform/DirectoryBelow.h"
#include "platform/HostFiles.h"
#include "runtime/Charset.h"

#include <cerrno>
#include <cstdio>

namespace journalsteps {

struct Place::Root {
    Chaine path;
    std::unique_ptr<DirectoryBelow> below;  // opened at its first use
};

Place::Place(Chaine const* roots, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        // An empty root is dropped, so positions in roots_ need not match the caller's array.
        if (roots[i].IsEmpty()) continue;
        auto root = std::make_unique<Root>();
        root->path = roots[i];
        // RootOf expects the separator just after the root's last character: with "C:\Data\" kept
        // as it is, "C:\Data\a" would have 'a' there and match no root.
        root->path.RemoveTrailingSeparators();
        roots_.push_back(std::move(root));
    }
}

Place::Place(Chaine const& root) : Place(&root, 1) {}

Place::~Place() = default;

// The longest root path lies below or names.
Place::Root* Place::RootOf(Chaine const& path) {
    Root* best = nullptr;
    for (auto const& root : roots_) {
        Chaine const& base = root->path;
        // The separator test keeps siblings out: for root C:\Data (7 characters), C:\Data\a has
        // '\' at index 7 and is below, while C:\Database has 'b' there and is not.
        bool const below = path.Length() > base.Length() && path.StartsWithNoCase(base) && path[base.Length()] == '\\';
        if ((below || path.EqualsNoCase(base)) && (best == nullptr || base.Length() > best->path.Length()))
            best = root.get();
    }
    return best;
}

// The DirectoryBelow of the root path lies below (not the root itself); null with the
// last error set otherwise.
DirectoryBelow* Place::BelowOf(Chaine const& path) {
    Root* const root = RootOf(path);
    if (root == nullptr || path.EqualsNoCase(root->path)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // A root that failed to open is tried again at the next call, so one that appears later can
    // still be used.
    if (!root->below || !root->below->IsOpen()) root->below = std::make_unique<DirectoryBelow>(root->path.c_str());
    return root->below->IsOpen() ? root->below.get() : nullptr;
}

bool Place::Failed(DirectoryBelow& below) {
    // Only the first link is kept; its being set is also what Stopped tests.
    if (GetLastError() == ERROR_CANT_RESOLVE_FILENAME && linkMet_.IsEmpty()) {
        linkMet_ = Chaine(below.LinkMet());
        // Copying the name may change the last error, so it is set again for the caller.
        SetLastError(ERROR_CANT_RESOLVE_FILENAME);
    }
    return false;
}

bool Place::Present(Chaine const& path) {
    Root* const root = RootOf(path);
    // BelowOf refuses the root itself, so the root is looked up by its plain path.
    if (root != nullptr && path.EqualsNoCase(root->path)) return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
    DirectoryBelow* const below = BelowOf(path);
    if (below == nullptr) return false;
    if (below->GetAttributes(path) != INVALID_FILE_ATTRIBUTES) return true;
    return Failed(*below);
}

bool Place::Move(Chaine const& from, Chaine const& to, bool replace) {
    DirectoryBelow* const below = Stopped() ? nullptr : BelowOf(to);
    if (below == nullptr) return false;
    // The root is chosen by the target, and the source must lie in the same one: a move between
    // separate roots is refused.
    if (!below->Contains(from)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return below->Move(from, to, replace ? MOVEFILE_REPLACE_EXISTING : 0) || Failed(*below);
}

bool Place::Delete(Chaine const& path) {
    DirectoryBelow* const below = Stopped() ? nullptr : BelowOf(path);
    return below != nullptr && (below->DeleteFile(path) || Failed(*below));
}

bool Place::DeleteHeld(Chaine const& path) {
    DirectoryBelow* const below = Stopped() ? nullptr : BelowOf(path);
    return below != nullptr && (below->DeleteHeldFile(path) || Failed(*below));
}

bool Place::MoveHeld(Chaine const& from, Chaine const& to) {
    DirectoryBelow* const below = Stopped() ? nullptr : BelowOf(from);
    if (below == nullptr || !from.GetDirectory().EqualsNoCase(to.GetDirectory())) return false;
    return below->MoveHeldFile(from, to) || Failed(*below);
}

bool Place::RemoveTree(Chaine const& path) {
    DirectoryBelow* const below = Stopped() ? nullptr : BelowOf(path);
    return below != nullptr && (below->RemoveTree(path) || Failed(*below));
}

bool Place::RemoveEmptyDirectory(Chaine const& path) {
    if (Stopped()) return false;
    Root* const root = RootOf(path);
    // The root itself was chosen by the user; rmdir never follows a link at its name.
    if (root != nullptr && path.EqualsNoCase(root->path)) return RemoveDirectoryA(path) != 0;
    DirectoryBelow* const below = BelowOf(path);
    return below != nullptr && (below->RemoveDirectory(path) || Failed(*below));
}

bool Place::HardLink(Chaine const& existing, Chaine const& newName) {
    DirectoryBelow* const below = Stopped() ? nullptr : BelowOf(newName);
    if (below == nullptr) return false;
    if (!below->Contains(existing)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return below->HardLink(existing, newName) || Failed(*below);
}

bool Place::SameFile(Chaine const& path, Chaine const& other) {
    DirectoryBelow* const below = BelowOf(path);
    // False does not prove two different files: it also covers names in different directories and
    // a failed comparison.
    if (below == nullptr || !path.GetDirectory().EqualsNoCase(other.GetDirectory())) return false;
    return below->SameFile(path, other) || Failed(*below);
}

namespace {

// The context must be the list MakeDirectories passes as created; it hands over this callback only
// when that list is given.
void NoteMade(LPCSTR directory, void* context) { static_cast<PTableau<Chaine>*>(context)->Add(Chaine(directory)); }

}  // namespace

bool Place::MakeDirectories(Chaine const& path, PTableau<Chaine>* created) {
    if (Stopped()) return false;
    Root* const root = RootOf(path);
    // The root is not made here, only looked for; MakeDestination is what creates one.
    if (root != nullptr && path.EqualsNoCase(root->path)) return Present(path);
    DirectoryBelow* const below = BelowOf(path);
    if (below == nullptr) return false;
    if (below->CreateDirectories(path, created != nullptr ? NoteMade : nullptr, created)) return true;
    return Failed(*below);
}

bool Place::NoLinkOnTheWay(Chaine const& path) {
    if (Stopped()) return false;
    Root* const root = RootOf(path);
    if (root == nullptr) return false;
    if (path.EqualsNoCase(root->path)) return true;
    Chaine const directory = path.GetDirectory();
    if (directory.EqualsNoCase(root->path)) return true;
    // The key is the directory as spelled, so another letter case merely costs a second walk.
    if (withoutLink_.count(directory.Str()) != 0) return true;
    DirectoryBelow* const below = BelowOf(directory);
    if (below == nullptr) return false;
    if (below->CheckDirectory(directory)) {
        withoutLink_.insert(directory.Str());
        return true;
    }
    DWORD const error = GetLastError();
    if (error == ERROR_CANT_RESOLVE_FILENAME) return Failed(*below);
    // A missing directory passes, since a later step may create it. Other errors give false with
    // no link noted, so callers check LinkMet or Stopped to tell the cases apart.
    return error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND;
}

BOOL Place::ReplaceFiles(FILE_MOVE* moves, std::size_t count, FILE_MOVE_CALLBACKS const& callbacks) {
    // Only a noted link ends the batch here; a move refused for another reason goes on and gets
    // its own error below.
    for (std::size_t i = 0; i < count; ++i)
        if ((!NoLinkOnTheWay(Chaine(moves[i].to)) || !NoLinkOnTheWay(Chaine(moves[i].from))) && Stopped()) {
            for (std::size_t j = 0; j < count; ++j) moves[j].error = ERROR_CANT_RESOLVE_FILENAME;
            return FALSE;
        }
    // One batch per root, its moves in their order; indices given back as the caller's.
    BOOL all = TRUE;
    std::size_t doneBefore = 0;
    for (auto const& root : roots_) {
        std::vector<FILE_MOVE> group;
        std::vector<std::size_t> index;
        for (std::size_t i = 0; i < count; ++i)
            if (RootOf(Chaine(moves[i].to)) == root.get()) {
                group.push_back(moves[i]);
                index.push_back(i);
            }
        if (group.empty()) continue;
        DirectoryBelow* const below = BelowOf(Chaine(group.front().to));
        if (below == nullptr) {
            for (std::size_t i : index) moves[i].error = GetLastError();
            all = FALSE;
            continue;
        }
        FILE_MOVE_CALLBACKS mapped;
        // The layer counts within the group: if its moves are the caller's 1 and 4, its move 1 is
        // reported as 4. Callbacks not given stay unset.
        if (callbacks.beforeRetry) mapped.beforeRetry = [&](std::size_t move) { callbacks.beforeRetry(index[move]); };
        if (callbacks.moved) mapped.moved = [&](std::size_t move) { callbacks.moved(index[move]); };
        // After a first group of 3, one move done in the second is reported as 4.
        if (callbacks.progress) mapped.progress = [&](std::size_t done) { callbacks.progress(doneBefore + done); };
        if (!below->ReplaceFiles(group.data(), group.size(), mapped)) {
            all = FALSE;
            Failed(*below);
        }
        // The group holds copies, so the results must be carried back to the caller's array.
        for (std::size_t i = 0; i < group.size(); ++i) moves[index[i]].error = group[i].error;
        doneBefore += group.size();
        // Groups not reached keep the error values the caller set, so LinkMet has to be checked
        // before the single errors, as ApplyMoves does.
        if (Stopped()) break;
    }
    // Moves below no root are never made.
    for (std::size_t i = 0; i < count; ++i)
        if (RootOf(Chaine(moves[i].to)) == nullptr) {
            moves[i].error = ERROR_ACCESS_DENIED;
            all = FALSE;
        }
    return all;
}

// Recurses up to the nearest existing ancestor and creates on the way back: with only C:\A
// present, C:\A\B\C adds C:\A\B, then C:\A\B\C. After a failure, created still lists what was
// made.
bool MakeDestination(Chaine const& path, PTableau<Chaine>& created) {
    DWORD const attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    Chaine const parent = path.GetDirectory();
    // A parent that is empty or equal to the path means the top was reached, which ends the
    // recursion.
    if (parent.IsEmpty() || parent.EqualsNoCase(path) || !MakeDestination(parent, created)) return false;
    if (!CreateDirectoryA(path, nullptr)) return false;
    created.Add(path);
    return true;
}

bool ReadSmallFile(std::string const& posixPath, std::string& text) {
    // The bound is 64 * 1024 * 1024 = 67,108,864 bytes.
    return ReadRegularFileItself(posixPath, std::size_t{64} << 20, text);
}

}  // namespace journalsteps
