// The host libraries' own small file work on Windows: lock files are LockFileEx on a
// handle held as a C runtime descriptor.
#include "platform/windows/Layer.h"

#include "platform/HostFiles.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdint>

namespace win32api {

namespace {

HANDLE OpenExisting(const std::string& path, ::DWORD access) {
    std::wstring wide;
    if (!LongPath(path.c_str(), wide))
        return INVALID_HANDLE_VALUE;
    return ::CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool IsRegular(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileType(file) == FILE_TYPE_DISK && ::GetFileInformationByHandle(file, &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

bool SystemPath(const char* windowsPath, std::string& systemPath) {
    if (windowsPath == nullptr || *windowsPath == '\0')
        return false;
    systemPath = windowsPath;
    return true;
}

bool ReadRegularFile(const std::string& systemPath, std::size_t mostBytes, std::string& bytes) {
    bytes.clear();
    HANDLE file = OpenExisting(systemPath, GENERIC_READ);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size{};
    bool ok = IsRegular(file) && ::GetFileSizeEx(file, &size) && static_cast<std::uint64_t>(size.QuadPart) <= mostBytes;
    char buffer[8192];
    while (ok) {
        ::DWORD got = 0;
        ok = ::ReadFile(file, buffer, sizeof buffer, &got, nullptr) != 0;
        if (!ok || got == 0)
            break;
        ok = bytes.size() + got <= mostBytes;
        if (ok)
            bytes.append(buffer, got);
    }
    ::CloseHandle(file);
    if (!ok)
        bytes.clear();
    return ok;
}

FileKind KindOfFile(const std::string& systemPath) {
    std::wstring wide;
    if (!LongPath(systemPath.c_str(), wide))
        return FileKind::missing;
    const ::DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return FileKind::missing;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return FileKind::other;
    HANDLE file = OpenExisting(systemPath, FILE_READ_ATTRIBUTES);
    if (file == INVALID_HANDLE_VALUE)
        return FileKind::regular;   // there, but held: a file all the same
    const bool regular = IsRegular(file);
    ::CloseHandle(file);
    return regular ? FileKind::regular : FileKind::other;
}

bool KeepOwnerOnly(const std::string& systemPath) { return KindOfFile(systemPath) == FileKind::regular; }

int OpenLockFile(const std::string& systemPath, bool create) {
    std::wstring wide;
    if (!LongPath(systemPath.c_str(), wide))
        return -1;
    HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_READ | (create ? GENERIC_WRITE : 0),
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return -1;
    const int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(file), create ? _O_RDWR : _O_RDONLY);
    if (descriptor < 0)
        ::CloseHandle(file);
    return descriptor;
}

bool LockWholeFile(int descriptor, bool exclusive, bool wait) {
    HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    if (file == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return false;
    }
    OVERLAPPED whole{};
    const ::DWORD flags = (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0) | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    if (::LockFileEx(file, flags, 0, MAXDWORD, MAXDWORD, &whole))
        return true;
    errno = ::GetLastError() == ERROR_LOCK_VIOLATION ? EWOULDBLOCK : EIO;
    return false;
}

void CloseLockFile(int descriptor) {
    if (descriptor < 0)
        return;
    HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    if (file != INVALID_HANDLE_VALUE) {
        OVERLAPPED whole{};
        ::UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
    }
    _close(descriptor);
}

}  // namespace win32api
