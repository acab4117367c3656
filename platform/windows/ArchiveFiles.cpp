// The ZIP library's file work on Windows: handles held as C runtime descriptors, reads and
// writes at explicit offsets (OVERLAPPED), share modes for the locks, and the new archive
// renamed and removed through a second handle checked to be the very file held.
#include "platform/windows/Layer.h"

#include "platform/ArchiveFiles.h"
#include "platform/Crypto.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace win32api {

namespace {

constexpr ::DWORD kLargestPiece = 1u << 30;
constexpr std::uint64_t kUnixEpochIn100ns = 116444736000000000ull;

int ErrnoOf(::DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME: return ENOENT;
    case ERROR_ACCESS_DENIED: return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EWOULDBLOCK;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    default: return EIO;
    }
}

bool FailWithLastError() {
    errno = ErrnoOf(::GetLastError());
    return false;
}

HANDLE HandleOf(int descriptor) { return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)); }

// The handle as a descriptor the caller closes with CloseDescriptor; -1 (the handle
// closed) when the C runtime has no room.
int DescriptorOf(HANDLE file, int flags) {
    const int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(file), flags);
    if (descriptor < 0) {
        ::CloseHandle(file);
        errno = EMFILE;
    }
    return descriptor;
}

bool InformationOf(HANDLE file, BY_HANDLE_FILE_INFORMATION& info) {
    return ::GetFileType(file) == FILE_TYPE_DISK && ::GetFileInformationByHandle(file, &info);
}

