// Files and directories on the wide-character calls: Windows' own share modes are the
// locks, moves are written through, a link (reparse point) is never a file to open.
#include "platform/windows/Layer.h"

#include <cstring>

namespace win32api {

namespace {

bool IsReparsePoint(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// The path of a file to open or change: false with the last error set when it names a
// reparse point (which may lead anywhere: refused as Linux refuses links).
bool PathOfFile(LPCSTR path, std::wstring& wide) {
    if (!LongPath(path, wide)) return false;
    if (IsReparsePoint(wide)) return Fail(ERROR_ACCESS_DENIED);
    return true;
}

// True when a file is open somewhere without sharing its deletion (a rename then fails).
bool HeldByAnother(const std::wstring& path) {
    HANDLE probe = ::CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        ::CloseHandle(probe);
        return false;
    }
    return ::GetLastError() == ERROR_SHARING_VIOLATION;
}

// The same file under two names (a rename that only changes the case).
bool SameFile(const std::wstring& a, const std::wstring& b) {
    const auto identity = [](const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info) {
        HANDLE file = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        const bool known = ::GetFileInformationByHandle(file, &info) != 0;
        ::CloseHandle(file);
        return known;
    };
    BY_HANDLE_FILE_INFORMATION first{}, second{};
    return identity(a, first) && identity(b, second) && first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

}  // namespace

HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD shareMode, void*, DWORD creation, DWORD attributes, HANDLE) {
    std::wstring wide;
    if (!PathOfFile(path, wide)) return INVALID_HANDLE_VALUE;
    HANDLE file = ::CreateFileW(wide.c_str(), access, shareMode, nullptr, creation, attributes, nullptr);
    if (file == INVALID_HANDLE_VALUE) return INVALID_HANDLE_VALUE;
    // Only files on a disk are files here: pipes, consoles and devices are refused.
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        ::CloseHandle(file);
        Fail(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD toRead, DWORD* read, void*) {
    DWORD got = 0;
    const BOOL ok = ::ReadFile(file, buffer, toRead, reinterpret_cast<::DWORD*>(&got), nullptr);
    if (read != nullptr) *read = got;
    return ok;
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD toWrite, DWORD* written, void*) {
    DWORD put = 0;
    const BOOL ok = ::WriteFile(file, buffer, toWrite, reinterpret_cast<::DWORD*>(&put), nullptr);
    if (written != nullptr) *written = put;
    return ok;
}

DWORD GetFileSize(HANDLE file, DWORD* high) { return ::GetFileSize(file, reinterpret_cast<::DWORD*>(high)); }

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method) {
    return ::SetFilePointer(file, distance, reinterpret_cast<::LONG*>(distanceHigh), method);
}

BOOL FlushFileBuffers(HANDLE file) { return ::FlushFileBuffers(file); }

BOOL DeleteFileA(LPCSTR path) {
    std::wstring wide;
    return LongPath(path, wide) && ::DeleteFileW(wide.c_str());  // a link itself, never its target
}

BOOL MoveFileA(LPCSTR from, LPCSTR to) { return MoveFileExA(from, to, 0); }

BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
    std::wstring source, target;
    if (!LongPath(from, source) || !LongPath(to, target)) return FALSE;
    const bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
    // Never over a read-only file (Wine run by root would replace it).
    const DWORD existing = ::GetFileAttributesW(target.c_str());
    if (replace && existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_READONLY) &&
        !SameFile(source, target))
        return Fail(ERROR_ACCESS_DENIED);
    if (::MoveFileExW(source.c_str(), target.c_str(),
                      MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0)))
        return TRUE;
    // A file another program holds is refused as access denied by the move: said as a held file.
    if (::GetLastError() == ERROR_ACCESS_DENIED && (HeldByAnother(source) || (replace && HeldByAnother(target))))
        return Fail(ERROR_SHARING_VIOLATION);
    return FALSE;
}

BOOL CopyFileA(LPCSTR from, LPCSTR to, BOOL failIfExists) {
    std::wstring source, target;
    if (!PathOfFile(from, source) || !LongPath(to, target)) return FALSE;
    return ::CopyFileW(source.c_str(), target.c_str(), failIfExists);
}

