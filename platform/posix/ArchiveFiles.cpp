// The ZIP library's file work on POSIX.
#include "platform/ArchiveFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

// The slash at position 0 needs its own case, as the part before it is empty: "/a.zip" gives "/",
// "d/a.zip" gives "d" and "a.zip" gives ".".
std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The mode a file created by this process gets (mkostemp makes it 0600).
mode_t CreationMode() {
    // Worked out once and kept, so a later change of the umask is not followed. It is read from
    // /proc because umask() can only tell the mask by setting it, which other threads creating
    // files would feel.
    static const mode_t mode = [] {
        std::ifstream status("/proc/self/status");
        std::string line;
        // "Umask:" is six characters and the digits after it are octal: 0022 gives 0666 & ~0022 =
        // 0644.
        while (std::getline(status, line))
            if (line.rfind("Umask:", 0) == 0)
                return static_cast<mode_t>(0666 & ~std::strtoul(line.c_str() + 6, nullptr, 8));
        return static_cast<mode_t>(0644);
    }();
    return mode;
}

// lstat looks at a link itself, so a link put at the path does not match even when it leads to the
// open file.
bool SameFile(int fd, const std::string& path) {
    struct stat opened {
    }, named{};
    return fstat(fd, &opened) == 0 && lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

// The name in the directory is the very file held open: not a link to it, not a second
// name of it, not another file put there since.
bool NamesHeldFile(int directory, const std::string& name, int fd) {
    // While fd is open its inode number cannot be given to another file, so equal device and inode
    // numbers prove it is the same file.
    struct stat opened {
    }, named{};
    return fstat(fd, &opened) == 0 && fstatat(directory, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(named.st_mode) && named.st_nlink == 1 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

// The error is passed by value and set again after close, which may change errno.
int Failed(int fd, int error) {
    close(fd);
    errno = error;
    return -1;
}

}  // namespace

int OpenFileUnshared(const std::string& systemPath) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; O_NOFOLLOW makes a link as
    // last component fail.
    const int fd = open(systemPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    struct flock range {};
    range.l_type = F_RDLCK;
    range.l_whence = SEEK_SET;
    if (fstat(fd, &st) != 0) return Failed(fd, errno);
    if (!S_ISREG(st.st_mode)) return Failed(fd, EINVAL);
    // flock and fcntl locks do not see each other on a local file system, so both are tried. A
    // start and length of zero cover the whole file, and the range lock is a read lock because the
    // descriptor is read-only. Either refusal is reported as EWOULDBLOCK; closing the descriptor
    // drops both.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fcntl(fd, F_OFD_SETLK, &range) != 0) return Failed(fd, EWOULDBLOCK);
    return fd;
}

// Unlike OpenFileUnshared, follows links and takes no lock.
int OpenFileShared(const std::string& systemPath) {
    const int fd = open(systemPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0) return Failed(fd, errno);
    if (!S_ISREG(st.st_mode)) return Failed(fd, EINVAL);
    return fd;
}

// pread leaves the descriptor's position alone, so several threads can read through one
// descriptor.
bool ReadExactlyAt(int descriptor, void* buffer, std::size_t size, std::uint64_t offset) {
    auto* data = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        const ssize_t n = pread(descriptor, data, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        // The file ended before size bytes came; pread sets no errno for that, so EIO is given.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

bool FactsOfOpenFile(int descriptor, OpenFileFacts& facts) {
    struct stat st {};
    if (fstat(descriptor, &st) != 0) return false;
    facts.size = static_cast<std::uint64_t>(st.st_size);
    facts.modified = static_cast<std::int64_t>(st.st_mtime);
    facts.regular = S_ISREG(st.st_mode);
    return true;
}

void CloseDescriptor(int descriptor) {
    if (descriptor >= 0) close(descriptor);
}

bool IsNoSpaceError(int error) { return error == ENOSPC || error == EDQUOT; }

// The pattern must end in "XXXXXX", as mkostemp requires. After a failure the directory may still
// be open in file, until CloseNewFile.
bool CreateNewFile(const std::string& pattern, const void* lead, std::size_t leadSize, NewFile& file) {
    file.directory = open(DirectoryOf(pattern).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (file.directory < 0) return false;
    // A cleaner of another run may remove the file between its creation and the lock:
    // the name is then checked again, and a new one made.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // mkostemp writes the chosen name over the X's, so each attempt needs a fresh copy of the
        // pattern.
        std::string name = pattern;
        const int fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) return false;
        // The lock comes before the name check: a removal before the lock is seen by the check,
        // and one after it is prevented, since this shared lock makes the exclusive one in
        // RemoveStaleFiles fail.
        if (flock(fd, LOCK_SH | LOCK_NB) == 0 && NamesHeldFile(file.directory, NameOf(name), fd)) {
            if (pwrite(fd, lead, leadSize, 0) != static_cast<ssize_t>(leadSize)) {
                const int error = errno != 0 ? errno : EIO;
                unlinkat(file.directory, NameOf(name).c_str(), 0);
                close(fd);
                errno = error;
                return false;
            }
            fchmod(fd, CreationMode());
            file.descriptor = fd;
            file.path = std::move(name);
            file.written = 0;  // the lead is written over by the first bytes appended
            return true;
        }
        close(fd);
    }
    errno = EAGAIN;
    return false;
}

// written grows only once all bytes are out. If 6 of 10 bytes go out before an error, the file is
// longer but written is unchanged; TruncateNewFile brings both back in step.
bool AppendToNewFile(NewFile& file, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    for (std::size_t done = 0; done < size;) {
        const ssize_t put = write(file.descriptor, bytes + done, size - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return false;
        done += static_cast<std::size_t>(put);
    }
    file.written += size;
    return true;
}

// Neither the append position nor written moves, so bytes already written can be changed between
// two appends.
bool WriteNewFileAt(NewFile& file, std::uint64_t offset, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t put = pwrite(file.descriptor, bytes, size, static_cast<off_t>(offset));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            if (put == 0) errno = EIO;
            return false;
        }
        bytes += put;
        size -= static_cast<std::size_t>(put);
        offset += static_cast<std::uint64_t>(put);
    }
    return true;
}

// ftruncate does not move the position. Cut from 100 to 60 bytes without the seek, the next append
// would land at 100 and leave zeros in between.
bool TruncateNewFile(NewFile& file, std::uint64_t size) {
    if (ftruncate(file.descriptor, static_cast<off_t>(size)) != 0 ||
        lseek(file.descriptor, static_cast<off_t>(size), SEEK_SET) < 0)
        return false;
    file.written = size;
    return true;
}

// A length of 0 means up to the end of the file. This only starts the writing and promises nothing
// on disk; SyncNewFile does that.
void StartNewFileWriteback(NewFile& file) { sync_file_range(file.descriptor, 0, 0, SYNC_FILE_RANGE_WRITE); }

bool SyncNewFile(NewFile& file) { return fsync(file.descriptor) == 0; }

bool NewFileStillNamed(const NewFile& file) {
    return file.descriptor >= 0 && NamesHeldFile(file.directory, NameOf(file.path), file.descriptor);
}

// Only the last component of destination is used for the rename, so it must lie in the temporary
// file's directory. Call SyncNewFile first, or a crash may leave the new name with incomplete
// content.
NewFileMove MoveNewFileOver(NewFile& file, const std::string& destination) {
    // In a directory others can write, the temporary name may have been given to another
    // file since: only the file this run wrote is renamed, and it must still be the one
    // at the destination's name afterwards.
    const std::string temporary = NameOf(file.path), target = NameOf(destination);
    if (!NamesHeldFile(file.directory, temporary, file.descriptor)) {
        errno = EEXIST;
        return NewFileMove::displaced;
    }
    if (renameat(file.directory, temporary.c_str(), file.directory, target.c_str()) != 0) return NewFileMove::failed;
    // From here CloseNewFile with remove set would delete the destination itself, so pass false
    // after a successful move.
    file.path = destination;
    if (!NamesHeldFile(file.directory, target, file.descriptor)) {
        errno = EEXIST;
        return NewFileMove::displaced;
    }
    // Puts the changed directory entry on disk, which syncing the file alone does not ensure.
    fsync(file.directory);
    return NewFileMove::moved;
}

void CloseNewFile(NewFile& file, bool remove) {
    if (file.descriptor >= 0) {
        if (remove && file.directory >= 0 && NamesHeldFile(file.directory, NameOf(file.path), file.descriptor))
            unlinkat(file.directory, NameOf(file.path).c_str(), 0);
        close(file.descriptor);  // drops the lock last: no cleaner takes the file meanwhile
    }
    if (file.directory >= 0) close(file.directory);
    // With both at -1, a second call does nothing.
    file.descriptor = file.directory = -1;
}

int RemoveStaleFiles(const std::string& directory, const std::function<bool(const std::string& name)>& isStaleName,
                     const std::function<bool(int descriptor)>& contentIsStale) {
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return 0;
    int removed = 0;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (!isStaleName(name)) continue;
        const std::string path = directory + "/" + name;
        const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        // Ours, a plain file with a single name, no live run holding it, and still under
        // that name once its lock is ours.
        struct stat st {};
        // The order matters: the content is judged only under the lock, and the name is compared
        // after it, because MoveNewFileOver may have renamed the file between the open and the
        // lock.
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1 &&
            flock(fd, LOCK_EX | LOCK_NB) == 0 && contentIsStale(fd) && SameFile(fd, path) && unlink(path.c_str()) == 0)
            ++removed;
        close(fd);
    }
    closedir(dir);
    return removed;
}
