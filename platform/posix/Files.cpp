// Files and directories: CreateFileA with Windows sharing and the read-only
// attribute, reading and writing, delete, move, copy, attributes, directories.
#include "platform/posix/Internal.h"
#include "platform/PathMap.h"
#include "platform/PosixFile.h"

#include "runtime/Charset.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>

using win32::Fail;

namespace {

struct FileObject : win32::KernelObject {
    int fd = -1;
    DWORD access = 0;
    ~FileObject() override {
        if (fd >= 0) close(fd);  // also drops the flock and the open-file-description lock
    }
};

bool IsReadOnly(const struct stat& st) { return (st.st_mode & 0222) == 0; }

// Every open through the layer holds an flock on the file, so a file that an exclusive
// probe cannot lock is open somewhere: Windows refuses to delete or rename it then.
bool HeldByAnOpener(const std::string& posix) {
    const int fd = open(posix.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return held;
}

// A backup holds every database file of an installation open at once: lift the soft
// limit on open files to the hard one when the layer is loaded (desktops keep it at 1024).
const bool openFileLimitRaised = [] {
    struct rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return false;
    limit.rlim_cur = limit.rlim_max;
    return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}();

// The write bits a new file would get: "read-only off" gives them back.
mode_t WriteBitsOfUmask() {
    static const mode_t bits = [] {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("Umask:", 0) == 0)
                return static_cast<mode_t>(0222 & ~std::strtoul(line.c_str() + 6, nullptr, 8));
        return static_cast<mode_t>(0200);
    }();
    return bits == 0 ? 0200 : bits;
}

// Share mode 0 keeps every other opener of the layer out (exclusive flock); the
// whole-file open-file-description lock keeps out programs such as SQLite.
bool LockForSharing(int fd, DWORD access, DWORD shareMode) {
    if (flock(fd, (shareMode == 0 ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) return false;
    struct flock range {};
    range.l_type = (access & GENERIC_WRITE) ? F_WRLCK : F_RDLCK;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 0;  // to the end of the file, whatever its size becomes
    return fcntl(fd, F_OFD_SETLK, &range) == 0;
}

int OpenFlags(DWORD access) {
    const bool read = (access & GENERIC_READ) != 0;
    const bool write = (access & GENERIC_WRITE) != 0;
    return O_CLOEXEC | (read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY);
}

std::shared_ptr<FileObject> FileOf(HANDLE handle) {
    auto file = win32::Lookup<FileObject>(handle);
    if (!file) SetLastError(ERROR_INVALID_HANDLE);
    return file;
}

// The file of a handle opened with the access a read or a write needs; null with the
// last error set otherwise.
std::shared_ptr<FileObject> FileWithAccess(HANDLE handle, DWORD access) {
    auto file = FileOf(handle);
    if (file && (file->access & access) == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return file;
}

// The POSIX path for a new name: existing directories matched as usual, the last
// name exactly as given (a rename that only changes case keeps the new case).
bool ToPosixAsGiven(LPCSTR path, std::string& posix) {
    const std::string windows = path;
    const std::size_t sep = windows.find_last_of("\\/");
    if (sep == std::string::npos || sep + 1 >= windows.size()) return win32::ToPosix(path, posix);
    std::string parent;
    if (!win32::ToPosix(windows.substr(0, sep + 1).c_str(), parent)) return false;
    posix = (parent.back() == '/' ? parent : parent + '/') + Cp1252ToUtf8(windows.substr(sep + 1));
    return true;
}

// Writes size bytes, again after an interrupted write; false with errno set. done
// counts the bytes written, also on failure.
bool WriteAll(int fd, const char* data, std::size_t size, std::size_t& done) {
    for (done = 0; done < size;) {
        const ssize_t put = ::write(fd, data + done, size - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

// Copies the bytes, the permission bits and the modification time of one open file.
bool CopyContent(int from, int to) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = read(from, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return Fail(ERROR_READ_FAULT);
        }
        if (got == 0) break;
        std::size_t done = 0;
        if (!WriteAll(to, buffer, static_cast<std::size_t>(got), done)) return Fail(win32::ErrorFromErrno(errno));
    }
    struct stat st {};
    if (fstat(from, &st) == 0) {
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        futimens(to, times);
        fchmod(to, st.st_mode & 07777);
    }
    return true;
}

}  // namespace

HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD shareMode, void*, DWORD creation, DWORD attributes, HANDLE) {
    std::string posix;
    if (!win32::ToPosix(path, posix)) return INVALID_HANDLE_VALUE;
    if (creation < CREATE_NEW || creation > TRUNCATE_EXISTING ||
        (creation == TRUNCATE_EXISTING && (access & GENERIC_WRITE) == 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    struct stat st {};
    const bool existed = stat(posix.c_str(), &st) == 0;
    const bool replaces = creation == CREATE_ALWAYS || creation == TRUNCATE_EXISTING;
    if (existed) {
        // Only regular files are files here: directories, pipes, sockets and devices are refused.
        if (!S_ISREG(st.st_mode)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        if (creation == CREATE_NEW) {
            SetLastError(ERROR_FILE_EXISTS);
            return INVALID_HANDLE_VALUE;
        }
        // The permission bits are checked here because root would bypass them.
        if (((access & GENERIC_WRITE) || replaces) && IsReadOnly(st)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
    } else if (creation == OPEN_EXISTING || creation == TRUNCATE_EXISTING) {
        SetLastError(win32::MissingError(posix));
        return INVALID_HANDLE_VALUE;
    }

    const int flags = OpenFlags(access);
    const mode_t mode = (attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    int fd = -1;
    bool created = false;
    if (!existed && creation != OPEN_EXISTING && creation != TRUNCATE_EXISTING) {
        fd = open(posix.c_str(), flags | O_CREAT | O_EXCL, mode);
        created = fd >= 0;
        if (created) PathMap::NoteChanged(posix, true);
        if (fd < 0 && (errno != EEXIST || creation == CREATE_NEW)) {
            SetLastError(errno == EEXIST   ? ERROR_FILE_EXISTS
                         : errno == ENOENT ? win32::MissingError(posix)
                                           : win32::ErrorFromErrno(errno));
            return INVALID_HANDLE_VALUE;
        }
    }
    // O_NONBLOCK has no effect on a regular file; it keeps a FIFO swapped in after the
    // check from blocking the open or the reads.
    if (fd < 0) fd = open(posix.c_str(), flags | O_NONBLOCK);
    if (fd < 0) {
        SetLastError(errno == ENOENT ? win32::MissingError(posix) : win32::ErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    auto file = std::make_shared<FileObject>();
    file->fd = fd;
    file->access = access;
    if ((access & (GENERIC_READ | GENERIC_WRITE)) != 0 && !LockForSharing(fd, access, shareMode)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    // Truncation waits for the locks, so a refused opener never empties a held file.
    if (replaces && !created && ftruncate(fd, 0) != 0) {
        SetLastError(win32::ErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    if (!created && creation == CREATE_ALWAYS && (attributes & FILE_ATTRIBUTE_READONLY)) fchmod(fd, 0444);
    SetLastError(!created && (creation == CREATE_ALWAYS || creation == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                    : ERROR_SUCCESS);
    return win32::Register(file);
}

BOOL ReadFile(HANDLE handle, void* buffer, DWORD toRead, DWORD* read, void*) {
    if (read != nullptr) *read = 0;
    const auto file = FileWithAccess(handle, GENERIC_READ);
    if (!file) return FALSE;
    DWORD total = 0;
    while (total < toRead) {
        const ssize_t got = ::read(file->fd, static_cast<char*>(buffer) + total, toRead - total);
        if (got < 0) {
            if (errno == EINTR) continue;
            if (read != nullptr) *read = total;
            return Fail(errno == EIO ? ERROR_READ_FAULT : win32::ErrorFromErrno(errno));
        }
        if (got == 0) break;  // end of file: success with fewer bytes, as a synchronous read
        total += static_cast<DWORD>(got);
    }
    if (read != nullptr) *read = total;
    return TRUE;
}

BOOL WriteFile(HANDLE handle, const void* buffer, DWORD toWrite, DWORD* written, void*) {
    if (written != nullptr) *written = 0;
    const auto file = FileWithAccess(handle, GENERIC_WRITE);
    if (!file) return FALSE;
    std::size_t total = 0;
    const bool ok = WriteAll(file->fd, static_cast<const char*>(buffer), toWrite, total);
    const int error = errno;
    if (written != nullptr) *written = static_cast<DWORD>(total);
    return ok ? TRUE : Fail(win32::ErrorFromErrno(error));
}

DWORD GetFileSize(HANDLE handle, DWORD* high) {
    const auto file = FileOf(handle);
    struct stat st {};
    if (!file || fstat(file->fd, &st) != 0) {
        if (file) SetLastError(win32::ErrorFromErrno(errno));
        return INVALID_FILE_SIZE;
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (high != nullptr) *high = static_cast<DWORD>(size >> 32);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size);
}

DWORD SetFilePointer(HANDLE handle, LONG distance, LONG* distanceHigh, DWORD method) {
    const auto file = FileOf(handle);
    if (!file) return INVALID_SET_FILE_POINTER;
    std::int64_t offset = distance;
    if (distanceHigh != nullptr)
        offset =
            static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(*distanceHigh)) << 32) |
                                      static_cast<std::uint32_t>(distance));
    const int whence = method == FILE_BEGIN     ? SEEK_SET
                       : method == FILE_CURRENT ? SEEK_CUR
                       : method == FILE_END     ? SEEK_END
                                                : -1;
    if (whence < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    const off_t base = whence == SEEK_SET   ? 0
                       : whence == SEEK_CUR ? lseek(file->fd, 0, SEEK_CUR)
                                            : [&] {
                                                  struct stat st {};
                                                  return fstat(file->fd, &st) == 0 ? st.st_size : off_t(-1);
                                              }();
    if (base < 0 || base + offset < 0) {
        SetLastError(base < 0 ? win32::ErrorFromErrno(errno) : ERROR_NEGATIVE_SEEK);
        return INVALID_SET_FILE_POINTER;
    }
    const off_t position = lseek(file->fd, static_cast<off_t>(base + offset), SEEK_SET);
    if (position < 0) {
        SetLastError(win32::ErrorFromErrno(errno));
        return INVALID_SET_FILE_POINTER;
    }
    if (distanceHigh != nullptr) *distanceHigh = static_cast<LONG>(static_cast<std::uint64_t>(position) >> 32);
    SetLastError(ERROR_SUCCESS);  // a low part of 0xFFFFFFFF is not an error
    return static_cast<DWORD>(position);
}

BOOL DeleteFileA(LPCSTR path) {
    std::string posix;
    if (!win32::ToPosix(path, posix)) return FALSE;
    struct stat st {};
    if (lstat(posix.c_str(), &st) != 0)
        return Fail(errno == ENOENT ? win32::MissingError(posix) : win32::ErrorFromErrno(errno));
    if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && IsReadOnly(st))) return Fail(ERROR_ACCESS_DENIED);
    if (S_ISREG(st.st_mode) && HeldByAnOpener(posix)) return Fail(ERROR_SHARING_VIOLATION);
    if (unlink(posix.c_str()) != 0) return Fail(win32::ErrorFromErrno(errno));
    PathMap::NoteChanged(posix, false);
    return TRUE;
}

BOOL CopyFileA(LPCSTR from, LPCSTR to, BOOL failIfExists) {
    HANDLE source = CreateFileA(from, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (source == INVALID_HANDLE_VALUE) return FALSE;
    HANDLE target = CreateFileA(to, GENERIC_WRITE, 0, nullptr, failIfExists ? CREATE_NEW : CREATE_ALWAYS, 0, nullptr);
    if (target == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        CloseHandle(source);
        return Fail(error);
    }
    const bool copied = CopyContent(FileOf(source)->fd, FileOf(target)->fd);
    const DWORD error = GetLastError();
    CloseHandle(source);
    CloseHandle(target);
    if (!copied) {
        std::string posix;
        if (win32::ToPosix(to, posix)) unlink(posix.c_str());  // no half-written copy is left behind
        return Fail(error);
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL MoveFileA(LPCSTR from, LPCSTR to) {
    std::string source, target, asGiven;
    if (!win32::ToPosix(from, source) || !win32::ToPosix(to, target) || !ToPosixAsGiven(to, asGiven)) return FALSE;
    struct stat st {
    }, existing{};
    if (lstat(source.c_str(), &st) != 0)
        return Fail(errno == ENOENT ? win32::MissingError(source) : win32::ErrorFromErrno(errno));
    if (S_ISREG(st.st_mode) && HeldByAnOpener(source)) return Fail(ERROR_SHARING_VIOLATION);
    if (lstat(target.c_str(), &existing) == 0) {
        const bool sameFile = existing.st_dev == st.st_dev && existing.st_ino == st.st_ino;
        if (!sameFile) return Fail(ERROR_ALREADY_EXISTS);
        // Only the case of the name changes: the file keeps its place.
        if (asGiven != source && rename(source.c_str(), asGiven.c_str()) != 0)
            return Fail(win32::ErrorFromErrno(errno));
        return TRUE;
    }
    if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, asGiven.c_str(), RENAME_NOREPLACE) == 0) {
        PathMap::NoteRenamed(source, asGiven);
        return TRUE;
    }
    if (errno == EINVAL && !S_ISDIR(st.st_mode)) {
        // A file system without RENAME_NOREPLACE: link refuses an existing target too.
        if (link(source.c_str(), asGiven.c_str()) == 0) {
            unlink(source.c_str());
            return TRUE;
        }
    }
    if (errno == EXDEV && S_ISREG(st.st_mode)) {
        // Another file system: copy, then remove the original, as Windows does for files.
        if (!CopyFileA(from, to, TRUE)) return FALSE;
        unlink(source.c_str());
        return TRUE;
    }
    if (errno == ENOENT) return Fail(ERROR_PATH_NOT_FOUND);
    return Fail(win32::ErrorFromErrno(errno));
}

DWORD GetFileAttributesA(LPCSTR path) {
    std::string posix;
    if (!win32::ToPosix(path, posix)) return INVALID_FILE_ATTRIBUTES;
    struct stat st {};
    if (lstat(posix.c_str(), &st) != 0) {
        SetLastError(errno == ENOENT ? win32::MissingError(posix) : win32::ErrorFromErrno(errno));
        return INVALID_FILE_ATTRIBUTES;
    }
    if (S_ISLNK(st.st_mode)) {
        // The link itself, as Windows reports a symbolic link; the directory bit follows
        // what it points to.
        struct stat target {};
        const bool directory = stat(posix.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
        return FILE_ATTRIBUTE_REPARSE_POINT | (directory ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE);
    }
    DWORD attributes = S_ISDIR(st.st_mode)   ? FILE_ATTRIBUTE_DIRECTORY
                       : S_ISREG(st.st_mode) ? FILE_ATTRIBUTE_ARCHIVE
                                             : FILE_ATTRIBUTE_DEVICE;
    if (IsReadOnly(st)) attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes;
}

BOOL SetFileAttributesA(LPCSTR path, DWORD attributes) {
    std::string posix;
    if (!win32::ToPosix(path, posix)) return FALSE;
    struct stat st {};
    if (lstat(posix.c_str(), &st) != 0)
        return Fail(errno == ENOENT ? win32::MissingError(posix) : win32::ErrorFromErrno(errno));
    // A link is never followed: what it points to may lie anywhere.
    if (S_ISLNK(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    mode_t mode = st.st_mode & 07777;
    if (attributes & FILE_ATTRIBUTE_READONLY)
        mode &= ~static_cast<mode_t>(0222);
    else if (IsReadOnly(st))
        mode |= WriteBitsOfUmask();
    // AT_SYMLINK_NOFOLLOW: a link swapped in since the lstat is refused, not followed.
    if (mode != (st.st_mode & 07777) && fchmodat(AT_FDCWD, posix.c_str(), mode, AT_SYMLINK_NOFOLLOW) != 0)
        return Fail(errno == ENOTSUP || errno == EOPNOTSUPP ? ERROR_ACCESS_DENIED : win32::ErrorFromErrno(errno));
    return TRUE;
}

BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
    if ((flags & MOVEFILE_REPLACE_EXISTING) == 0) return MoveFileA(from, to);
    std::string source, target;
    if (!win32::ToPosix(from, source) || !win32::ToPosix(to, target)) return FALSE;
    struct stat st {
    }, existing{};
    if (lstat(source.c_str(), &st) != 0)
        return Fail(errno == ENOENT ? win32::MissingError(source) : win32::ErrorFromErrno(errno));
    if (lstat(target.c_str(), &existing) != 0) {
        if (errno != ENOENT) return Fail(win32::ErrorFromErrno(errno));
        if (S_ISREG(st.st_mode) && HeldByAnOpener(source)) return Fail(ERROR_SHARING_VIOLATION);
        // Nothing to replace: the new name as given, never over an entry made meanwhile.
        std::string asGiven;
        if (!ToPosixAsGiven(to, asGiven)) return FALSE;
        if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, asGiven.c_str(), RENAME_NOREPLACE) != 0)
            return MoveFileA(from, to);  // the slower cases: no RENAME_NOREPLACE, another device
        PathMap::NoteRenamed(source, asGiven);
        return TRUE;
    }
    if (existing.st_dev == st.st_dev && existing.st_ino == st.st_ino)
        return MoveFileA(from, to);  // the same file: at most a change of case
    // Windows replaces neither a directory nor a read-only or open file.
    if (S_ISDIR(st.st_mode) || S_ISDIR(existing.st_mode) || (S_ISREG(existing.st_mode) && IsReadOnly(existing)))
        return Fail(ERROR_ACCESS_DENIED);
    if ((S_ISREG(st.st_mode) && HeldByAnOpener(source)) || (S_ISREG(existing.st_mode) && HeldByAnOpener(target)))
        return Fail(ERROR_SHARING_VIOLATION);
    // The existing entry's own name: a target given in another case replaces it in place.
    if (rename(source.c_str(), target.c_str()) != 0)
        return Fail(errno == EXDEV ? ERROR_NOT_SAME_DEVICE : win32::ErrorFromErrno(errno));
    PathMap::NoteRenamed(source, target);
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE handle) {
    const auto file = FileOf(handle);
    if (!file) return FALSE;
    return fsync(file->fd) == 0 ? TRUE : Fail(win32::ErrorFromErrno(errno));
}

BOOL FlushFileSystemA(LPCSTR path) {
    std::string posix;
    if (!win32::ToPosix(path, posix)) return FALSE;
    const int fd = open(posix.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Fail(errno == ENOENT ? win32::MissingError(posix) : win32::ErrorFromErrno(errno));
    const bool flushed = syncfs(fd) == 0;
    const int error = errno;
    close(fd);
    return flushed ? TRUE : Fail(win32::ErrorFromErrno(error));
}

BOOL GetVolumeInformationA(LPCSTR rootPath, LPSTR volumeName, DWORD volumeNameSize, DWORD* serialNumber,
                           DWORD* maximumComponentLength, DWORD* fileSystemFlags, LPSTR fileSystemName,
                           DWORD fileSystemNameSize) {
    std::string posix;
    if (!win32::ToPosix(rootPath, posix)) return FALSE;
    errno = 0;
    long limit = pathconf(posix.c_str(), _PC_NAME_MAX);
    while (limit < 0 && errno == ENOENT && posix.size() > 1) {
        const std::size_t slash = posix.find_last_of('/', posix.size() - 2);
        posix = slash == 0 || slash == std::string::npos ? "/" : posix.substr(0, slash);
        errno = 0;
        limit = pathconf(posix.c_str(), _PC_NAME_MAX);
    }
    if (limit < 0 && errno != 0) return Fail(win32::ErrorFromErrno(errno));
    if (limit < 0) limit = NAME_MAX;  // no limit of its own
    if (volumeName != nullptr && volumeNameSize > 0) volumeName[0] = '\0';
    if (fileSystemName != nullptr && fileSystemNameSize > 0) fileSystemName[0] = '\0';
    if (serialNumber != nullptr) *serialNumber = 0;
    if (fileSystemFlags != nullptr) *fileSystemFlags = 0;
    if (maximumComponentLength != nullptr) *maximumComponentLength = static_cast<DWORD>(limit);
    return TRUE;
}

BOOL CreateDirectoryA(LPCSTR path, void*) {
    std::string posix;
    if (!win32::ToPosix(path, posix)) return FALSE;
    if (mkdir(posix.c_str(), 0777) != 0)
        return Fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : win32::ErrorFromErrno(errno));
    PathMap::NoteChanged(posix, true);
    return TRUE;
}

BOOL RemoveDirectoryA(LPCSTR path) {
    std::string posix;
    if (!win32::ToPosix(path, posix)) return FALSE;
    struct stat st {};
    if (lstat(posix.c_str(), &st) != 0)
        return Fail(errno == ENOENT ? win32::MissingError(posix) : win32::ErrorFromErrno(errno));
    if (!S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY);
    if (IsReadOnly(st)) return Fail(ERROR_ACCESS_DENIED);
    if (rmdir(posix.c_str()) != 0)
        return Fail(errno == EEXIST || errno == ENOTEMPTY ? ERROR_DIR_NOT_EMPTY : win32::ErrorFromErrno(errno));
    PathMap::NoteChanged(posix, false);
    return TRUE;
}

DWORD GetTempPathA(DWORD size, LPSTR buffer) {
    const char* tmp = std::getenv("TMPDIR");
    Chaine windows;
    if (!PathMap::FromPosix(tmp != nullptr && *tmp == '/' ? tmp : "/tmp", windows)) PathMap::FromPosix("/tmp", windows);
    std::string text = windows.Str();
    if (text.empty() || text.back() != '\\') text += '\\';
    if (buffer == nullptr || size < text.size() + 1) return static_cast<DWORD>(text.size() + 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

namespace win32 {

bool LockForSharing(int fd, DWORD access, DWORD shareMode) { return ::LockForSharing(fd, access, shareMode); }

HANDLE RegisterFile(int fd, DWORD access) {
    auto file = std::make_shared<FileObject>();
    file->fd = fd;
    file->access = access;
    return Register(file);
}

bool HeldByAnOpenerAt(int directoryFd, const std::string& name) {
    const int fd = openat(directoryFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return held;
}

unsigned WriteBitsOfUmask() { return ::WriteBitsOfUmask(); }

}  // namespace win32

int PosixFileDescriptor(HANDLE handle) {
    const auto file = FileOf(handle);
    return file ? file->fd : -1;
}

int OpenListedFileDescriptor(LPCSTR path) {
    // O_NONBLOCK: a FIFO put there since the listing never blocks the open.
    const int flags = OpenFlags(GENERIC_READ) | O_NONBLOCK;
    std::string posix;
    int fd = PathMap::AsWritten(path, posix) ? open(posix.c_str(), flags) : -1;
    if (fd < 0 && (posix.empty() || errno == ENOENT || errno == ENOTDIR)) {
        // Not there as written (perhaps another case): the full lookup.
        if (!win32::ToPosix(path, posix)) return -1;
        fd = open(posix.c_str(), flags);
    }
    if (fd < 0) {
        SetLastError(errno == ENOENT ? win32::MissingError(posix) : win32::ErrorFromErrno(errno));
        return -1;
    }
    struct stat st {};
    DWORD error = ERROR_SUCCESS;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        error = ERROR_ACCESS_DENIED;  // what CreateFileA answers for anything but a file
    else if (!LockForSharing(fd, GENERIC_READ, 0))
        error = ERROR_SHARING_VIOLATION;
    if (error != ERROR_SUCCESS) {
        close(fd);
        SetLastError(error);
        return -1;
    }
    SetLastError(ERROR_SUCCESS);
    return fd;
}

void CloseListedFile(int descriptor) {
    if (descriptor >= 0) close(descriptor);  // also drops the flock and the open-file-description lock
}
