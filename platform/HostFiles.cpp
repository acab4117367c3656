// The host libraries' own small file work on POSIX.
#include "platform/HostFiles.h"

#include "platform/PathMap.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

// Reading a file and narrowing its permissions both open it first and check the descriptor, so the
// file checked is the one read or changed even if the name is swapped meanwhile. A lock lives on
// the descriptor from OpenLockFile, which goes to LockWholeFile and then to CloseLockFile. Nothing
// is shared between calls.
bool SystemPath(const char* windowsPath, std::string& systemPath) { return PathMap::ToPosix(windowsPath, systemPath); }

bool ReadRegularFile(const std::string& systemPath, std::size_t mostBytes, std::string& bytes)
{
    bytes.clear();
    const int fd = open(systemPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);   // never waits on a FIFO
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) <= mostBytes;
    char buffer[8192];
    while (ok) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            break;
        // The size check above can be outdated by a growing file, so the limit is applied again
        // per read: with mostBytes 10000, reads of 8192 and 3808 bytes make 12000 and fail.
        ok = n > 0 && bytes.size() + static_cast<std::size_t>(n) <= mostBytes;
        if (ok)
            bytes.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    if (!ok)
        bytes.clear();
    return ok;
}

FileKind KindOfFile(const std::string& systemPath)
{
    struct stat st {};
    if (stat(systemPath.c_str(), &st) != 0)
        return FileKind::missing;
    return S_ISREG(st.st_mode) ? FileKind::regular : FileKind::other;
}

bool KeepOwnerOnly(const std::string& systemPath)
{
    const int fd = open(systemPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid();
    // Only the group and other bits are dropped: 0644 becomes 0600, while 0600 is left untouched.
    if (ok && (st.st_mode & 077) != 0)
        ok = fchmod(fd, st.st_mode & 0700) == 0;
    close(fd);
    return ok;
}

int OpenLockFile(const std::string& systemPath, bool create)
{
    return create ? open(systemPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)
                  : open(systemPath.c_str(), O_RDONLY | O_CLOEXEC);
}

bool LockWholeFile(int descriptor, bool exclusive, bool wait)
{
    int rc = 0;
    // A signal can interrupt a waiting flock, which is then asked again; a busy lock without wait
    // ends the loop with false.
    do
        rc = flock(descriptor, (exclusive ? LOCK_EX : LOCK_SH) | (wait ? 0 : LOCK_NB));
    while (rc != 0 && errno == EINTR);
    return rc == 0;
}

void CloseLockFile(int descriptor)
{
    if (descriptor < 0)
        return;
    // Unlocking explicitly frees the lock even if a forked child still holds a copy of the
    // descriptor.
    flock(descriptor, LOCK_UN);
    close(descriptor);
}
