// The settings files' atomic rewrite on Windows: a temporary file beside the file,
// flushed, then moved over it with MOVEFILE_WRITE_THROUGH; the shared list's lock is
// LockFileEx on "<path>.lck".
#include "platform/windows/Layer.h"

#include "platform/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace win32api {

namespace {

// errno for the last error, as the POSIX implementation leaves it.
void KeepErrno(::DWORD error) {
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: errno = ENOSPC; break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: errno = ENOENT; break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: errno = EACCES; break;
    default: errno = EIO;
    }
}

// Has to follow the failed call directly, since another system call may replace the last error.
bool Failed() {
    KeepErrno(::GetLastError());
    return false;
}

struct SplitPath {
    std::wstring directory;        // without its last separator
    std::wstring temporaryPrefix;  // ".<name>.tmp-", followed by six characters
};

// For a full path ending in "\cfg\a.ini" the directory ends in "\cfg" and the prefix is
// ".a.ini.tmp-". The temporary file thus lands in the target's own directory, and the final move
// stays a rename within it.
bool Split(const std::string& path, std::wstring& full, SplitPath& split) {
    if (!LongPathOfSystemPath(path, full)) {
        errno = ENOENT;
        return false;
    }
    const std::size_t separator = full.find_last_of(L'\\');
    split.directory = full.substr(0, separator);
    split.temporaryPrefix = L"." + full.substr(separator + 1) + L".tmp-";
    return true;
}

// Closes its handle once: Close() leaves INVALID_HANDLE_VALUE behind, which the destructor skips.
// Calling Close() early lets the caller see its result and release the file before moving it.
class OwnedHandle {
public:
    explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
    ~OwnedHandle() {
        if (IsValid()) ::CloseHandle(handle_);
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    bool IsValid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return handle_; }
    bool Close() {
        const bool closed = ::CloseHandle(handle_) != 0;
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE handle_;
};

// Writes pieces of at most 1 MiB and goes on from what was really written. A write that succeeds
// with zero bytes counts as a failure, or the loop would never end.
bool WriteAll(HANDLE file, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ::DWORD part = static_cast<::DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
        ::DWORD put = 0;
        if (!::WriteFile(file, bytes.data() + done, part, &put, nullptr) || put == 0) return false;
        done += put;
    }
    return true;
}

// A new temporary file of a name nobody has; its path in temporary.
HANDLE CreateTemporary(const SplitPath& split, std::wstring& temporary) {
    static const wchar_t kLetters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::wstring suffix;
        unsigned value =
            ::GetTickCount() * 2654435761u + ::GetCurrentThreadId() * 40503u + static_cast<unsigned>(attempt) * 9973u;
        // Six base-36 digits, the lowest first: a value of 37 gives "bbaaaa". The attempt number
        // changes the value, so a taken name is not tried again at once.
        for (int i = 0; i < 6; ++i, value /= 36) suffix += kLetters[value % 36];
        temporary = split.directory + L'\\' + split.temporaryPrefix + suffix;
        // CREATE_NEW never opens a file that is already there, and share mode 0 keeps others from
        // opening or deleting this one while it is written.
        HANDLE file =
            ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        // Only a taken name is worth another try; any other error goes back at once, with the last
        // error still set for the caller.
        if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) return file;
    }
    return INVALID_HANDLE_VALUE;
}

// The temporary files of path left by killed writers. Only called under the file's
// lock; one a live writer still holds cannot be deleted anyway.
void RemoveStaleTemporaries(const SplitPath& split) {
    WIN32_FIND_DATAW found{};
    HANDLE find = ::FindFirstFileExW((split.directory + L'\\' + split.temporaryPrefix + L"*").c_str(), FindExInfoBasic,
                                     &found, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = found.cFileName;
        // The pattern also matches longer names, so the length must fit exactly: for "a" the
        // prefix ".a.tmp-" has 7 characters and a temporary name 13.
        if (name.size() == split.temporaryPrefix.size() + 6 && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            ::DeleteFileW((split.directory + L'\\' + name).c_str());
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
}

// A missing file is a success with nothing appended, so a first update starts from empty text.
// Every other failure to open gives false with errno set.
bool ReadAll(const std::wstring& path, std::string& text) {
    OwnedHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.IsValid()) {
        const ::DWORD error = ::GetLastError();
        KeepErrno(error);
        return error == ERROR_FILE_NOT_FOUND;
    }
    char buffer[1 << 14];
    for (;;) {
        ::DWORD got = 0;
        if (!::ReadFile(file.Get(), buffer, sizeof buffer, &got, nullptr)) return Failed();
        if (got == 0) return true;
        text.append(buffer, got);
    }
}

}  // namespace

}  // namespace win32api

// The new bytes are flushed to disk before the move gives them the real name, so a failure up to
// then leaves the old file as it was.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, int) {
    using namespace win32api;
    std::wstring full, temporary;
    SplitPath split;
    if (!Split(path, full, split)) return false;
    OwnedHandle file(CreateTemporary(split, temporary));
    if (!file.IsValid()) return Failed();
    bool ok = WriteAll(file.Get(), bytes) && ::FlushFileBuffers(file.Get());
    ::DWORD error = ::GetLastError();
    // The handle shares nothing, so it must be closed before the file can be moved. The write's
    // error was taken before this, as closing may change it.
    if (!file.Close() && ok) {
        ok = false;
        error = ::GetLastError();
    }
    if (ok && !::MoveFileExW(temporary.c_str(), full.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ok = false;
        error = ::GetLastError();
    }
    // The deletion can set its own last error, so errno comes from the one saved above.
    if (!ok) {
        ::DeleteFileW(temporary.c_str());
        KeepErrno(error);
    }
    return ok;
}

// Reading, changing and writing happen under one exclusive lock, so callers of this function don't
// lose each other's changes. The change function runs while the lock is held.
bool UpdateFileLocked(const std::string& path, const std::function<std::string(const std::string&)>& change) {
    using namespace win32api;
    std::wstring full;
    SplitPath split;
    if (!Split(path, full, split)) return false;
    // The lock sits on a file of its own because the move replaces the real one, and a lock on
    // that would stay with the old file.
    OwnedHandle lock(::CreateFileW((full + L".lck").c_str(), GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!lock.IsValid()) return Failed();
    OVERLAPPED whole{};
    // Waits until the lock is free, as no flag asks it to fail at once.
    if (!::LockFileEx(lock.Get(), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) return Failed();
    RemoveStaleTemporaries(split);
    std::string text;
    bool ok = ReadAll(full, text);
    if (ok) {
        const std::string changed = change(text);
        // Text that becomes empty removes the file, and one already gone counts as done. Unchanged
        // text, empty included, writes nothing.
        if (changed.empty() && !text.empty())
            ok = ::DeleteFileW(full.c_str()) || ::GetLastError() == ERROR_FILE_NOT_FOUND || Failed();
        else if (changed != text)
            ok = WriteFileAtomically(path, changed);
    }
    // Kept across the unlock so that the caller sees the error of the update itself.
    const int error = errno;
    ::UnlockFileEx(lock.Get(), 0, MAXDWORD, MAXDWORD, &whole);
    errno = error;
    return ok;
}
