// The system's own texts for a module that did not load; no layer name is used here.
#include "platform/ModuleFile.h"

#include <windows.h>

namespace {

// FormatMessageA allocates the buffer itself here, so it takes the address of text cast to a char
// pointer, and LocalFree releases the buffer once out holds a copy. An error the system has no
// text for gives an empty string.
std::string SystemText(DWORD error) {
    char* text = nullptr;
    const DWORD n =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string out = n ? std::string(text, n) : std::string();
    if (text) LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
    return out;
}

}  // namespace

std::string ModuleSystemFileName(const std::string& libraryName) {
    const std::size_t sep = libraryName.find_last_of("\\/");
    // "mods\net.dll" gives "net.dll"; a name with no separator comes back whole.
    return sep == std::string::npos ? libraryName : libraryName.substr(sep + 1);
}

std::string ModuleLoadFailure(const std::string& systemFileName) {
    // Read before anything else, since a later system call could replace the thread's last error.
    // Without a system text, error 126 for "net.dll" reads "net.dll: error 126".
    const DWORD error = GetLastError();
    const std::string text = SystemText(error);
    return systemFileName + ": " + (text.empty() ? "error " + std::to_string(error) : text);
}

std::string ModuleEntryFailure() {
    const DWORD error = GetLastError();
    return error ? SystemText(error) : std::string();
}
