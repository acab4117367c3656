// FindFirstFileA / FindNextFileA: a directory's entries matching a Windows pattern.
//
// The entries are read once, sorted, and handed out one by one. "." and ".." are
// not returned. An entry whose POSIX name has no Windows form is returned with
// FILE_ATTRIBUTE_UNNAMEABLE and '?' in place of the characters that cannot be
// written, so a caller that ignores the flag fails on that name instead of
// silently touching another file; FindPosixName gives the real name to report.
#include "platform/posix/Internal.h"
#include "platform/PathMap.h"

#include "runtime/Charset.h"
#include "runtime/Wildcard.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

struct Entry {
    WIN32_FIND_DATAA data;
    std::string posixName;
};

struct FindObject : win32::KernelObject {
    std::vector<Entry> entries;
    std::size_t next = 0;
    std::string current;  // POSIX name of the entry returned last
};

FILETIME FileTimeOf(const struct timespec& t) {
    // 100-nanosecond intervals since 1601-01-01.
    const std::uint64_t ticks = (static_cast<std::uint64_t>(t.tv_sec) + 11644473600ull) * 10000000ull +
                                static_cast<std::uint64_t>(t.tv_nsec) / 100;
    return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

bool Describe(const std::string& dir, const std::string& posixName, Entry& entry) {
    std::memset(&entry.data, 0, sizeof entry.data);
    entry.posixName = posixName;
    struct stat st {};
    const std::string full = dir + (dir.back() == '/' ? "" : "/") + posixName;
    if (lstat(full.c_str(), &st) != 0) return false;  // vanished meanwhile
    // A symbolic link is reported as a link, as GetFileAttributesA does; the rest of
    // the description is of what it points to (of the link itself when dangling).
    const bool link = S_ISLNK(st.st_mode);
    if (link) stat(full.c_str(), &st);
    WIN32_FIND_DATAA& d = entry.data;
    d.dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    if (link) d.dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    if ((st.st_mode & 0222) == 0) d.dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
    d.ftLastWriteTime = FileTimeOf(st.st_mtim);
    d.ftLastAccessTime = FileTimeOf(st.st_atim);
    d.ftCreationTime = FileTimeOf(st.st_ctim);
    if (!S_ISDIR(st.st_mode)) {
        d.nFileSizeHigh = static_cast<DWORD>(static_cast<std::uint64_t>(st.st_size) >> 32);
        d.nFileSizeLow = static_cast<DWORD>(st.st_size);
    }
    Chaine name;
    bool nameable = PathMap::NameFromPosix(posixName, name);
    std::string text = name.Str();
    if (text.size() >= MAX_PATH) {
        text.resize(MAX_PATH - 2);
        text += '?';  // cut names must not match a shorter real name
        nameable = false;
    }
    if (!nameable) d.dwFileAttributes |= FILE_ATTRIBUTE_UNNAMEABLE;
    std::memcpy(d.cFileName, text.c_str(), text.size() + 1);
    return true;
}

BOOL Hand(FindObject& find, WIN32_FIND_DATAA* data) {
    if (find.next >= find.entries.size()) return win32::Fail(ERROR_NO_MORE_FILES);
    const Entry& entry = find.entries[find.next++];
    *data = entry.data;
    find.current = entry.posixName;
    return TRUE;
}

}  // namespace

HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* data) {
    if (pattern == nullptr || data == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const std::string windows = pattern;
    const std::size_t sep = windows.find_last_of("\\/");
    std::string name = sep == std::string::npos ? windows : windows.substr(sep + 1);
    std::string dir;
    if (sep == std::string::npos) {
        SetLastError(ERROR_INVALID_NAME);  // a bare pattern is relative to nothing known
        return INVALID_HANDLE_VALUE;
    }
    if (!win32::ToPosix(windows.substr(0, sep + 1).c_str(), dir)) return INVALID_HANDLE_VALUE;
    if (name == "*.*") name = "*";  // every name, with or without an extension
    for (const char c : name)
        if (c != '*' && c != '?' && std::strchr("<>:\"|", c) != nullptr) {
            SetLastError(ERROR_INVALID_NAME);
            return INVALID_HANDLE_VALUE;
        }

    DIR* d = opendir(dir.c_str());
    if (d == nullptr) {
        SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : win32::ErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    auto find = std::make_shared<FindObject>();
    while (const dirent* item = readdir(d)) {
        const std::string posixName = item->d_name;
        if (posixName == "." || posixName == "..") continue;
        Entry entry;
        if (Describe(dir, posixName, entry) && WildcardMatch(name.c_str(), entry.data.cFileName, WildcardOptions{}))
            find->entries.push_back(std::move(entry));
    }
    closedir(d);
    if (find->entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::sort(find->entries.begin(), find->entries.end(),
              [](const Entry& a, const Entry& b) { return a.posixName < b.posixName; });
    Hand(*find, data);
    SetLastError(ERROR_SUCCESS);
    return win32::Register(find);
}

BOOL FindNextFileA(HANDLE handle, WIN32_FIND_DATAA* data) {
    const auto find = win32::Lookup<FindObject>(handle);
    if (!find || data == nullptr) return win32::Fail(!find ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return Hand(*find, data);
}

BOOL FindClose(HANDLE handle) {
    if (!win32::Lookup<FindObject>(handle)) return win32::Fail(ERROR_INVALID_HANDLE);
    return CloseHandle(handle);
}

const char* FindPosixName(HANDLE handle) {
    const auto find = win32::Lookup<FindObject>(handle);
    return find ? find->current.c_str() : nullptr;
}
