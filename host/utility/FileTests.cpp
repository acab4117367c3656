#include "host/utility/FileTests.h"

#include <sys/resource.h>

#include "platform/PathMap.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <vector>
#include <map>
#include <string>
#include <sys/stat.h>

// The version comes from the build (the project's version); these fall back to 0.
#ifndef ZAV_APP_VERSION_MAJOR
#define ZAV_APP_VERSION_MAJOR 0
#endif
#ifndef ZAV_APP_VERSION_MINOR
#define ZAV_APP_VERSION_MINOR 0
#endif
#ifndef ZAV_APP_VERSION_PATCH
#define ZAV_APP_VERSION_PATCH 0
#endif
#ifndef ZAV_APP_VERSION_TWEAK
#define ZAV_APP_VERSION_TWEAK 0
#endif

bool IsFileExist(char const* path)
{
    std::string posix;
    if (path == nullptr || *path == '\0' || !PathMap::ToPosix(path, posix))
        return false;
    struct stat st {};
    return stat(posix.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool IsDirectoryEmpty(Chaine const& path)
{
    std::string posix;
    if (path.IsEmpty() || !PathMap::ToPosix(path, posix))
        return true;
    DIR* dir = opendir(posix.c_str());
    // Only a missing path holds nothing: a file there, or a directory that cannot be
    // read, may hold what a restore must not overwrite or remove.
    if (dir == nullptr)
        return errno == ENOENT;
    bool empty = true;
    while (const dirent* item = readdir(dir)) {
        const char* name = item->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        empty = false;
        break;
    }
    closedir(dir);
    return empty;
}

namespace {

// Deeper than any tree a restore leaves: such a tree is not taken for empty.
constexpr std::size_t kEmptyTreeDepth = 256;

// Reads the directory open on fd (taking it over) and, when it holds only directories,
// adds them to pending, opened without following links; false at the first entry that
// is not a directory (before any subdirectory is opened) or cannot be opened.
bool OnlyDirectoriesIn(int fd, std::vector<int>& pending)
{
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return false;
    }
    std::vector<std::string> subdirectories;
    bool only = true;
    while (only) {
        errno = 0;
        const dirent* item = readdir(dir);
        if (item == nullptr) {
            only = errno == 0;
            break;
        }
        const char* name = item->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        struct stat st {};
        only = item->d_type == DT_DIR ||
               (item->d_type == DT_UNKNOWN && fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISDIR(st.st_mode));
        if (only)
            subdirectories.emplace_back(name);
    }
    for (std::size_t i = 0; only && i < subdirectories.size(); ++i) {
        const int child =
            openat(dirfd(dir), subdirectories[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        only = child >= 0;
        if (only)
            pending.push_back(child);
    }
    closedir(dir);
    return only;
}

}  // namespace

bool IsDirectoryTreeEmpty(Chaine const& path)
{
    std::string posix;
    if (path.IsEmpty() || !PathMap::ToPosix(path, posix))
        return true;
    const int root = open(posix.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (root < 0)
        return errno == ENOENT;
    // Each level's directories are read before the next level's, so at most one level
    // of descriptors is open at once.
    std::vector<int> level{root}, next;
    bool empty = true;
    for (std::size_t depth = 0; empty && !level.empty(); ++depth) {
        empty = depth < kEmptyTreeDepth;
        for (const int fd : level) {
            if (empty)
                empty = OnlyDirectoriesIn(fd, next);
            else
                close(fd);
        }
        level.swap(next);
        next.clear();
    }
    for (const int fd : level)
        close(fd);
    return empty;
}

PTableau<PTableau<Chaine>> CaseTwinGroups(Chaine const& directory)
{
    PTableau<PTableau<Chaine>> groups;
    std::string posix;
    if (directory.IsEmpty() || !PathMap::ToPosix(directory, posix))
        return groups;
    DIR* dir = opendir(posix.c_str());
    if (dir == nullptr)
        return groups;
    std::map<std::string, PTableau<Chaine>> byFolded;
    while (const dirent* item = readdir(dir)) {
        const char* name = item->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        const Chaine windows = Chaine::FromUtf8(name);
        Chaine folded = windows;
        byFolded[folded.MakeUpper().Str()].Add(windows);
    }
    closedir(dir);
    for (const auto& [folded, names] : byFolded)
        if (names.GetSize() > 1)
            groups.Add(names);
    return groups;
}

std::uint64_t GetThisAppVersionValue(int /*module*/)
{
    const auto part = [](unsigned long value) { return static_cast<std::uint64_t>(value & 0xFFFFu); };
    return part(ZAV_APP_VERSION_MAJOR) << 48 | part(ZAV_APP_VERSION_MINOR) << 32 |
           part(ZAV_APP_VERSION_PATCH) << 16 | part(ZAV_APP_VERSION_TWEAK);
}

int OpenFileLimit() {
    struct rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > 1u << 30)
        return 1 << 30;
    return static_cast<int>(limit.rlim_cur);
}
