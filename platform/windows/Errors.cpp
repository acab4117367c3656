// The last error and the system's texts of the error codes (FormatMessage), French first.
#include "platform/windows/Layer.h"

#include "platform/SystemMessage.h"
#include "runtime/Chaine.h"

#include <map>
#include <mutex>

namespace win32api {

namespace {

// The system's text of code in Windows-1252 with its trailing line break; empty when the
// system has none. French when the system has it, else the user's language.
std::string SystemText(DWORD code) {
    const DWORD languages[] = {MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH), 0};
    for (const DWORD language : languages) {
        wchar_t* text = nullptr;
        const DWORD length = ::FormatMessageW(
            FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, code,
            language, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
        if (length == 0) continue;
        std::string out = Cp1252FromWideLossy(text);
        ::LocalFree(text);
        return out;
    }
    return {};
}

}  // namespace

DWORD GetLastError() { return ::GetLastError(); }
void SetLastError(DWORD code) { ::SetLastError(code); }

const char* SystemErrorText(DWORD code) {
    static std::mutex mutex;
    static std::map<DWORD, std::string> texts;  // kept for the life of the process, as the pointers
    std::lock_guard lock(mutex);
    auto it = texts.find(code);
    if (it == texts.end()) {
        std::string text = SystemText(code);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        it = texts.emplace(code, std::move(text)).first;
    }
    return it->second.c_str();
}

DWORD FormatMessageA(DWORD flags, const void*, DWORD messageId, DWORD, LPSTR buffer, DWORD size, void*) {
    if ((flags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 || buffer == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::string text = SystemText(messageId);
    if (text.empty()) {
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    if (text.size() + 1 > size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    text.copy(buffer, text.size());
    buffer[text.size()] = '\0';
    return static_cast<DWORD>(text.size());
}

Chaine SystemMessageLine(DWORD code) {
    char buffer[1024] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                        buffer, sizeof buffer, nullptr);
    Chaine text(buffer, length);
    text.Replace("\r\n", " ");
    text.Replace("\r", " ");
    text.Replace("\n", " ");
    return text;
}

}  // namespace win32api
