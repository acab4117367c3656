// DirectoryBelow on POSIX: every directory below the root opened from its parent's
// descriptor with O_NOFOLLOW | O_DIRECTORY, every change made relative to a descriptor
// (mkdirat, unlinkat, renameat2, linkat, fchmodat).
//
// Opened directories are kept (keyed by their Windows names), so writing many
// files costs one openat per directory, not a walk from the root per file. A kept
// directory is checked again against its parent's entry (one fstatat) when it has not
// been for a short while: a directory swapped for a link during a long run is found at
// the next use after that, and never followed meanwhile (the descriptor still names the
// directory that was there).
#include "platform/DirectoryBelow.h"
#include "platform/shared/NamesBelow.h"

#include "platform/posix/Internal.h"
#include "platform/PathMap.h"

#include "runtime/Charset.h"
#include "runtime/FoldedKey.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <unordered_map>
#include <vector>

using win32::Fail;

namespace {

constexpr std::int64_t kCheckAgainAfterNs = 50'000'000;  // a kept directory's entry is checked again after this
constexpr std::size_t kMostKeptDirectories = 1024;
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A new open description of a directory: a dup would share the reading position.
int OwnDescription(int directoryFd) { return openat(directoryFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

bool IsReadOnly(const struct stat& st) { return (st.st_mode & 0222) == 0; }

std::string JoinPosix(const std::string& directory, const std::string& name) {
    return directory.empty() || directory.back() == '/' ? directory + name : directory + '/' + name;
}

std::string WindowsName(const std::string& posixName) {
    Chaine name;
    PathMap::NameFromPosix(posixName, name);
    return name.Str();
}

// One open directory: the root, or one below it named in its parent.
struct Directory {
    int fd = -1;
    std::string posix;                  // the key of the layer's index of its entries
    std::string windows;                // for messages
    std::string name;                   // its POSIX name in the parent
    std::shared_ptr<Directory> parent;  // null for the root
    dev_t device = 0;
    ino_t inode = 0;
    std::atomic<std::int64_t> checked{0};

    ~Directory() {
        if (fd >= 0) close(fd);
    }
};
using DirectoryPtr = std::shared_ptr<Directory>;

// An entry to act on: its open directory and its POSIX name there.
struct Place {
    DirectoryPtr directory;
    std::string name;     // as found (the exact name first, else another case)
    std::string asGiven;  // the caller's last name, for a new entry that must keep it
    std::string windows;  // the caller's path, for messages

    int Fd() const { return directory->fd; }
    std::string Posix() const { return JoinPosix(directory->posix, name); }
};

DWORD ErrorOf(int err) {
    if (err == ENOENT || err == ENOTDIR) return ERROR_PATH_NOT_FOUND;
    return win32::ErrorFromErrno(err);
}

}  // namespace

struct DirectoryBelow::Impl {
    std::string root;  // as given, without trailing separators
    std::string rootFolded;
    DirectoryPtr top;
    std::mutex mutex;                                    // guards kept and linkMet
    std::unordered_map<std::string, DirectoryPtr> kept;  // by Windows path below the root
    std::string linkMet;

    // The names of path below the root; false (ERROR_ACCESS_DENIED, ERROR_INVALID_NAME) when
    // it is not below it or holds a name no file can have.
    bool NamesOf(LPCSTR path, std::vector<std::string>& names, bool& invalid) const {
        invalid = false;
        return path != nullptr && namesbelow::Split(rootFolded, path, names, invalid);
    }

    bool Names(LPCSTR path, std::vector<std::string>& names, bool entry) const {
        bool invalid = false;
        if (!NamesOf(path, names, invalid) || (entry && names.empty())) return Fail(ERROR_ACCESS_DENIED);
        if (invalid) return Fail(ERROR_INVALID_NAME);
        return true;
    }

    void NoteLink(const std::string& windows) {
        std::lock_guard lock(mutex);
        linkMet = windows;
    }

    BOOL LinkFailure(const std::string& windows) {
        NoteLink(windows);
        return Fail(ERROR_CANT_RESOLVE_FILENAME);
    }

    // True when a kept directory is still the entry its parent names (its parent being
    // current, as the walk from the root has just found).
    static bool StillThere(Directory& directory) {
        const std::int64_t now = NowNs();
        if (now - directory.checked.load(std::memory_order_relaxed) < kCheckAgainAfterNs) return true;
        struct stat st {};
        if (fstatat(directory.parent->fd, directory.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(st.st_mode) || st.st_dev != directory.device || st.st_ino != directory.inode)
            return false;
        directory.checked.store(now, std::memory_order_relaxed);
        return true;
    }

    DirectoryPtr Kept(const std::string& key, const DirectoryPtr& parent) {
        std::lock_guard lock(mutex);
        const auto it = kept.find(key);
        if (it == kept.end() || it->second->parent != parent) return nullptr;
        return it->second;
    }

    void Keep(const std::string& key, const DirectoryPtr& directory) {
        std::lock_guard lock(mutex);
        if (kept.size() >= kMostKeptDirectories) kept.clear();  // those in use stay open through their owners
        kept[key] = directory;
    }

    void ForgetKept() {
        std::lock_guard lock(mutex);
        kept.clear();
    }

    // Opens name1252 in parent without following a link; made when missing and create is
    // set. Null with the last error set.
    DirectoryPtr OpenChild(const DirectoryPtr& parent, const std::string& name1252, bool create,
                           void (*made)(LPCSTR, void*), void* context) {
        std::string posixName;
        if (!PathMap::NameAt(parent->fd, parent->posix, name1252, posixName)) {
            SetLastError(ErrorOf(errno));
            return nullptr;
        }
        const std::string posix = JoinPosix(parent->posix, posixName);
        const std::string windows = parent->windows + '\\' + name1252;
        int fd = openat(parent->fd, posixName.c_str(), kDirectoryFlags);
        if (fd < 0 && errno == ENOENT && create) {
            if (mkdirat(parent->fd, posixName.c_str(), 0777) == 0) {
                PathMap::NoteChanged(posix, true);
                if (made != nullptr) made(windows.c_str(), context);
            } else if (errno != EEXIST) {
                SetLastError(ErrorOf(errno));
                return nullptr;
            }
            fd = openat(parent->fd, posixName.c_str(), kDirectoryFlags);
        }
        if (fd < 0) {
            const int err = errno;
            struct stat st {};
            if ((err == ELOOP || err == ENOTDIR) &&
                fstatat(parent->fd, posixName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
                LinkFailure(parent->windows + '\\' + WindowsName(posixName));
                return nullptr;
            }
            SetLastError(ErrorOf(err));
            return nullptr;
        }
        auto directory = std::make_shared<Directory>();
        directory->fd = fd;
        struct stat st {};
        if (fstat(fd, &st) != 0) {
            SetLastError(ErrorOf(errno));
            return nullptr;
        }
        directory->posix = posix;
        directory->windows = windows;
        directory->name = posixName;
        directory->parent = parent;
        directory->device = st.st_dev;
        directory->inode = st.st_ino;
        directory->checked.store(NowNs(), std::memory_order_relaxed);
        return directory;
    }

    // The directory reached by the first count names, from the root down.
    DirectoryPtr Walk(const std::vector<std::string>& names, std::size_t count, bool create = false,
                      void (*made)(LPCSTR, void*) = nullptr, void* context = nullptr) {
        DirectoryPtr current = top;
        std::string key;
        for (std::size_t i = 0; i < count; ++i) {
            if (i != 0) key += '\\';
            key += names[i];  // as given: an exact name goes before another case
            DirectoryPtr next = Kept(key, current);
            if (next == nullptr || !StillThere(*next)) {
                next = OpenChild(current, names[i], create, made, context);
                if (next == nullptr) return nullptr;
                Keep(key, next);
            }
            current = std::move(next);
        }
        return current;
    }

    // The entry path names (below the root, not the root itself), its directory open.
    bool Locate(LPCSTR path, Place& place) {
        std::vector<std::string> names;
        if (!Names(path, names, true)) return false;
        place.directory = Walk(names, names.size() - 1);
        if (place.directory == nullptr) return false;
        if (!PathMap::NameAt(place.Fd(), place.directory->posix, names.back(), place.name)) return Fail(ErrorOf(errno));
        place.asGiven = Cp1252ToUtf8(names.back());
        place.windows = place.directory->windows + '\\' + names.back();
        return true;
    }

    // lstat of the entry; false with the last error set when it is missing.
    static bool StatEntry(const Place& place, struct stat& st) {
        if (fstatat(place.Fd(), place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return true;
        return Fail(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ErrorOf(errno));
    }

    static bool RemoveContents(int fd);
};

// Everything in the open directory fd, never through a link (a link is removed as one).
bool DirectoryBelow::Impl::RemoveContents(int fd) {
    const int copy = OwnDescription(fd);
    DIR* dir = copy >= 0 ? fdopendir(copy) : nullptr;
    if (dir == nullptr) {
        if (copy >= 0) close(copy);
        return Fail(win32::ErrorFromErrno(errno));
    }
    std::vector<std::pair<std::string, bool>> entries;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        bool isDirectory = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            isDirectory = fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        entries.emplace_back(name, isDirectory);
    }
    closedir(dir);
    for (const auto& [name, isDirectory] : entries) {
        if (isDirectory) {
            const int child = openat(fd, name.c_str(), kDirectoryFlags);
            if (child < 0) return Fail(win32::ErrorFromErrno(errno));
            const bool emptied = RemoveContents(child);
            close(child);
            if (!emptied) return false;
        }
        if (unlinkat(fd, name.c_str(), isDirectory ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT)
            return Fail(errno == ENOTEMPTY || errno == EEXIST ? ERROR_DIR_NOT_EMPTY : win32::ErrorFromErrno(errno));
    }
    return true;
}

DirectoryBelow::DirectoryBelow(LPCSTR root) : impl_(std::make_unique<Impl>()) {
    std::string text = root != nullptr ? root : "";
    while (text.size() > 1 && IsSeparator(text.back())) text.pop_back();
    impl_->root = text;
    impl_->rootFolded = FoldedPathKey(text);
    std::string posix;
    if (text.empty() || !win32::ToPosix(text.c_str(), posix)) return;
    // The root itself as the caller chose it: links on the way to it are followed.
    const int fd = open(posix.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        SetLastError(errno == ENOENT ? win32::MissingError(posix) : ErrorOf(errno));
        return;
    }
    auto top = std::make_shared<Directory>();
    top->fd = fd;
    top->posix = posix;
    top->windows = text;
    impl_->top = std::move(top);
}

DirectoryBelow::~DirectoryBelow() = default;

bool DirectoryBelow::IsOpen() const { return impl_->top != nullptr; }

std::string const& DirectoryBelow::Root() const { return impl_->root; }

bool DirectoryBelow::Contains(LPCSTR path) const {
    std::vector<std::string> names;
    bool invalid = false;
    return impl_->NamesOf(path, names, invalid) && !names.empty();
}

std::string const& DirectoryBelow::LinkMet() const { return impl_->linkMet; }

HANDLE DirectoryBelow::CreateFile(LPCSTR path, DWORD access, DWORD shareMode, DWORD creation, DWORD attributes) {
    if (creation < CREATE_NEW || creation > TRUNCATE_EXISTING ||
        (creation == TRUNCATE_EXISTING && (access & GENERIC_WRITE) == 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    Place place;
    if (!IsOpen() || !impl_->Locate(path, place)) return INVALID_HANDLE_VALUE;
    const bool replaces = creation == CREATE_ALWAYS || creation == TRUNCATE_EXISTING;
    const bool mayCreate = creation == CREATE_NEW || creation == CREATE_ALWAYS || creation == OPEN_ALWAYS;
    const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK |
                      ((access & GENERIC_READ) && (access & GENERIC_WRITE) ? O_RDWR
                       : (access & GENERIC_WRITE)                          ? O_WRONLY
                                                                           : O_RDONLY);
    const mode_t mode = (attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    int fd = -1;
    bool created = false;
    if (mayCreate) {
        fd = openat(place.Fd(), place.name.c_str(), flags | O_CREAT | O_EXCL, mode);
        created = fd >= 0;
        if (fd < 0 && errno != EEXIST) {
            SetLastError(ErrorOf(errno));
            return INVALID_HANDLE_VALUE;
        }
    }
    if (!created) {
        struct stat st {};
        if (fstatat(place.Fd(), place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ErrorOf(errno));
            return INVALID_HANDLE_VALUE;
        }
        if (S_ISLNK(st.st_mode)) {
            impl_->LinkFailure(place.windows);
            return INVALID_HANDLE_VALUE;
        }
        if (!S_ISREG(st.st_mode) || (((access & GENERIC_WRITE) || replaces) && IsReadOnly(st))) {
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        if (creation == CREATE_NEW) {
            SetLastError(ERROR_FILE_EXISTS);
            return INVALID_HANDLE_VALUE;
        }
        fd = openat(place.Fd(), place.name.c_str(), flags);
        if (fd < 0) {
            if (errno == ELOOP)
                impl_->LinkFailure(place.windows);
            else
                SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ErrorOf(errno));
            return INVALID_HANDLE_VALUE;
        }
    } else {
        PathMap::NoteChanged(place.Posix(), true);
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {  // a FIFO or device swapped in meanwhile
        close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    if ((access & (GENERIC_READ | GENERIC_WRITE)) != 0 && !win32::LockForSharing(fd, access, shareMode)) {
        close(fd);
        SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    // Truncation waits for the locks, so a refused opener never empties a held file.
    if (replaces && !created && ftruncate(fd, 0) != 0) {
        const int err = errno;
        close(fd);
        SetLastError(ErrorOf(err));
        return INVALID_HANDLE_VALUE;
    }
    if (!created && creation == CREATE_ALWAYS && (attributes & FILE_ATTRIBUTE_READONLY)) fchmod(fd, 0444);
    HANDLE const handle = win32::RegisterFile(fd, access);
    SetLastError(!created && (creation == CREATE_ALWAYS || creation == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                    : ERROR_SUCCESS);
    return handle;
}

int DirectoryBelow::CreateForWriting(LPCSTR path) {
    Place place;
    if (!IsOpen() || !impl_->Locate(path, place)) return -1;
    constexpr int kFlags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
    int fd = openat(place.Fd(), place.name.c_str(), kFlags | O_EXCL, 0666);
    if (fd < 0 && errno == ENOENT) {
        // A kept directory removed meanwhile: the walk from the root says what is there now.
        impl_->ForgetKept();
        if (!impl_->Locate(path, place)) return -1;
        fd = openat(place.Fd(), place.name.c_str(), kFlags | O_EXCL, 0666);
    }
    if (fd >= 0) {
        PathMap::NoteChanged(place.Posix(), true);
        return fd;
    }
    if (errno == EEXIST) {
        struct stat st {};
        if (fstatat(place.Fd(), place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(st.st_mode)) {
                impl_->LinkFailure(place.windows);
                return -1;
            }
            if (!S_ISREG(st.st_mode) || IsReadOnly(st)) {  // Windows does not replace a read-only file
                SetLastError(ERROR_ACCESS_DENIED);
                return -1;
            }
        }
        fd = openat(place.Fd(), place.name.c_str(), kFlags | O_TRUNC | O_NONBLOCK, 0666);
        if (fd >= 0) return fd;
    }
    if (errno == ELOOP)
        impl_->LinkFailure(place.windows);
    else
        SetLastError(ErrorOf(errno));
    return -1;
}

BOOL DirectoryBelow::CreateDirectory(LPCSTR path) {
    Place place;
    if (!IsOpen() || !impl_->Locate(path, place)) return FALSE;
    if (mkdirat(place.Fd(), place.asGiven.c_str(), 0777) != 0)
        return Fail(errno == EEXIST ? ERROR_ALREADY_EXISTS : ErrorOf(errno));
    PathMap::NoteChanged(JoinPosix(place.directory->posix, place.asGiven), true);
    return TRUE;
}

BOOL DirectoryBelow::CreateDirectories(LPCSTR path, void (*made)(LPCSTR directory, void* context), void* context) {
    std::vector<std::string> names;
    if (!IsOpen() || !impl_->Names(path, names, false)) return FALSE;
    return impl_->Walk(names, names.size(), true, made, context) != nullptr ? TRUE : FALSE;
}

BOOL DirectoryBelow::DeleteFile(LPCSTR path) {
    Place place;
    struct stat st {};
    if (!IsOpen() || !impl_->Locate(path, place) || !Impl::StatEntry(place, st)) return FALSE;
    if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && IsReadOnly(st))) return Fail(ERROR_ACCESS_DENIED);
    if (S_ISREG(st.st_mode) && win32::HeldByAnOpenerAt(place.Fd(), place.name)) return Fail(ERROR_SHARING_VIOLATION);
    if (unlinkat(place.Fd(), place.name.c_str(), 0) != 0)
        return Fail(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ErrorOf(errno));
    PathMap::NoteChanged(place.Posix(), false);
    return TRUE;
}

BOOL DirectoryBelow::DeleteHeldFile(LPCSTR path) {
    Place place;
    if (!IsOpen() || !impl_->Locate(path, place)) return FALSE;
    if (unlinkat(place.Fd(), place.asGiven.c_str(), 0) != 0) return Fail(ErrorOf(errno));
    PathMap::NoteChanged(place.directory->posix + "/" + place.asGiven, false);
    return TRUE;
}

BOOL DirectoryBelow::MoveHeldFile(LPCSTR from, LPCSTR to) {
    Place source, target;
    if (!IsOpen() || !impl_->Locate(from, source) || !impl_->Locate(to, target)) return FALSE;
    if (source.directory != target.directory) return Fail(ERROR_NOT_SAME_DEVICE);
    if (renameat2(source.Fd(), source.asGiven.c_str(), source.Fd(), target.asGiven.c_str(), RENAME_NOREPLACE) != 0)
        return Fail(errno == EEXIST ? ERROR_ALREADY_EXISTS : ErrorOf(errno));
    PathMap::NoteRenamed(source.directory->posix + "/" + source.asGiven,
                         source.directory->posix + "/" + target.asGiven);
    return TRUE;
}

BOOL DirectoryBelow::SameFile(LPCSTR path, LPCSTR other) {
    Place first, second;
    if (!IsOpen() || !impl_->Locate(path, first) || !impl_->Locate(other, second)) return FALSE;
    struct stat a {
    }, b{};
    return fstatat(first.Fd(), first.asGiven.c_str(), &a, AT_SYMLINK_NOFOLLOW) == 0 &&
           fstatat(second.Fd(), second.asGiven.c_str(), &b, AT_SYMLINK_NOFOLLOW) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

BOOL DirectoryBelow::CheckDirectory(LPCSTR path) {
    std::string posix;
    const int fd = OpenDirectoryDescriptor(path, posix);
    if (fd < 0) return FALSE;
    close(fd);
    return TRUE;
}

BOOL DirectoryBelow::RemoveDirectory(LPCSTR path) {
    Place place;
    struct stat st {};
    if (!IsOpen() || !impl_->Locate(path, place) || !Impl::StatEntry(place, st)) return FALSE;
    if (!S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY);
    if (IsReadOnly(st)) return Fail(ERROR_ACCESS_DENIED);
    if (unlinkat(place.Fd(), place.name.c_str(), AT_REMOVEDIR) != 0)
        return Fail(errno == EEXIST || errno == ENOTEMPTY ? ERROR_DIR_NOT_EMPTY : ErrorOf(errno));
    impl_->ForgetKept();
    PathMap::NoteChanged(place.Posix(), false);
    return TRUE;
}

BOOL DirectoryBelow::RemoveTree(LPCSTR path) {
    Place place;
    struct stat st {};
    if (!IsOpen() || !impl_->Locate(path, place) || !Impl::StatEntry(place, st)) return FALSE;
    if (!S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY);
    const int fd = openat(place.Fd(), place.name.c_str(), kDirectoryFlags);
    if (fd < 0) return errno == ELOOP ? impl_->LinkFailure(place.windows) : Fail(ErrorOf(errno));
    const bool emptied = Impl::RemoveContents(fd);
    close(fd);
    impl_->ForgetKept();
    PathMap::Forget(place.Posix());
    if (!emptied) return FALSE;
    if (unlinkat(place.Fd(), place.name.c_str(), AT_REMOVEDIR) != 0)
        return Fail(errno == EEXIST || errno == ENOTEMPTY ? ERROR_DIR_NOT_EMPTY : ErrorOf(errno));
    PathMap::NoteChanged(place.Posix(), false);
    return TRUE;
}

BOOL DirectoryBelow::Move(LPCSTR from, LPCSTR to, DWORD flags) {
    Place source, target;
    struct stat moving {};
    if (!IsOpen() || !impl_->Locate(from, source) || !impl_->Locate(to, target) || !Impl::StatEntry(source, moving))
        return FALSE;
    if (S_ISLNK(moving.st_mode)) return impl_->LinkFailure(source.windows);  // a link is never moved to another name
    struct stat existing {};
    const bool targetExists = fstatat(target.Fd(), target.name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    const bool sameFile = targetExists && existing.st_dev == moving.st_dev && existing.st_ino == moving.st_ino;
    const bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0 && targetExists && !sameFile;
    if (targetExists && !sameFile && !replace) return Fail(ERROR_ALREADY_EXISTS);
    if (replace &&
        (S_ISDIR(moving.st_mode) || S_ISDIR(existing.st_mode) || (S_ISREG(existing.st_mode) && IsReadOnly(existing))))
        return Fail(ERROR_ACCESS_DENIED);  // Windows replaces neither a directory nor a read-only file
    if ((S_ISREG(moving.st_mode) && win32::HeldByAnOpenerAt(source.Fd(), source.name)) ||
        (replace && S_ISREG(existing.st_mode) && win32::HeldByAnOpenerAt(target.Fd(), target.name)))
        return Fail(ERROR_SHARING_VIOLATION);
    // A new name keeps the caller's case; a replaced entry keeps its own.
    const std::string toName = replace ? target.name : target.asGiven;
    const std::string toPosix = JoinPosix(target.directory->posix, toName);
    int done = -1;
    if (sameFile) {
        if (toName == source.name && target.directory == source.directory) return TRUE;  // nothing to change
        done = renameat(source.Fd(), source.name.c_str(), target.Fd(), toName.c_str());
    } else if (replace) {
        done = renameat(source.Fd(), source.name.c_str(), target.Fd(), toName.c_str());
    } else {
        done = renameat2(source.Fd(), source.name.c_str(), target.Fd(), toName.c_str(), RENAME_NOREPLACE);
        if (done != 0 && errno == EINVAL && !S_ISDIR(moving.st_mode)) {
            // A file system without RENAME_NOREPLACE: link refuses an existing target too.
            done = linkat(source.Fd(), source.name.c_str(), target.Fd(), toName.c_str(), 0);
            if (done == 0) unlinkat(source.Fd(), source.name.c_str(), 0);
        }
    }
    if (done != 0)
        return Fail(errno == EXDEV ? ERROR_NOT_SAME_DEVICE : errno == EEXIST ? ERROR_ALREADY_EXISTS : ErrorOf(errno));
    if (S_ISDIR(moving.st_mode)) impl_->ForgetKept();
    PathMap::NoteRenamed(source.Posix(), toPosix);
    return TRUE;
}

BOOL DirectoryBelow::HardLink(LPCSTR existing, LPCSTR newName) {
    Place source, target;
    struct stat st {};
    if (!IsOpen() || !impl_->Locate(existing, source) || !impl_->Locate(newName, target) ||
        !Impl::StatEntry(source, st))
        return FALSE;
    if (S_ISLNK(st.st_mode)) return impl_->LinkFailure(source.windows);
    if (!S_ISREG(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    // Without AT_SYMLINK_FOLLOW: a link swapped in meanwhile gets a second name itself.
    if (linkat(source.Fd(), source.name.c_str(), target.Fd(), target.asGiven.c_str(), 0) != 0)
        return Fail(errno == EEXIST ? ERROR_ALREADY_EXISTS : ErrorOf(errno));
    PathMap::NoteChanged(JoinPosix(target.directory->posix, target.asGiven), true);
    return TRUE;
}

DWORD DirectoryBelow::GetAttributes(LPCSTR path) {
    Place place;
    struct stat st {};
    if (!IsOpen() || !impl_->Locate(path, place) || !Impl::StatEntry(place, st)) return INVALID_FILE_ATTRIBUTES;
    if (S_ISLNK(st.st_mode)) {
        struct stat pointed {};
        const bool directory = fstatat(place.Fd(), place.name.c_str(), &pointed, 0) == 0 && S_ISDIR(pointed.st_mode);
        return FILE_ATTRIBUTE_REPARSE_POINT | (directory ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE);
    }
    DWORD attributes = S_ISDIR(st.st_mode)   ? FILE_ATTRIBUTE_DIRECTORY
                       : S_ISREG(st.st_mode) ? FILE_ATTRIBUTE_ARCHIVE
                                             : FILE_ATTRIBUTE_DEVICE;
    if (IsReadOnly(st)) attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes;
}

BOOL DirectoryBelow::SetAttributes(LPCSTR path, DWORD attributes) {
    Place place;
    struct stat st {};
    if (!IsOpen() || !impl_->Locate(path, place) || !Impl::StatEntry(place, st)) return FALSE;
    if (S_ISLNK(st.st_mode)) return impl_->LinkFailure(place.windows);
    mode_t mode = st.st_mode & 07777;
    if (attributes & FILE_ATTRIBUTE_READONLY)
        mode &= ~static_cast<mode_t>(0222);
    else if (IsReadOnly(st))
        mode |= static_cast<mode_t>(win32::WriteBitsOfUmask());
    if (mode != (st.st_mode & 07777) && fchmodat(place.Fd(), place.name.c_str(), mode, AT_SYMLINK_NOFOLLOW) != 0)
        return Fail(errno == ENOTSUP || errno == EOPNOTSUPP ? ERROR_ACCESS_DENIED : ErrorOf(errno));
    return TRUE;
}

namespace {

// Another user can change what a directory holds: group or other write permission
// without the sticky bit, or an owner other than this user and the administrator.
bool OthersCanWrite(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    const bool openToOthers = (st.st_mode & 022) != 0 && (st.st_mode & S_ISVTX) == 0;
    return openToOthers || (st.st_uid != geteuid() && st.st_uid != 0);
}

}  // namespace

bool DirectoryBelow::WritableByOthers(LPCSTR path, std::string& writable) {
    writable.clear();
    std::vector<std::string> names;
    if (!IsOpen() || !impl_->Names(path, names, false)) return false;
    if (OthersCanWrite(impl_->top->fd)) {
        writable = impl_->root;
        return true;
    }
    for (std::size_t count = 1; count <= names.size(); ++count) {
        const DirectoryPtr directory = impl_->Walk(names, count);
        if (directory == nullptr) return false;  // a missing name ends the directories on the way
        if (OthersCanWrite(directory->fd)) {
            writable = directory->windows;
            return true;
        }
    }
    return false;
}

namespace {

bool FindWritable(int fd, const std::string& windows, std::size_t& budget, std::string& writable) {
    if (OthersCanWrite(fd)) {
        writable = windows;
        return true;
    }
    const int copy = OwnDescription(fd);
    DIR* dir = copy >= 0 ? fdopendir(copy) : nullptr;
    if (dir == nullptr) {
        if (copy >= 0) close(copy);
        return false;
    }
    std::vector<std::string> children;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN))
            children.push_back(name);
    }
    closedir(dir);
    for (const std::string& name : children) {
        if (budget == 0) return false;
        const int child = openat(fd, name.c_str(), kDirectoryFlags);
        if (child < 0) continue;  // a link or not a directory: nothing is written through it
        --budget;
        const bool found = FindWritable(child, windows + '\\' + WindowsName(name), budget, writable);
        close(child);
        if (found) return true;
    }
    return false;
}

}  // namespace

bool DirectoryBelow::WritableByOthersBelow(std::string& writable, std::size_t mostDirectories) {
    writable.clear();
    std::size_t budget = mostDirectories;
    return IsOpen() && FindWritable(impl_->top->fd, impl_->root, budget, writable);
}

bool DirectoryBelow::StillInPlace() {
    if (!IsOpen()) return false;
    std::vector<std::pair<std::string, DirectoryPtr>> kept;
    {
        std::lock_guard lock(impl_->mutex);
        kept.assign(impl_->kept.begin(), impl_->kept.end());
    }
    for (const auto& [key, directory] : kept) {
        struct stat st {};
        if (fstatat(directory->parent->fd, directory->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(st.st_mode) && st.st_dev == directory->device && st.st_ino == directory->inode)
            continue;
        // Moved or replaced: what the walk from the root meets there now says why.
        impl_->ForgetKept();
        std::vector<std::string> names;
        bool invalid = false;
        impl_->NamesOf((impl_->root + '\\' + key).c_str(), names, invalid);
        if (impl_->Walk(names, names.size()) == nullptr) return false;
        return Fail(ERROR_PATH_NOT_FOUND);  // another directory in its place: what was written there is elsewhere
    }
    return true;
}

int DirectoryBelow::OpenDirectoryDescriptor(LPCSTR path, std::string& posixPath) {
    std::vector<std::string> names;
    if (!IsOpen() || !impl_->Names(path, names, false)) return -1;
    const DirectoryPtr directory = impl_->Walk(names, names.size());
    if (directory == nullptr) return -1;
    const int fd = OwnDescription(directory->fd);
    if (fd < 0)
        SetLastError(win32::ErrorFromErrno(errno));
    else
        posixPath = directory->posix;
    return fd;
}
