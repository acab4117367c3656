// The settings files' atomic rewrite on POSIX.
#include "platform/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace {

// An explicit mode of 0 or more wins, then the bits of the file being replaced, then what an
// ordinary creation would give. mkostemp makes its file 0600, so without this a rewrite would
// narrow the permissions.
mode_t ModeFor(const std::string& posixPath, int mode) {
    if (mode >= 0) return static_cast<mode_t>(mode);
    struct stat st {};
    if (stat(posixPath.c_str(), &st) == 0) return st.st_mode & 07777;
    // The umask as the kernel reports it: umask(2) would change it for every thread.
    std::ifstream status("/proc/self/status");
    std::string line;
    // strtoul skips the blank after the label and reads octal: a umask of 0022 gives 0666 & ~022 =
    // 0644.
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(0666 & ~std::strtoul(line.c_str() + 6, nullptr, 8));
    return 0644;
}

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        // A signal that arrives before any byte is written only means trying again; a short write
        // moves done on and the loop sends the rest.
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace

namespace {

struct SplitPath {
    std::string directory;
    std::string temporaryPrefix;  // ".<name>.tmp-", followed by mkostemp's six characters
};

// The temporary shares the target's directory because rename cannot cross file systems. "/a/b.ini"
// gives "/a" and ".b.ini.tmp-", "/b.ini" gives "/", and a bare "b.ini" gives ".".
SplitPath Split(const std::string& posixPath) {
    const std::size_t slash = posixPath.find_last_of('/');
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : posixPath.substr(0, slash);
    const std::string name = slash == std::string::npos ? posixPath : posixPath.substr(slash + 1);
    return {directory, "." + name + ".tmp-"};
}

// The temporary files of posixPath left by killed writers. Only called under the
// file's lock, when no other writer can be between its mkostemp and its rename.
void RemoveStaleTemporaries(const std::string& posixPath) {
    const SplitPath split = Split(posixPath);
    DIR* dir = opendir(split.directory.c_str());
    if (dir == nullptr) return;
    const int dirFd = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() == split.temporaryPrefix.size() + 6 &&
            name.compare(0, split.temporaryPrefix.size(), split.temporaryPrefix) == 0)
            unlinkat(dirFd, entry->d_name, 0);
    }
    closedir(dir);
}

}  // namespace

bool WriteFileAtomically(const std::string& posixPath, const std::string& bytes, int mode) {
    const SplitPath split = Split(posixPath);
    const std::string& directory = split.directory;
    std::string temporary = directory + "/" + split.temporaryPrefix + "XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    // The contents must reach the disk before the rename, or a crash could leave the new name on
    // an incomplete file.
    bool ok = fchmod(fd, ModeFor(posixPath, mode)) == 0 && WriteAll(fd, bytes) && fsync(fd) == 0;
    // Kept because the close and unlink below may overwrite errno, and the caller should see the
    // first failure.
    int error = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && rename(temporary.c_str(), posixPath.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        unlink(temporary.c_str());
        errno = error;
        return false;
    }
    // Syncing the directory makes the rename itself durable. A failure here is not reported, as
    // the new contents are already in place.
    const int dir = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

namespace {

bool ReadAll(const std::string& posixPath, std::string& text) {
    const int fd = open(posixPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    // A missing file reads as empty text and counts as success, so a first update can create it.
    if (fd < 0) return errno == ENOENT;
    char buffer[1 << 14];
    ssize_t got = 0;
    while ((got = read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
        if (got > 0) text.append(buffer, static_cast<std::size_t>(got));
    const int error = errno;
    close(fd);
    errno = error;
    return got == 0;
}

}  // namespace

// The lock is on a separate ".lck" file because each rewrite puts a new inode under posixPath, and
// a lock on the old inode would not hold back later openers. The lock spans read, change and
// write, so concurrent updates don't lose each other's work.
bool UpdateFileLocked(const std::string& posixPath, const std::function<std::string(const std::string&)>& change) {
    const int lock = open((posixPath + ".lck").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (lock < 0) return false;
    int rc = 0;
    do rc = flock(lock, LOCK_EX);
    while (rc != 0 && errno == EINTR);
    if (rc == 0) RemoveStaleTemporaries(posixPath);
    std::string text;
    bool ok = rc == 0 && ReadAll(posixPath, text);
    if (ok) {
        const std::string changed = change(text);
        // An empty result removes the file, and an unchanged one writes nothing.
        if (changed.empty() && !text.empty())
            ok = unlink(posixPath.c_str()) == 0 || errno == ENOENT;
        else if (changed != text)
            ok = WriteFileAtomically(posixPath, changed);
    }
    const int error = errno;
    close(lock);  // releases the flock
    errno = error;
    return ok;
}