bool IsPlainFile(const BY_HANDLE_FILE_INFORMATION& info) {
    return (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

// An existing file opened by its system path, never through a reparse point at its end.
HANDLE OpenByPath(const std::string& systemPath, ::DWORD access, ::DWORD share) {
    std::wstring wide;
    if (!LongPathOfSystemPath(systemPath, wide)) return INVALID_HANDLE_VALUE;
    return ::CreateFileW(wide.c_str(), access, share, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// A regular file's handle as a descriptor; -1 with errno for anything else.
int RegularDescriptor(HANDLE file) {
    if (file == INVALID_HANDLE_VALUE) {
        FailWithLastError();
        return -1;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!InformationOf(file, info) || !IsPlainFile(info)) {
        const bool link = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        ::CloseHandle(file);
        errno = link ? ELOOP : EINVAL;
        return -1;
    }
    return DescriptorOf(file, _O_RDONLY | _O_BINARY);
}

// An event for one call's reads.
struct ReadEvent {
    HANDLE handle = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ReadEvent() = default;
    ReadEvent(const ReadEvent&) = delete;
    ReadEvent& operator=(const ReadEvent&) = delete;
    ~ReadEvent() {
        if (handle != nullptr) ::CloseHandle(handle);
    }
};

OVERLAPPED At(std::uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<::DWORD>(offset);
    at.OffsetHigh = static_cast<::DWORD>(offset >> 32);
    return at;
}

bool WriteAt(HANDLE file, std::uint64_t offset, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        OVERLAPPED at = At(offset);
        ::DWORD put = 0;
        const auto piece = static_cast<::DWORD>(std::min<std::size_t>(size, kLargestPiece));
        if (!::WriteFile(file, bytes, piece, &put, &at)) return FailWithLastError();
        if (put == 0) {
            errno = EIO;
            return false;
        }
        bytes += put;
        size -= put;
        offset += put;
    }
    return true;
}

// The held file's identity is taken before a rename: Wine no longer tells the volume of a
// handle whose file another handle renamed.
bool IsTheSameFile(const BY_HANDLE_FILE_INFORMATION& held, HANDLE named) {
    BY_HANDLE_FILE_INFORMATION b{};
    return ::GetFileInformationByHandle(named, &b) && IsPlainFile(b) && b.nNumberOfLinks == 1 &&
           held.dwVolumeSerialNumber == b.dwVolumeSerialNumber && held.nFileIndexHigh == b.nFileIndexHigh &&
           held.nFileIndexLow == b.nFileIndexLow;
}

// The same file (volume and index) with a single name, not a reparse point.
bool IsTheSameFile(HANDLE held, HANDLE named) {
    BY_HANDLE_FILE_INFORMATION a{};
    return ::GetFileInformationByHandle(held, &a) && IsTheSameFile(a, named);
}

// Attributes only: no sharing conflict with the holder, whatever it shares.
HANDLE AttributesHandle(const std::string& systemPath) {
    return OpenByPath(systemPath, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
}

bool PathNamesHandle(const std::string& systemPath, HANDLE held) {
    HANDLE named = AttributesHandle(systemPath);
    if (named == INVALID_HANDLE_VALUE) return false;
    const bool same = IsTheSameFile(held, named);
    ::CloseHandle(named);
    return same;
}

bool PathNamesFile(const std::string& systemPath, const BY_HANDLE_FILE_INFORMATION& held) {
    HANDLE named = AttributesHandle(systemPath);
    if (named == INVALID_HANDLE_VALUE) return false;
    const bool same = IsTheSameFile(held, named);
    ::CloseHandle(named);
    return same;
}

// A second handle of the held file with delete access (a rename or a removal needs it),
// opened by its path and checked to be that very file; INVALID_HANDLE_VALUE otherwise.
HANDLE DeleteHandleOf(const std::string& systemPath, HANDLE held) {
    HANDLE named =
        OpenByPath(systemPath, DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (named != INVALID_HANDLE_VALUE && !IsTheSameFile(held, named)) {
        ::CloseHandle(named);
        return INVALID_HANDLE_VALUE;
    }
    return named;
}

bool MarkForDeletion(HANDLE file) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// The name the new file gets in place of the pattern's final "XXXXXX".
bool FillUniquePart(std::string& name) {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    constexpr std::size_t kLength = 6;
    if (name.size() < kLength || name.compare(name.size() - kLength, kLength, "XXXXXX") != 0) return false;
    unsigned char random[kLength];
    if (!hostcrypto::Random(random, sizeof random)) return false;
    for (std::size_t i = 0; i < kLength; ++i) name[name.size() - kLength + i] = alphabet[random[i] % 62];
    return true;
}

}  // namespace

int OpenFileUnshared(const std::string& systemPath) {
    return RegularDescriptor(OpenByPath(systemPath, GENERIC_READ, 0));
}

int OpenFileShared(const std::string& systemPath) {
    // Overlapped: reads of one archive by several threads run at once, where a handle for
    // synchronous I/O would take them one at a time.
    std::wstring wide;
    if (!LongPathOfSystemPath(systemPath, wide)) return -1;
    return RegularDescriptor(::CreateFileW(
        wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED,
        nullptr));
}

bool ReadExactlyAt(int descriptor, void* buffer, std::size_t size, std::uint64_t offset) {
    HANDLE file = HandleOf(descriptor);
    if (file == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return false;
    }
    // Each read names its own offset and has its own event, so threads sharing the handle
    // never meet, whether it was opened for overlapped I/O (the read is waited for) or not.
    const ReadEvent event;
    if (event.handle == nullptr) return FailWithLastError();
    auto* bytes = static_cast<char*>(buffer);
    while (size > 0) {
        OVERLAPPED at = At(offset);
        at.hEvent = event.handle;
        ::DWORD got = 0;
        const auto piece = static_cast<::DWORD>(std::min<std::size_t>(size, kLargestPiece));
        if (!::ReadFile(file, bytes, piece, &got, &at) &&
            (::GetLastError() != ERROR_IO_PENDING || !::GetOverlappedResult(file, &at, &got, TRUE))) {
            if (::GetLastError() != ERROR_HANDLE_EOF) return FailWithLastError();
            got = 0;
        }
        if (got == 0) {
            errno = EIO;
            return false;
        }
        bytes += got;
        size -= got;
        offset += got;
    }
    return true;
}

bool FactsOfOpenFile(int descriptor, OpenFileFacts& facts) {
    BY_HANDLE_FILE_INFORMATION info{};
    HANDLE file = HandleOf(descriptor);
    if (file == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(file, &info)) return false;
    facts.size = static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    const std::uint64_t written =
        static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32 | info.ftLastWriteTime.dwLowDateTime;
    facts.modified = (static_cast<std::int64_t>(written) - static_cast<std::int64_t>(kUnixEpochIn100ns)) / 10000000;
    facts.regular = ::GetFileType(file) == FILE_TYPE_DISK && IsPlainFile(info);
    return true;
}

void CloseDescriptor(int descriptor) {
    if (descriptor >= 0) _close(descriptor);
}

bool IsNoSpaceError(int error) { return error == ENOSPC; }

bool CreateNewFile(const std::string& pattern, const void* lead, std::size_t leadSize, NewFile& file) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = pattern;
        std::wstring wide;
        if (!FillUniquePart(name) || !LongPathOfSystemPath(name, wide)) {
            errno = EINVAL;
            return false;
        }
        // Readable by the check that reads it back; written by no one else. Deletion is
        // shared (the rename and the removal go through a second handle of this file): as
        // in a directory others may write on Linux, the identity checks tell a file put
        // in its place.
        HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            if (::GetLastError() == ERROR_FILE_EXISTS || ::GetLastError() == ERROR_ALREADY_EXISTS) continue;
            return FailWithLastError();
        }
        if (!WriteAt(handle, 0, lead, leadSize)) {
            const int error = errno;
            HANDLE removal = DeleteHandleOf(name, handle);
            if (removal != INVALID_HANDLE_VALUE) {
                MarkForDeletion(removal);
                ::CloseHandle(removal);
            }
            ::CloseHandle(handle);
            errno = error;
            return false;
        }
        file.descriptor = DescriptorOf(handle, _O_RDWR | _O_BINARY);
        if (file.descriptor < 0) return false;
        file.path = std::move(name);
        file.written = 0;
        return true;
    }
    errno = EEXIST;
    return false;
}

bool AppendToNewFile(NewFile& file, const void* data, std::size_t size) {
    if (!WriteAt(HandleOf(file.descriptor), file.written, data, size)) return false;
    file.written += size;
    return true;
}

bool WriteNewFileAt(NewFile& file, std::uint64_t offset, const void* data, std::size_t size) {
    return WriteAt(HandleOf(file.descriptor), offset, data, size);
}

bool TruncateNewFile(NewFile& file, std::uint64_t size) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    if (!::SetFileInformationByHandle(HandleOf(file.descriptor), FileEndOfFileInfo, &end, sizeof end))
        return FailWithLastError();
    file.written = size;
    return true;
}

