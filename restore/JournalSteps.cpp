#include "restore/JournalSteps.h"

#include "host/tools/Tools.h"
#include "host/utility/FileTests.h"
#include "platform/PathMap.h"
#include "platform/Win32.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace journalsteps {

Place::Place(Chaine const& root) : root_(root) { root_.RemoveTrailingSeparators(); }

Place::~Place() = default;

bool Place::Present(Chaine const& path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

bool Place::Move(Chaine const& from, Chaine const& to, bool replace) {
    if (!NoLinkOnTheWay(from) || !NoLinkOnTheWay(to)) return false;
    return MoveFileExA(from, to, replace ? MOVEFILE_REPLACE_EXISTING : 0) != 0;
}

bool Place::Delete(Chaine const& path) { return NoLinkOnTheWay(path) && DeleteFileA(path) != 0; }

bool Place::DeleteHeld(Chaine const& path) {
    std::string posix;
    if (!NoLinkOnTheWay(path) || !PathMap::ToPosix(path, posix) || unlink(posix.c_str()) != 0) return false;
    PathMap::NoteChanged(posix, false);
    return true;
}

bool Place::MoveHeld(Chaine const& from, Chaine const& to) {
    std::string source, target;
    if (!NoLinkOnTheWay(from) || !NoLinkOnTheWay(to) || !PathMap::ToPosix(from, source) ||
        !PathMap::AsWritten(to, target) || renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0)
        return false;
    PathMap::NoteRenamed(source, target);
    return true;
}

bool Place::RemoveTree(Chaine const& path) { return NoLinkOnTheWay(path) && RecurseDeleteDirectory(path, true); }

bool Place::RemoveEmptyDirectory(Chaine const& path) {
    return NoLinkOnTheWay(path) && IsDirectoryEmpty(path) && RemoveDirectoryA(path) != 0;
}

bool Place::HardLink(Chaine const& existing, Chaine const& newName) {
    std::string from, to;
    if (!NoLinkOnTheWay(existing) || !NoLinkOnTheWay(newName) || !PathMap::ToPosix(existing, from) ||
        !PathMap::ToPosix(newName, to))
        return false;
    if (linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) != 0) return false;
    PathMap::NoteChanged(to, true);
    return true;
}

bool Place::MakeDirectories(Chaine const& path, PTableau<Chaine>* created) {
    DWORD const attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    Chaine const parent = path.GetDirectory();
    if (parent.IsEmpty() || parent.EqualsNoCase(path) || !MakeDirectories(parent, created)) return false;
    if (!CreateDirectoryA(path, nullptr)) return false;
    if (created != nullptr) created->Add(path);
    return true;
}

bool Place::NoLinkOnTheWay(Chaine const& path) {
    linkMet_.Empty();
    if (path.Length() <= root_.Length() || !path.StartsWithNoCase(root_)) return true;
    for (int slash = path.Find('\\', root_.Length() + 1); slash > 0; slash = path.Find('\\', static_cast<std::size_t>(slash) + 1)) {
        Chaine const directory = path.Left(static_cast<std::size_t>(slash));
        std::string posix;
        struct stat info {};
        if (!PathMap::ToPosix(directory, posix) || lstat(posix.c_str(), &info) != 0) return true;
        if (S_ISLNK(info.st_mode)) {
            linkMet_ = directory;
            SetLastError(1921);
            return false;
        }
    }
    return true;
}

bool ReadSmallFile(std::string const& posixPath, std::string& text) {
    constexpr off_t kMaxSize = 64 << 20;
    int const fd = open(posixPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxSize;
    char buffer[1 << 16];
    while (ok) {
        ssize_t const got = read(fd, buffer, sizeof buffer);
        if (got <= 0 || text.size() > static_cast<std::size_t>(kMaxSize)) {
            ok = got == 0;
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    return ok;
}

}  // namespace journalsteps
