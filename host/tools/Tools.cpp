#include "host/tools/Tools.h"

#include "platform/PathMap.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Removes the content of the directory open as dirFd (which it closes). Every
// entry is examined through the directory's descriptor without following links,
// so a link planted inside never leads the removal out of the tree.
bool RemoveContent(int dirFd)
{
    DIR* dir = fdopendir(dirFd);
    if (dir == nullptr) {
        close(dirFd);
        return false;
    }
    // Names first, removals after: a directory changed while it is read may
    // skip or repeat entries.
    std::vector<std::string> names;
    while (const dirent* item = readdir(dir)) {
        const char* name = item->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        names.emplace_back(name);
    }
    const int fd = dirfd(dir);
    bool ok = true;
    for (const std::string& name : names) {
        struct stat st {};
        if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = ok && errno == ENOENT;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            const int childFd = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (childFd < 0 || !RemoveContent(childFd) || unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0)
                ok = false;
        } else if (unlinkat(fd, name.c_str(), 0) != 0 && errno != ENOENT) {
            ok = false;
        }
    }
    closedir(dir);
    return ok;
}

}  // namespace

bool RecurseDeleteDirectory(char const* path, bool removeDirectory)
{
    std::string posix;
    if (path == nullptr || *path == '\0' || !PathMap::ToPosix(path, posix))
        return false;
    while (posix.size() > 1 && posix.back() == '/')
        posix.pop_back();
    struct stat st {};
    if (lstat(posix.c_str(), &st) != 0)
        return errno == ENOENT;
    if (S_ISLNK(st.st_mode))  // the path itself is a link: only the link can go
        return removeDirectory && unlink(posix.c_str()) == 0;
    if (!S_ISDIR(st.st_mode))
        return false;
    const int fd = open(posix.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || !RemoveContent(fd))
        return false;
    return !removeDirectory || rmdir(posix.c_str()) == 0;
}
