// Windows-1252 and UTF-16, long paths.
#include "platform/windows/Layer.h"

#include "runtime/Charset.h"

namespace win32api {

// Null gives an empty string, the same as empty text; a caller that must tell them apart tests the
// pointer itself.
std::wstring WideFrom1252(const char* text) {
    std::wstring out;
    if (text == nullptr) return out;
    for (const char* c = text; *c != '\0'; ++c)
        out.push_back(static_cast<wchar_t>(Cp1252ToUnicode(static_cast<unsigned char>(*c))));
    return out;
}

bool Cp1252FromWide(const wchar_t* text, std::string& out) {
    // Cleared first, so null text succeeds with an empty result. On failure out keeps the
    // characters converted before the one that did not fit.
    out.clear();
    if (text == nullptr) return true;
    for (const wchar_t* c = text; *c != L'\0'; ++c) {
        unsigned char byte = 0;
        // A surrogate pair is outside Windows-1252 as a whole: its first half already fails.
        if (!UnicodeToCp1252(static_cast<char32_t>(*c), byte) || byte == 0) return false;
        out.push_back(static_cast<char>(byte));
    }
    return true;
}

std::string Cp1252FromWideLossy(const wchar_t* text) {
    std::string out;
    for (const wchar_t* c = text; c != nullptr && *c != L'\0'; ++c) {
        unsigned char byte = 0;
        // Works one UTF-16 unit at a time, so a character written as a surrogate pair becomes two
        // question marks.
        out.push_back(UnicodeToCp1252(static_cast<char32_t>(*c), byte) && byte != 0 ? static_cast<char>(byte) : '?');
    }
    return out;
}

namespace {

bool LongPathOf(std::wstring given, std::wstring& out) {
    for (wchar_t& c : given)
        if (c == L'/') c = L'\\';
    if (given.rfind(L"\\\\?\\", 0) == 0 || given.rfind(L"\\\\.\\", 0) == 0) {
        out = given;
        return true;
    }
    // With no buffer the call answers the size including the terminator; the second call answers
    // the length without it. A length not below needed means the full path grew between the two
    // calls, as when the current directory changes.
    const DWORD needed = ::GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return false;
    std::wstring full(needed, L'\0');
    const DWORD length = ::GetFullPathNameW(given.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) return false;
    full.resize(length);
    // \\server\share\f becomes \\?\UNC\server\share\f, and C:\a\f becomes \\?\C:\a\f.
    if (full.rfind(L"\\\\", 0) == 0)
        out = L"\\\\?\\UNC\\" + full.substr(2);
    else
        out = L"\\\\?\\" + full;
    return true;
}

}  // namespace

bool LongPath(const char* path, std::wstring& out) {
    if (path == nullptr || *path == '\0') {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    return LongPathOf(WideFrom1252(path), out);
}

bool LongPathOfSystemPath(const std::string& utf8, std::wstring& out) {
    // Bytes that are not valid UTF-8 make the call fail rather than be replaced, so a damaged name
    // cannot lead to another file. The length is passed explicitly, so needed counts no
    // terminator.
    const int needed = utf8.empty() ? 0
                                    : ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                                            static_cast<int>(utf8.size()), nullptr, 0);
    if (needed <= 0) {
        SetLastError(utf8.empty() ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_NAME);
        return false;
    }
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                          needed);
    return LongPathOf(std::move(wide), out);
}

std::string Utf8FromWide(const wchar_t* text) {
    const int needed = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // The length of -1 makes the count include the terminator: 0 is a failure and 1 is empty text.
    // For longer text the terminator is written into out and then removed.
    if (needed <= 1) return {};
    std::string out(static_cast<std::size_t>(needed), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), needed, nullptr, nullptr);
    out.pop_back();
    return out;
}

BOOL Fail(DWORD code) {
    ::SetLastError(code);
    return FALSE;
}

}  // namespace win32api