void StartNewFileWriteback(NewFile&) {}

bool SyncNewFile(NewFile& file) { return ::FlushFileBuffers(HandleOf(file.descriptor)) != 0 || FailWithLastError(); }

bool NewFileStillNamed(const NewFile& file) {
    return file.descriptor >= 0 && PathNamesHandle(file.path, HandleOf(file.descriptor));
}

NewFileMove MoveNewFileOver(NewFile& file, const std::string& destination) {
    HANDLE held = HandleOf(file.descriptor);
    BY_HANDLE_FILE_INFORMATION identity{};
    HANDLE renamed =
        ::GetFileInformationByHandle(held, &identity) ? DeleteHandleOf(file.path, held) : INVALID_HANDLE_VALUE;
    if (renamed == INVALID_HANDLE_VALUE) {
        errno = EEXIST;
        return NewFileMove::displaced;
    }
    // Renamed through a handle of the file this run wrote, whatever its name came to
    // name. The name is the system's own form of the full path (\??\ for \\?\).
    std::wstring target;
    if (!LongPathOfSystemPath(destination, target) || target.compare(0, 4, L"\\\\?\\") != 0) {
        ::CloseHandle(renamed);
        errno = EINVAL;
        return NewFileMove::failed;
    }
    target[1] = L'?';
    const std::size_t bytes = sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t);
    std::vector<unsigned char> buffer(bytes, 0);
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<::DWORD>(target.size() * sizeof(wchar_t));
    std::memcpy(rename->FileName, target.data(), target.size() * sizeof(wchar_t));
    const bool moved = ::SetFileInformationByHandle(renamed, FileRenameInfo, rename, static_cast<::DWORD>(bytes)) != 0;
    const ::DWORD error = ::GetLastError();
    ::CloseHandle(renamed);
    if (!moved) {
        errno = ErrnoOf(error);
        return NewFileMove::failed;
    }
    file.path = destination;
    ::FlushFileBuffers(held);  // the rename written through, as Linux syncs the directory
    if (!PathNamesFile(destination, identity)) {
        errno = EEXIST;
        return NewFileMove::displaced;
    }
    return NewFileMove::moved;
}

void CloseNewFile(NewFile& file, bool remove) {
    if (file.descriptor >= 0) {
        HANDLE removal = remove ? DeleteHandleOf(file.path, HandleOf(file.descriptor)) : INVALID_HANDLE_VALUE;
        if (removal != INVALID_HANDLE_VALUE) {
            MarkForDeletion(removal);
            ::CloseHandle(removal);  // removed once its last handle closes, below
        }
        _close(file.descriptor);
    }
    file.descriptor = -1;
}

int RemoveStaleFiles(const std::string& directory, const std::function<bool(const std::string& name)>& isStaleName,
                     const std::function<bool(int descriptor)>& contentIsStale) {
    std::wstring wide;
    if (!LongPathOfSystemPath(directory, wide)) return 0;
    while (wide.size() > 4 && wide.back() == L'\\') wide.pop_back();
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    HANDLE find =
        ::FindFirstFileExW((wide + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return 0;
    do {
        const std::string name = Utf8FromWide(found.cFileName);
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
            isStaleName(name))
            names.push_back(name);
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
    int removed = 0;
    for (const std::string& name : names) {
        // Shared with no one: a live run holding the file makes this open fail.
        HANDLE handle = OpenByPath(directory + "\\" + name, GENERIC_READ | DELETE, 0);
        if (handle == INVALID_HANDLE_VALUE) continue;
        BY_HANDLE_FILE_INFORMATION info{};
        if (!InformationOf(handle, info) || !IsPlainFile(info) || info.nNumberOfLinks != 1) {
            ::CloseHandle(handle);
            continue;
        }
        const int descriptor = DescriptorOf(handle, _O_RDONLY | _O_BINARY);
        if (descriptor < 0) continue;
        if (contentIsStale(descriptor) && MarkForDeletion(handle)) ++removed;
        _close(descriptor);
    }
    return removed;
}

}  // namespace win32api
