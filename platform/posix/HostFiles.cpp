// The host libraries' own small file work on POSIX.
#include "platform/HostFiles.h"

#include "platform/PathMap.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

bool SystemPath(const char* windowsPath, std::string& systemPath) { return PathMap::ToPosix(windowsPath, systemPath); }

namespace {

bool ReadWholeRegularFile(const std::string& systemPath, int flags, std::size_t mostBytes, std::string& bytes) {
    bytes.clear();
    const int fd = open(systemPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | flags);  // never waits on a FIFO
    if (fd < 0) return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) <= mostBytes;
    char buffer[8192];
    while (ok) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) break;
        ok = n > 0 && bytes.size() + static_cast<std::size_t>(n) <= mostBytes;
        if (ok) bytes.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    if (!ok) bytes.clear();
    return ok;
}

}  // namespace

bool ReadRegularFile(const std::string& systemPath, std::size_t mostBytes, std::string& bytes) {
    return ReadWholeRegularFile(systemPath, 0, mostBytes, bytes);
}

bool ReadRegularFileItself(const std::string& systemPath, std::size_t mostBytes, std::string& bytes) {
    return ReadWholeRegularFile(systemPath, O_NOFOLLOW, mostBytes, bytes);
}

FileKind KindOfFile(const std::string& systemPath) {
    struct stat st {};
    if (stat(systemPath.c_str(), &st) != 0) return FileKind::missing;
    return S_ISREG(st.st_mode) ? FileKind::regular : S_ISDIR(st.st_mode) ? FileKind::directory : FileKind::other;
}

bool KeepOwnerOnly(const std::string& systemPath) {
    const int fd = open(systemPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid();
    if (ok && (st.st_mode & 077) != 0) ok = fchmod(fd, st.st_mode & 0700) == 0;
    close(fd);
    return ok;
}

int OpenLockFile(const std::string& systemPath, bool create) {
    return create ? open(systemPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)
                  : open(systemPath.c_str(), O_RDONLY | O_CLOEXEC);
}

bool LockWholeFile(int descriptor, bool exclusive, bool wait) {
    int rc = 0;
    do rc = flock(descriptor, (exclusive ? LOCK_EX : LOCK_SH) | (wait ? 0 : LOCK_NB));
    while (rc != 0 && errno == EINTR);
    return rc == 0;
}

void CloseLockFile(int descriptor) {
    if (descriptor < 0) return;
    flock(descriptor, LOCK_UN);
    close(descriptor);
}

namespace {

// Removes the content of the directory open as dirFd (which it closes). Every
// entry is examined through the directory's descriptor without following links,
// so a link planted inside never leads the removal out of the tree.
bool RemoveContent(int dirFd) {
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
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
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
            if (childFd < 0 || !RemoveContent(childFd) || unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0) ok = false;
        } else if (unlinkat(fd, name.c_str(), 0) != 0 && errno != ENOENT) {
            ok = false;
        }
    }
    closedir(dir);
    return ok;
}

}  // namespace

bool DeleteTree(std::string posix, bool removeDirectory) {
    while (posix.size() > 1 && posix.back() == '/') posix.pop_back();
    struct stat st {};
    if (lstat(posix.c_str(), &st) != 0) return errno == ENOENT;
    if (S_ISLNK(st.st_mode))  // the path itself is a link: only the link can go
        return removeDirectory && unlink(posix.c_str()) == 0;
    if (!S_ISDIR(st.st_mode)) return false;
    const int fd = open(posix.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || !RemoveContent(fd)) return false;
    return !removeDirectory || rmdir(posix.c_str()) == 0;
}

