// FindFirstFileA/FindNextFileA on the wide-character finder; a name Windows-1252 cannot
// write is reported with '?' in its place and FILE_ATTRIBUTE_UNNAMEABLE, its real name
// (UTF-8) kept for the error report.
#include "platform/windows/Layer.h"

#include "runtime/Charset.h"

#include <cstring>

namespace win32api {

namespace {

// Presents the wide-character directory search as Windows-1252 entries while remembering each real
// name in UTF-8. FindFirstFileA puts a Finder on the heap and hands it out as the handle; it and
// FindNextFileA both pass the system's entry through Fill, which writes the caller's record and
// the Finder's name together. FindPosixName reads that name, so it speaks of the entry returned
// last. FindClose ends the sequence: it closes the system search and frees the Finder, after which
// the handle is dead.
struct Finder {
    HANDLE system = INVALID_HANDLE_VALUE;
    std::string utf8Name;  // of the entry returned last
};

std::string Utf8Of(const wchar_t* wide) {
    std::string out;
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    // With length -1 the count includes the final zero: "é.txt" gives 7, so the string is sized to
    // 7 for the write, then cut to 6. A failure (0) or an empty name (1) leaves it empty.
    if (size > 1) {
        out.resize(static_cast<std::size_t>(size));
        ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, out.data(), size, nullptr, nullptr);
        out.resize(static_cast<std::size_t>(size - 1));
    }
    return out;
}

void Fill(Finder& finder, const WIN32_FIND_DATAW& from, WIN32_FIND_DATAA* to) {
    std::memset(to, 0, sizeof *to);
    to->dwFileAttributes = from.dwFileAttributes;
    to->ftCreationTime = {from.ftCreationTime.dwLowDateTime, from.ftCreationTime.dwHighDateTime};
    to->ftLastAccessTime = {from.ftLastAccessTime.dwLowDateTime, from.ftLastAccessTime.dwHighDateTime};
    to->ftLastWriteTime = {from.ftLastWriteTime.dwLowDateTime, from.ftLastWriteTime.dwHighDateTime};
    to->nFileSizeHigh = from.nFileSizeHigh;
    to->nFileSizeLow = from.nFileSizeLow;
    std::string name;
    if (!Cp1252FromWide(from.cFileName, name)) {
        name = Cp1252FromWideLossy(from.cFileName);
        to->dwFileAttributes |= FILE_ATTRIBUTE_UNNAMEABLE;
    }
    // The copy stops one byte short and the memset left that byte zero, so a name too long for the
    // field is cut but stays terminated.
    std::strncpy(to->cFileName, name.c_str(), sizeof to->cFileName - 1);
    std::string alternate = Cp1252FromWideLossy(from.cAlternateFileName);
    std::strncpy(to->cAlternateFileName, alternate.c_str(), sizeof to->cAlternateFileName - 1);
    finder.utf8Name = Utf8Of(from.cFileName);
}

}  // namespace

HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* data) {
    std::wstring wide;
    if (data == nullptr) {
        Fail(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (!LongPath(pattern, wide)) return INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW found{};
    HANDLE system = ::FindFirstFileW(wide.c_str(), &found);
    if (system == INVALID_HANDLE_VALUE) return INVALID_HANDLE_VALUE;
    auto* finder = new Finder;
    finder->system = system;
    Fill(*finder, found, data);
    return finder;
}

BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data) {
    auto* finder = static_cast<Finder*>(find);
    if (finder == nullptr || find == INVALID_HANDLE_VALUE || data == nullptr) return Fail(ERROR_INVALID_HANDLE);
    WIN32_FIND_DATAW found{};
    // At the end of the list the system's last error stands, and both data and the remembered name
    // keep their earlier state.
    if (!::FindNextFileW(finder->system, &found)) return FALSE;
    Fill(*finder, found, data);
    return TRUE;
}

BOOL FindClose(HANDLE find) {
    auto* finder = static_cast<Finder*>(find);
    if (finder == nullptr || find == INVALID_HANDLE_VALUE) return Fail(ERROR_INVALID_HANDLE);
    ::FindClose(finder->system);
    delete finder;
    return TRUE;
}

const char* FindPosixName(HANDLE find) {
    auto* finder = static_cast<Finder*>(find);
    if (finder == nullptr || find == INVALID_HANDLE_VALUE) return nullptr;
    // The pointer belongs to the Finder: the next FindNextFileA may change or move the text, and
    // FindClose frees it.
    return finder->utf8Name.c_str();
}

}  // namespace win32api