DWORD GetFileAttributesA(LPCSTR path) {
    std::wstring wide;
    if (!LongPath(path, wide)) return INVALID_FILE_ATTRIBUTES;
    return ::GetFileAttributesW(wide.c_str());
}

BOOL SetFileAttributesA(LPCSTR path, DWORD attributes) {
    std::wstring wide;
    if (!PathOfFile(path, wide)) return FALSE;
    return ::SetFileAttributesW(wide.c_str(), attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes);
}

BOOL FlushFileSystemA(LPCSTR path) {
    std::wstring wide;
    if (!LongPath(path, wide)) return FALSE;
    wchar_t volume[MAX_PATH + 1] = {};
    if (!::GetVolumePathNameW(wide.c_str(), volume, MAX_PATH)) return FALSE;
    // \\?\C:\ -> \\.\C: (the volume itself). Flushing a volume needs an administrator;
    // for anyone else the files' own flushes and the written-through moves stand.
    std::wstring device = volume;
    if (device.rfind(L"\\\\?\\", 0) == 0) device = L"\\\\.\\" + device.substr(4);
    if (!device.empty() && device.back() == L'\\') device.pop_back();
    HANDLE handle = ::CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return TRUE;
    ::FlushFileBuffers(handle);
    ::CloseHandle(handle);
    return TRUE;
}

BOOL GetVolumeInformationA(LPCSTR rootPath, LPSTR volumeName, DWORD volumeNameSize, DWORD* serialNumber,
                           DWORD* maximumComponentLength, DWORD* fileSystemFlags, LPSTR fileSystemName,
                           DWORD fileSystemNameSize) {
    std::wstring wide;
    if (!LongPath(rootPath, wide)) return FALSE;
    wchar_t volume[MAX_PATH + 1] = {};
    if (!::GetVolumePathNameW(wide.c_str(), volume, MAX_PATH)) return FALSE;
    wchar_t name[MAX_PATH + 1] = {}, system[MAX_PATH + 1] = {};
    ::DWORD serial = 0, longest = 0, systemFlags = 0;
    if (!::GetVolumeInformationW(volume, name, MAX_PATH, &serial, &longest, &systemFlags, system, MAX_PATH))
        return FALSE;
    const auto copy = [](const wchar_t* from, LPSTR to, DWORD size) {
        if (to == nullptr || size == 0) return;
        const std::string text = Cp1252FromWideLossy(from);
        const std::size_t length = std::min<std::size_t>(text.size(), size - 1);
        std::memcpy(to, text.data(), length);
        to[length] = '\0';
    };
    copy(name, volumeName, volumeNameSize);
    copy(system, fileSystemName, fileSystemNameSize);
    if (serialNumber != nullptr) *serialNumber = serial;
    if (maximumComponentLength != nullptr) *maximumComponentLength = longest;
    if (fileSystemFlags != nullptr) *fileSystemFlags = systemFlags;
    return TRUE;
}

BOOL CreateDirectoryA(LPCSTR path, void*) {
    std::wstring wide;
    return LongPath(path, wide) && ::CreateDirectoryW(wide.c_str(), nullptr);
}

BOOL RemoveDirectoryA(LPCSTR path) {
    std::wstring wide;
    return LongPath(path, wide) && ::RemoveDirectoryW(wide.c_str());
}

DWORD GetTempPathA(DWORD size, LPSTR buffer) {
    wchar_t wide[MAX_PATH + 2] = {};
    if (::GetTempPathW(MAX_PATH + 1, wide) == 0) return 0;
    std::string text;
    if (!Cp1252FromWide(wide, text)) {
        // A folder named outside Windows-1252 (a user's name): its short form is ASCII.
        wchar_t shortForm[MAX_PATH + 2] = {};
        if (::GetShortPathNameW(wide, shortForm, MAX_PATH + 1) == 0 || !Cp1252FromWide(shortForm, text))
            return Fail(ERROR_NO_UNICODE_TRANSLATION);
    }
    if (text.empty() || text.back() != '\\') text += '\\';
    if (buffer == nullptr || size < text.size() + 1) return static_cast<DWORD>(text.size() + 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

}  // namespace win32api