bool MakeOwnDirectory(const std::string& systemPath) {
    if (mkdir(systemPath.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (lstat(systemPath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
    chmod(systemPath.c_str(), 0700);  // a directory left open by an older run is closed again
    return true;
}

bool MakeUniqueDirectory(std::string& pattern) {
    return pattern.size() >= 6 && pattern.compare(pattern.size() - 6, 6, "XXXXXX") == 0 &&
           mkdtemp(pattern.data()) != nullptr;
}

std::vector<std::string> DirectoryNames(const std::string& systemPath) {
    std::vector<std::string> names;
    if (DIR* listing = opendir(systemPath.c_str())) {
        while (const dirent* item = readdir(listing)) {
            const std::string name = item->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(listing);
    }
    return names;
}

long CurrentProcessNumber() { return static_cast<long>(getpid()); }

bool ProcessHasEnded(long process) { return kill(static_cast<pid_t>(process), 0) != 0 && errno == ESRCH; }

bool ReadPrivateFile(const std::string& systemPath, unsigned char* bytes, std::size_t size) {
    const int fd = open(systemPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);  // never waits on a FIFO
    if (fd < 0) return false;
    struct stat st {};
    std::size_t got = 0;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
    while (ok && got < size) {
        const ssize_t n = read(fd, bytes + got, size - got);
        if (n <= 0)
            ok = false;
        else
            got += static_cast<std::size_t>(n);
    }
    close(fd);
    return ok;
}

PrivateFileMade CreatePrivateFile(const std::string& systemPath, const unsigned char* bytes, std::size_t size) {
    const int fd = open(systemPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return errno == EEXIST ? PrivateFileMade::existed : PrivateFileMade::failed;
    bool ok = write(fd, bytes, size) == static_cast<ssize_t>(size) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (!ok) unlink(systemPath.c_str());
    return ok ? PrivateFileMade::made : PrivateFileMade::failed;
}

void KeepMemoryOutOfDumps() { prctl(PR_SET_DUMPABLE, 0, 0, 0, 0); }

bool MakeDirectory(const std::string& systemPath, bool ownerOnly) {
    mkdir(systemPath.c_str(), ownerOnly ? 0700 : 0755);
    if (ownerOnly) chmod(systemPath.c_str(), 0700);
    struct stat st {};
    return stat(systemPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int MakeDirectoryPath(const std::string& systemPath) {
    std::string current;
    std::size_t pos = 0;
    while (pos <= systemPath.size()) {
        const std::size_t end = systemPath.find('/', pos + 1);
        current = systemPath.substr(0, end == std::string::npos ? systemPath.size() : end);
        if (!current.empty() && mkdir(current.c_str(), 0777) != 0 && errno != EEXIST) return errno;
        if (!current.empty()) PathMap::NoteChanged(current, true);
        if (end == std::string::npos) break;
        pos = end;
    }
    struct stat st {};
    return stat(systemPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

bool KeepDescriptorOwnerOnly(int descriptor) { return fchmod(descriptor, 0600) == 0; }

bool SetModifiedTime(int descriptor, std::int64_t seconds) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
    return futimens(descriptor, times) == 0;
}

bool FreeSpaceOf(const std::string& systemPath, std::uint64_t& freeBytes, std::uint64_t& blockBytes) {
    std::string probe = systemPath;
    struct statvfs vfs {};
    while (statvfs(probe.c_str(), &vfs) != 0) {
        if (probe.size() <= 1) return false;
        const std::size_t slash = probe.rfind('/');
        probe = slash == 0 || slash == std::string::npos ? "/" : probe.substr(0, slash);
    }
    blockBytes = vfs.f_frsize != 0 ? vfs.f_frsize : 4096;
    freeBytes = static_cast<std::uint64_t>(vfs.f_bavail) * blockBytes;
    return true;
}

bool ReadableBesideOthers(int descriptor) {
    if (flock(descriptor, LOCK_SH | LOCK_NB) != 0) return false;
    struct flock range {};
    range.l_type = F_RDLCK;
    range.l_whence = SEEK_SET;
    const bool shared = fcntl(descriptor, F_OFD_SETLK, &range) == 0;
    range.l_type = F_UNLCK;
    if (shared) fcntl(descriptor, F_OFD_SETLK, &range);
    flock(descriptor, LOCK_UN);
    return shared;
}

std::string CurrentUserName() {
    struct passwd pw {};
    struct passwd* found = nullptr;
    char buffer[4096];
    std::string name;
    if (getpwuid_r(geteuid(), &pw, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        name = found->pw_name;
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        name = "uid" + std::to_string(geteuid());
    return name;
}

bool DirectoryHoldsNothing(const std::string& systemPath) {
    DIR* dir = opendir(systemPath.c_str());
    if (dir == nullptr) return errno == ENOENT;
    bool empty = true;
    while (const dirent* item = readdir(dir)) {
        const char* name = item->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        empty = false;
        break;
    }
    closedir(dir);
    return empty;
}

namespace {

// Reads the directory open on fd (taking it over) and, when it holds only directories,
// adds them to pending, opened without following links; false at the first entry that
// is not a directory (before any subdirectory is opened) or cannot be opened.
bool OnlyDirectoriesIn(int fd, std::vector<int>& pending) {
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
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        struct stat st {};
        only =
            item->d_type == DT_DIR || (item->d_type == DT_UNKNOWN &&
                                       fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode));
        if (only) subdirectories.emplace_back(name);
    }
    for (std::size_t i = 0; only && i < subdirectories.size(); ++i) {
        const int child =
            openat(dirfd(dir), subdirectories[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        only = child >= 0;
        if (only) pending.push_back(child);
    }
    closedir(dir);
    return only;
}

}  // namespace

bool TreeHoldsOnlyDirectories(const std::string& systemPath, std::size_t mostDepth) {
    const int root = open(systemPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (root < 0) return errno == ENOENT;
    // Each level's directories are read before the next level's, so at most one level
    // of descriptors is open at once.
    std::vector<int> level{root}, next;
    bool empty = true;
    for (std::size_t depth = 0; empty && !level.empty(); ++depth) {
        empty = depth < mostDepth;
        for (const int fd : level) {
            if (empty)
                empty = OnlyDirectoriesIn(fd, next);
            else
                close(fd);
        }
        level.swap(next);
        next.clear();
    }
    for (const int fd : level) close(fd);
    return empty;
}

int MostOpenFiles() {
    struct rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > 1u << 30)
        return 1 << 30;
    return static_cast<int>(limit.rlim_cur);
}

bool ReadDirectoryEntries(const std::string& systemPath, std::vector<DirectoryEntry>& entries) {
    DIR* dir = opendir(systemPath.c_str());
    if (dir == nullptr) return false;
    const int fd = dirfd(dir);  // names are looked at in the directory read, not by a path walked again
    while (const dirent* item = readdir(dir)) {
        const char* name = item->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        DirectoryEntry entry;
        entry.name = name;
        unsigned char type = item->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : S_ISLNK(st.st_mode) ? DT_LNK : DT_FIFO;
        }
        entry.type = type == DT_DIR   ? EntryType::directory
                     : type == DT_REG ? EntryType::regular
                     : type == DT_LNK ? EntryType::link
                                      : EntryType::special;
        if (entry.type == EntryType::link) {
            struct stat target {};
            entry.linkTargetMissing = fstatat(fd, name, &target, 0) != 0;
            entry.linkToDirectory = !entry.linkTargetMissing && S_ISDIR(target.st_mode);
        }
        entries.push_back(std::move(entry));
    }
    closedir(dir);
    return true;
}

bool ReadFileAt(int descriptor, std::uint64_t offset, void* buffer, std::size_t size) {
    auto* p = static_cast<char*>(buffer);
    while (size > 0) {
        const ssize_t n = pread(descriptor, p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

namespace {

FileIdentity IdentityOf(const struct stat& st) {
    const auto ns = [](const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; };
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::uint64_t>(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
}

bool FactsOf(const struct stat& st, EntryFacts& facts) {
    facts = EntryFacts{};
    facts.kind = S_ISDIR(st.st_mode) ? FileKind::directory : S_ISREG(st.st_mode) ? FileKind::regular : FileKind::other;
    facts.modified = st.st_mtime;
    if (facts.kind == FileKind::regular) facts.identity = IdentityOf(st);
    return true;
}

}  // namespace

bool IdentityOfOpenFile(int descriptor, FileIdentity& identity) {
    struct stat st {};
    if (fstat(descriptor, &st) != 0) return false;
    identity = IdentityOf(st);
    return true;
}

bool FactsOfEntry(const std::string& systemPath, EntryFacts& facts) {
    struct stat st {};
    return lstat(systemPath.c_str(), &st) == 0 && FactsOf(st, facts);
}

bool FactsOfOpenEntry(int descriptor, EntryFacts& facts) {
    struct stat st {};
    return fstat(descriptor, &st) == 0 && FactsOf(st, facts);
}
