// The host libraries' own small file work on Windows: lock files are LockFileEx on a
// handle held as a C runtime descriptor.
#include "platform/windows/Layer.h"

#include "platform/Crypto.h"
#include "platform/HostFiles.h"
#include "runtime/Charset.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

namespace win32api {

namespace {

// Does file, lock and directory work on UTF-8 system paths, each turned into a wide path by
// LongPathOfSystemPath before the system sees it; a path that cannot be turned ends the operation.
// Descriptors from OpenLockFile go to LockWholeFile and end in CloseLockFile, which closes the
// handle beneath as well. Directory walks finish listing a directory before they act on its
// entries, and do not descend into reparse points. The facts of an entry come from one helper,
// whether the caller has a name or an open descriptor.
HANDLE OpenExisting(const std::string& path, ::DWORD access, ::DWORD flags = FILE_ATTRIBUTE_NORMAL) {
    std::wstring wide;
    if (!LongPathOfSystemPath(path, wide)) return INVALID_HANDLE_VALUE;
    return ::CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, flags, nullptr);
}

// FILE_TYPE_DISK is also the type of a directory's handle, so the attributes must rule directories
// out. A handle whose information cannot be read counts as not regular.
bool IsRegular(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileType(file) == FILE_TYPE_DISK && ::GetFileInformationByHandle(file, &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Everything in a directory, never through a reparse point (one is removed itself); a
// read-only file goes too, as it does on Linux.
bool RemoveContents(const std::wstring& directory) {
    struct Entry {
        std::wstring name;
        ::DWORD attributes;
    };
    // The whole listing is taken and the search closed before anything is deleted: deletions then
    // cannot disturb the search, and no search handle keeps the directory in use when it is
    // removed in its turn.
    std::vector<Entry> entries;
    WIN32_FIND_DATAW found{};
    HANDLE find =
        ::FindFirstFileExW((directory + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    // "Not found" here means that nothing matched, as in an empty drive root without "." entries:
    // there is nothing to remove, which is success.
    if (find == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") entries.push_back({name, found.dwFileAttributes});
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
    bool ok = true;
    for (const Entry& entry : entries) {
        const std::wstring path = directory + L'\\' + entry.name;
        const bool directoryEntry = (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const bool link = (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        // A directory whose contents could not all go is skipped, as its own removal would fail;
        // its siblings are still removed and the final answer is false. A link to a directory is
        // not entered: RemoveDirectoryW below takes the link alone.
        if (directoryEntry && !link && !RemoveContents(path)) {
            ok = false;
            continue;
        }
        // Windows refuses to delete a read-only entry, so the bit goes first. The directory bit is
        // masked out because it is not one that SetFileAttributesW can set.
        if (entry.attributes & FILE_ATTRIBUTE_READONLY)
            ::SetFileAttributesW(path.c_str(),
                                 (entry.attributes & ~FILE_ATTRIBUTE_READONLY) & ~FILE_ATTRIBUTE_DIRECTORY);
        const bool removed = directoryEntry ? ::RemoveDirectoryW(path.c_str()) : ::DeleteFileW(path.c_str());
        // An entry that vanished since the listing counts as removed.
        if (!removed && ::GetLastError() != ERROR_FILE_NOT_FOUND) ok = false;
    }
    return ok;
}

}  // namespace

// Turns a Windows-1252 path into the UTF-8 form that the functions below take. A null or empty
// path gives false and leaves systemPath as it was.
bool SystemPath(const char* windowsPath, std::string& systemPath) {
    if (windowsPath == nullptr || *windowsPath == '\0') return false;
    systemPath = Cp1252ToUtf8(windowsPath);
    return true;
}

namespace {

// Reads a regular file of at most mostBytes; on failure bytes is empty, never a partial content.
// With itself set a link is refused, otherwise it is followed to its target.
bool ReadWholeRegularFile(const std::string& systemPath, bool itself, std::size_t mostBytes, std::string& bytes) {
    bytes.clear();
    HANDLE file = OpenExisting(systemPath, GENERIC_READ, itself ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    BY_HANDLE_FILE_INFORMATION info{};
    // Under Wine an open through a Linux link reaches its target: the name says what it is.
    std::wstring wide;
    // Doubt counts as a link: failed information or a failed path conversion refuses the file. So
    // does a failed attribute query, since INVALID_FILE_ATTRIBUTES has every bit set, the reparse
    // bit included.
    const bool link =
        itself && (!::GetFileInformationByHandle(file, &info) ||
                   (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || !LongPathOfSystemPath(systemPath, wide) ||
                   (::GetFileAttributesW(wide.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT));
    // The size is checked before reading, so a file already too large is refused without loading
    // any of it.
    bool ok = !link && IsRegular(file) && ::GetFileSizeEx(file, &size) &&
              static_cast<std::uint64_t>(size.QuadPart) <= mostBytes;
    char buffer[8192];
    while (ok) {
        ::DWORD got = 0;
        ok = ::ReadFile(file, buffer, sizeof buffer, &got, nullptr) != 0;
        if (!ok || got == 0) break;
        // The limit is checked again because writers are allowed and the file may grow. With a
        // limit of 10000, a first read of 8192 passes, and a second of 4096 makes 12288 and fails.
        // A read of 0 bytes is the end of the file and leaves ok true.
        ok = bytes.size() + got <= mostBytes;
        if (ok) bytes.append(buffer, got);
    }
    ::CloseHandle(file);
    if (!ok) bytes.clear();
    return ok;
}

}  // namespace

bool ReadRegularFile(const std::string& systemPath, std::size_t mostBytes, std::string& bytes) {
    return ReadWholeRegularFile(systemPath, false, mostBytes, bytes);
}

bool ReadRegularFileItself(const std::string& systemPath, std::size_t mostBytes, std::string& bytes) {
    return ReadWholeRegularFile(systemPath, true, mostBytes, bytes);
}

FileKind KindOfFile(const std::string& systemPath) {
    std::wstring wide;
    if (!LongPathOfSystemPath(systemPath, wide)) return FileKind::missing;
    const ::DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return FileKind::missing;
    // Directories are settled from the attributes, because OpenExisting passes no
    // FILE_FLAG_BACKUP_SEMANTICS here and could not open one.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FileKind::directory;
    HANDLE file = OpenExisting(systemPath, FILE_READ_ATTRIBUTES);
    if (file == INVALID_HANDLE_VALUE) return FileKind::regular;  // there, but held: a file all the same
    const bool regular = IsRegular(file);
    ::CloseHandle(file);
    return regular ? FileKind::regular : FileKind::other;
}

bool KeepOwnerOnly(const std::string& systemPath) { return KindOfFile(systemPath) == FileKind::regular; }

int OpenLockFile(const std::string& systemPath, bool create) {
    std::wstring wide;
    if (!LongPathOfSystemPath(systemPath, wide)) return -1;
    // Sharing everything lets other processes open the same file, so that they compete at
    // LockWholeFile rather than fail here. OPEN_ALWAYS makes a missing file and keeps the content
    // of an existing one; without create, a missing file gives -1.
    HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_READ | (create ? GENERIC_WRITE : 0),
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -1;
    // On success the descriptor owns the handle, and _close closes both. On failure ownership has
    // not passed, so the handle is closed directly.
    const int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(file), create ? _O_RDWR : _O_RDONLY);
    if (descriptor < 0) ::CloseHandle(file);
    return descriptor;
}

bool LockWholeFile(int descriptor, bool exclusive, bool wait) {
    HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    if (file == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return false;
    }
    // The zeroed OVERLAPPED starts the range at offset 0 and the two MAXDWORD make its length
    // 2^64-1. The range may pass the end of the file, so an empty lock file can be locked too.
    OVERLAPPED whole{};
    const ::DWORD flags = (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0) | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    if (::LockFileEx(file, flags, 0, MAXDWORD, MAXDWORD, &whole)) return true;
    // A lock held elsewhere is told apart from other failures: EWOULDBLOCK means busy and worth
    // trying later, EIO means the lock call itself failed.
    errno = ::GetLastError() == ERROR_LOCK_VIOLATION ? EWOULDBLOCK : EIO;
    return false;
}

void CloseLockFile(int descriptor) {
    if (descriptor < 0) return;
    HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    if (file != INVALID_HANDLE_VALUE) {
        // The unlock must name the same range as the lock. It is done before closing because
        // Windows does not promise when a lock left to the close is released. Its result is
        // ignored, so a descriptor that never obtained the lock is closed just the same.
        OVERLAPPED whole{};
        ::UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
    }
    _close(descriptor);
}

bool DeleteTree(std::string systemPath, bool removeDirectory) {
    std::wstring wide;
    if (!LongPathOfSystemPath(systemPath, wide)) return false;
    while (wide.size() > 4 && wide.back() == L'\\') wide.pop_back();
    const ::DWORD attributes = ::GetFileAttributesW(wide.c_str());
    // A path that is already missing is success, so a repeated deletion also answers true.
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return ::GetLastError() == ERROR_FILE_NOT_FOUND || ::GetLastError() == ERROR_PATH_NOT_FOUND;
    // The link's target is left alone. RemoveDirectoryW takes a link to a directory and, when that
    // fails, DeleteFileW takes a link to a file. Without removeDirectory there is nothing
    // permitted to do, hence false.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)  // only the link itself can go
        return removeDirectory && (::RemoveDirectoryW(wide.c_str()) || ::DeleteFileW(wide.c_str()));
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || !RemoveContents(wide)) return false;
    return !removeDirectory || ::RemoveDirectoryW(wide.c_str());
}

bool MakeOwnDirectory(const std::string& systemPath) {
    std::wstring wide;
    if (!LongPathOfSystemPath(systemPath, wide)) return false;
    // An existing name is accepted at this point because the attributes then decide: a plain file
    // or a link under that name gives false, a real directory gives true.
    if (!::CreateDirectoryW(wide.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) return false;
    const ::DWORD attributes = ::GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// Replaces the final XXXXXX of pattern with random letters and digits and makes that directory.
// The pattern is changed on success alone; one that does not end in XXXXXX is refused.
bool MakeUniqueDirectory(std::string& pattern) {
    if (pattern.size() < 6 || pattern.compare(pattern.size() - 6, 6, "XXXXXX") != 0) return false;
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    const std::string stem = pattern.substr(0, pattern.size() - 6);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6] = {};
        std::string candidate = stem;
        if (!hostcrypto::Random(random, sizeof random)) return false;
        // The remainder picks one of the 36 characters: a byte of 37 gives index 1, 'b'.
        for (unsigned char byte : random) candidate += kLetters[byte % 36];
        std::wstring wide;
        if (!LongPathOfSystemPath(candidate, wide)) return false;
        // Creating is itself the test for a free name: CreateDirectoryW fails on an existing one,
        // so two processes cannot both obtain the same directory. A separate check beforehand
        // would leave a gap between them.
        if (::CreateDirectoryW(wide.c_str(), nullptr)) {
            pattern = candidate;
            return true;
        }
        // Only a taken name is worth another draw, up to 100 in all; other errors, such as a
        // missing parent, would come back each time.
        if (::GetLastError() != ERROR_ALREADY_EXISTS) return false;
    }
    return false;
}

std::vector<std::string> DirectoryNames(const std::string& systemPath) {
    std::vector<std::string> names;
    std::wstring wide;
    if (!LongPathOfSystemPath(systemPath, wide)) return names;
    WIN32_FIND_DATAW found{};
    HANDLE find =
        ::FindFirstFileExW((wide + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    // A directory that cannot be listed gives the same empty result as one without entries;
    // ReadDirectoryEntries is the function that tells them apart.
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = Utf8FromWide(found.cFileName);
        if (!name.empty() && name != "." && name != "..") names.push_back(name);
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
    return names;
}

long CurrentProcessNumber() { return static_cast<long>(::GetCurrentProcessId()); }

bool ProcessHasEnded(long process) {
    HANDLE handle = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<::DWORD>(process));
    // Other failures, such as denied access, show that a process may well be there, so they answer
    // false.
    if (handle == nullptr) return ::GetLastError() == ERROR_INVALID_PARAMETER;  // no such process
    // A process handle becomes signalled when the process ends. Opening it is not proof of life,
    // since the system keeps an ended process while another handle to it is open; the zero timeout
    // only asks and does not wait.
    const bool ended = ::WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
    ::CloseHandle(handle);
    return ended;
}

// Fills bytes with exactly the first size bytes of a regular file that is not a link. A longer
// file is accepted, a shorter one fails, and after a failure the buffer may be partly written.
bool ReadPrivateFile(const std::string& systemPath, unsigned char* bytes, std::size_t size) {
    std::wstring wide;
    if (!LongPathOfSystemPath(systemPath, wide)) return false;
    // Sharing reads alone refuses the open while someone is writing, and keeps new writers out
    // until the handle closes.
    HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    bool ok = IsRegular(file) && ::GetFileInformationByHandle(file, &info) &&
              (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    std::size_t got = 0;
    while (ok && got < size) {
        ::DWORD n = 0;
        // A successful read of 0 bytes is the end of the file before size was reached, so it must
        // count as failure; otherwise the loop would not end.
        ok = ::ReadFile(file, bytes + got, static_cast<::DWORD>(size - got), &n, nullptr) && n > 0;
        got += n;
    }
    ::CloseHandle(file);
    return ok;
}

PrivateFileMade CreatePrivateFile(const std::string& systemPath, const unsigned char* bytes, std::size_t size) {
    std::wstring wide;
    if (!LongPathOfSystemPath(systemPath, wide)) return PrivateFileMade::failed;
    // CREATE_NEW lets one creator win when several try the same name, the others being told
    // existed. Share mode 0 keeps readers away until the content is complete.
    HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_FILE_EXISTS ? PrivateFileMade::existed : PrivateFileMade::failed;
    ::DWORD put = 0;
    bool ok =
        ::WriteFile(file, bytes, static_cast<::DWORD>(size), &put, nullptr) && put == size && ::FlushFileBuffers(file);
    // CloseHandle stands first so that it runs even when the write failed; with the operands
    // swapped, the handle would leak.
    ok = ::CloseHandle(file) && ok;
    // A half-written file must not stay, or the next attempt would report it as existed. It can go
    // only after the close, because the handle shared no deletion.
    if (!ok) ::DeleteFileW(wide.c_str());
    return ok ? PrivateFileMade::made : PrivateFileMade::failed;
}

// Windows writes no core file of a process by itself: nothing to turn off.
void KeepMemoryOutOfDumps() {}

bool MakeDirectory(const std::string& systemPath, bool) {
    std::wstring wide;
    if (!LongPathOfSystemPath(systemPath, wide)) return false;
    ::CreateDirectoryW(wide.c_str(), nullptr);
    // The creation's own result is ignored: what counts is that a directory is there afterwards,
    // whether new or old. Unlike MakeOwnDirectory, this accepts a link to a directory.
    const ::DWORD attributes = ::GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int MakeDirectoryPath(const std::string& systemPath) {
    std::wstring wide;
    if (!LongPathOfSystemPath(systemPath, wide)) return ENOENT;
    // Each directory from the first below the drive or share (after \\?\C:\ or \\?\UNC\server\share\).
    std::size_t start = wide.compare(0, 8, L"\\\\?\\UNC\\") == 0 ? wide.find(L'\\', wide.find(L'\\', 8) + 1) : 6;
    // start is the separator before the next name to make. For \\?\C:\a\b it is 6, so the first
    // part is \\?\C:\a; then it is 8, no further separator is found, and the whole path is the
    // last part.
    while (start != std::wstring::npos && start < wide.size()) {
        const std::size_t end = wide.find(L'\\', start + 1);
        const std::wstring part = wide.substr(0, end);
        if (!::CreateDirectoryW(part.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
            const ::DWORD error = ::GetLastError();
            if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) return ENOSPC;
            // Access denied above the last name is passed over, because the directory may exist
            // although creating there is refused. If it does not exist, the next level fails with
            // another error and ends the loop.
            if (error != ERROR_ACCESS_DENIED || end == std::wstring::npos) return EACCES;  // a drive's root refuses
        }
        start = end;
    }
    // A file under the last name also reports "already exists" above, so the attributes must
    // confirm a directory; otherwise the answer is ENOTDIR.
    const ::DWORD attributes = ::GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : ENOTDIR;
}

bool KeepDescriptorOwnerOnly(int) { return true; }

bool SetModifiedTime(int descriptor, std::int64_t seconds) {
    constexpr std::int64_t kUnixEpoch = 116444736000000000;  // 1970 in 100 ns steps since 1601
    // One second after 1970 becomes 10000000 + 116444736000000000 = 116444736010000000 steps,
    // which FILETIME takes as low and high halves. The two null arguments below leave the creation
    // and access times as they are.
    const std::int64_t ticks = seconds * 10000000 + kUnixEpoch;
    ::FILETIME time{static_cast<::DWORD>(ticks), static_cast<::DWORD>(ticks >> 32)};
    return ::SetFileTime(reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)), nullptr, nullptr, &time) != 0;
}

bool FreeSpaceOf(const std::string& systemPath, std::uint64_t& freeBytes, std::uint64_t& blockBytes) {
    std::wstring wide;
    if (!LongPathOfSystemPath(systemPath, wide)) return false;
    ULARGE_INTEGER available{}, total{}, free{};
    // The query needs an existing directory, so a path not made yet is shortened to its nearest
    // existing parent: \\?\C:\data\new becomes \\?\C:\data. It gives up when the next cut would
    // reach the separator after the drive, at index 6.
    while (!::GetDiskFreeSpaceExW(wide.c_str(), &available, &total, &free)) {
        const std::size_t slash = wide.rfind(L'\\');
        if (slash == std::wstring::npos || slash <= 6) return false;
        wide.resize(slash);
    }
    // available is what this user may still write, which a quota can make smaller than the
    // volume's free space.
    freeBytes = available.QuadPart;
    blockBytes = 4096;
    ::DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
    const std::wstring root = wide.substr(0, 7);  // \\?\C:\ (a share keeps the usual unit)
    // The unit is the cluster: 8 sectors of 512 bytes give 4096. When the query fails or the path
    // is a share, the 4096 set above stays.
    if (wide.compare(0, 8, L"\\\\?\\UNC\\") != 0 &&
        ::GetDiskFreeSpaceW(root.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters))
        blockBytes = std::uint64_t{sectorsPerCluster} * bytesPerSector;
    if (blockBytes == 0) blockBytes = 4096;
    return true;
}

bool ReadableBesideOthers(int descriptor) {
    HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    if (file == INVALID_HANDLE_VALUE) return false;
    // The reopen shares reading alone, so it fails while an open handle to the file has write or
    // delete access, the given descriptor's own included. The new handle is only a probe, and the
    // descriptor stays as it was.
    HANDLE reader = ::ReOpenFile(file, GENERIC_READ, FILE_SHARE_READ, 0);
    if (reader == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(reader);
    return true;
}

std::string CurrentUserName() {
    wchar_t name[256 + 1] = {};
    ::DWORD size = 256 + 1;
    std::string text = ::GetUserNameW(name, &size) ? Utf8FromWide(name) : std::string();
    for (const char c : text)
        if (c == '\\' || c == '/' || c == ':')
            text.clear();  // no name a file can have: the session's number stands for it
    // Also reached when the system gives no name. In session 1 the result is "session1", so the
    // caller gets a text usable as a file name in each case.
    if (text.empty() || text == "." || text == "..")
        text = "session" + std::to_string(::WTSGetActiveConsoleSessionId());
    return text;
}

namespace {

// The entries of a directory, without "." and ".."; false when it cannot be read (a
// missing one: missing set).
bool Entries(const std::wstring& directory, std::vector<WIN32_FIND_DATAW>& entries, bool& missing) {
    missing = false;
    WIN32_FIND_DATAW found{};
    HANDLE find =
        ::FindFirstFileExW((directory + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) {
        const ::DWORD error = ::GetLastError();
        // "File not found" can mean an absent directory or an existing one with no match at all,
        // so the attributes decide. ReadDirectoryEntries still reads the last error after this
        // returns: a call added here must not change it.
        missing = error == ERROR_PATH_NOT_FOUND ||
                  (error == ERROR_FILE_NOT_FOUND && ::GetFileAttributesW(directory.c_str()) == INVALID_FILE_ATTRIBUTES);
        return false;
    }
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") entries.push_back(found);
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
    return true;
}

}  // namespace

bool DirectoryHoldsNothing(const std::string& systemPath) {
    std::wstring wide;
    if (!LongPathOfSystemPath(systemPath, wide)) return false;
    const ::DWORD attributes = ::GetFileAttributesW(wide.c_str());
    // A directory that does not exist holds nothing, hence true. Below, a plain file or a
    // directory that cannot be listed gives false.
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return ::GetLastError() == ERROR_FILE_NOT_FOUND || ::GetLastError() == ERROR_PATH_NOT_FOUND;
    std::vector<WIN32_FIND_DATAW> entries;
    bool missing = false;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) && Entries(wide, entries, missing) && entries.empty();
}

// Walks the tree level by level rather than by recursion, so a deep tree costs no stack. A missing
// root passes, as it holds no files; a root that is a file or a link does not.
bool TreeHoldsOnlyDirectories(const std::string& systemPath, std::size_t mostDepth) {
    std::wstring root;
    if (!LongPathOfSystemPath(systemPath, root)) return false;
    const ::DWORD attributes = ::GetFileAttributesW(root.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return ::GetLastError() == ERROR_FILE_NOT_FOUND || ::GetLastError() == ERROR_PATH_NOT_FOUND;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
    std::vector<std::wstring> level{root}, next;
    for (std::size_t depth = 0; !level.empty(); ++depth) {
        // The root counts as a level: with mostDepth 1 it must be empty, since a subdirectory
        // would start a second level and give false.
        if (depth >= mostDepth) return false;
        for (const std::wstring& directory : level) {
            std::vector<WIN32_FIND_DATAW> entries;
            bool missing = false;
            // A directory that cannot be listed may hold files, so doubt gives false.
            if (!Entries(directory, entries, missing)) return false;
            for (const WIN32_FIND_DATAW& entry : entries) {
                // A reparse point is no empty directory: what it leads to is not ours to judge.
                if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
                    (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                    return false;
                next.push_back(directory + L'\\' + entry.cFileName);
            }
        }
        level.swap(next);
        next.clear();
    }
    return true;
}

// Windows bounds handles by memory alone.
int MostOpenFiles() { return 1 << 24; }

// Appends to entries without clearing it, so a caller reusing a vector must empty it first.
bool ReadDirectoryEntries(const std::string& systemPath, std::vector<DirectoryEntry>& entries) {
    std::wstring wide;
    if (!LongPathOfSystemPath(systemPath, wide)) return false;
    std::vector<WIN32_FIND_DATAW> found;
    bool missing = false;
    if (!Entries(wide, found, missing))
        return ::GetLastError() == ERROR_FILE_NOT_FOUND && !missing;  // an empty drive root has not even "."
    for (const WIN32_FIND_DATAW& item : found) {
        DirectoryEntry entry;
        entry.name = Utf8FromWide(item.cFileName);
        const bool directory = (item.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (item.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            entry.type = EntryType::link;
            entry.linkToDirectory = directory;
            // Opened without FILE_FLAG_OPEN_REPARSE_POINT, the link is followed to its target.
            // Access 0 asks for no right to the content, and the backup flag is needed for a
            // target that is a directory. A failed open is recorded as a missing target, whatever
            // its cause.
            HANDLE target = ::CreateFileW((wide + L'\\' + item.cFileName).c_str(), 0,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
            entry.linkTargetMissing = target == INVALID_HANDLE_VALUE;
            if (target != INVALID_HANDLE_VALUE) ::CloseHandle(target);
        } else {
            entry.type = directory                                         ? EntryType::directory
                         : (item.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) ? EntryType::special
                                                                           : EntryType::regular;
        }
        entries.push_back(std::move(entry));
    }
    return true;
}

bool ReadFileAt(int descriptor, std::uint64_t offset, void* buffer, std::size_t size) {
    HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    if (file == INVALID_HANDLE_VALUE) return false;
    auto* p = static_cast<char*>(buffer);
    while (size > 0) {
        // Each read names its own offset, so threads sharing the handle never meet.
        OVERLAPPED at{};
        // The 64-bit offset travels in two halves: 5 GiB is 0x140000000, so OffsetHigh is 1 and
        // Offset 0x40000000.
        at.Offset = static_cast<::DWORD>(offset);
        at.OffsetHigh = static_cast<::DWORD>(offset >> 32);
        ::DWORD got = 0;
        // ReadFile counts in 32 bits, so a large request goes in parts of at most 1 GiB; 3 GiB
        // takes at least three reads.
        const ::DWORD part = static_cast<::DWORD>(std::min<std::size_t>(size, 1u << 30));
        // The end of the file before size bytes is a failure, and the buffer may then be partly
        // filled. A size of 0 reads nothing and succeeds.
        if (!::ReadFile(file, p, part, &got, &at) || got == 0) return false;
        p += got;
        size -= got;
        offset += got;
    }
    return true;
}

namespace {

bool FactsOfHandle(HANDLE file, EntryFacts& facts) {
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO times{};
    // The invalid handle is tested here so that callers can pass the result of _get_osfhandle
    // straight on. On failure facts is left untouched.
    if (file == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(file, &info) ||
        !::GetFileInformationByHandleEx(file, FileBasicInfo, &times, sizeof times))
        return false;
    facts = EntryFacts{};
    // The order matters: a link to a directory carries both bits and must come out as other, so
    // the reparse bit is tested first.
    facts.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? FileKind::other
                 : (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)   ? FileKind::directory
                 : ::GetFileType(file) == FILE_TYPE_DISK                ? FileKind::regular
                                                                        : FileKind::other;
    constexpr std::int64_t kUnixEpoch = 116444736000000000;  // 1970 in 100 ns steps since 1601
    facts.modified = (times.LastWriteTime.QuadPart - kUnixEpoch) / 10000000;
    facts.identity.device = info.dwVolumeSerialNumber;
    // The file index is joined from two 32-bit halves: high 1 and low 2 give 4294967298. The cast
    // comes before the shift, which would otherwise overflow 32 bits.
    facts.identity.index = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    facts.identity.size = static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    facts.identity.modifiedNs = times.LastWriteTime.QuadPart * 100;
    facts.identity.changedNs = times.ChangeTime.QuadPart * 100;
    return true;
}

// A file's identity only: what else a name is has none.
bool RegularOnly(bool known, EntryFacts& facts) {
    if (known && facts.kind != FileKind::regular) facts.identity = FileIdentity{};
    return known;
}

}  // namespace

// Gives the identity whatever the kind of the open file; FactsOfOpenEntry, by contrast, blanks it
// for anything but a regular file. identity changes on success alone.
bool IdentityOfOpenFile(int descriptor, FileIdentity& identity) {
    EntryFacts facts;
    if (!FactsOfHandle(reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)), facts)) return false;
    identity = facts.identity;
    return true;
}

bool FactsOfEntry(const std::string& systemPath, EntryFacts& facts) {
    std::wstring wide;
    if (!LongPathOfSystemPath(systemPath, wide)) return false;
    // Asking for attributes alone, with everything shared, works even on a file that another
    // program holds without sharing. The two flags open a link itself and allow directories.
    HANDLE file =
        ::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    // FactsOfHandle runs before the body of RegularOnly, so facts is already filled when its kind
    // is examined.
    const bool known = RegularOnly(FactsOfHandle(file, facts), facts);
    ::CloseHandle(file);
    // Under Wine an open through a Linux link reaches its target: the name says what it is.
    const ::DWORD named = ::GetFileAttributesW(wide.c_str());
    if (known && named != INVALID_FILE_ATTRIBUTES && (named & FILE_ATTRIBUTE_REPARSE_POINT)) {
        facts.kind = FileKind::other;
        facts.identity = FileIdentity{};
    }
    return known;
}

bool FactsOfOpenEntry(int descriptor, EntryFacts& facts) {
    return RegularOnly(FactsOfHandle(reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)), facts), facts);
}

}  // namespace win32api
