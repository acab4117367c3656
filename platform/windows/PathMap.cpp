// The path map on Windows: the system's paths are the Windows paths themselves, in UTF-8
// as the host libraries and SQLite take them; Windows has its own drives and shares.
#include "platform/windows/Layer.h"

#include "platform/PathMap.h"
#include "runtime/Charset.h"

namespace win32api {
namespace PathMap {

namespace {

bool IsForbiddenInName(unsigned char c) {
    switch (c) {
    case '<':
    case '>':
    case ':':
    case '"':
    case '|':
    case '?':
    case '*':
    case '\\':
    case '/': return true;
    default: return c < 32;
    }
}

}  // namespace

void SetDrive(char, const std::string&) {}
void ClearDrives() {}
void SetUncRoot(const std::string&) {}

bool ToPosix(const char* windowsPath, std::string& posixPath, DWORD* error) {
    if (windowsPath == nullptr || *windowsPath == '\0') {
        if (error != nullptr) *error = ERROR_PATH_NOT_FOUND;
        return false;
    }
    posixPath = Cp1252ToUtf8(windowsPath);
    for (char& c : posixPath)
        if (c == '/') c = '\\';
    return true;
}

bool AsWritten(const char* windowsPath, std::string& posixPath) { return ToPosix(windowsPath, posixPath); }

void NoteChanged(const std::string&, bool) {}
void NoteRenamed(const std::string&, const std::string&) {}
void Forget(const std::string&) {}

// The host composes system paths with '/' as on Linux; a person reads them with '\'.
bool FromPosix(const std::string& posixPath, Chaine& windowsPath) {
    bool lossless = true;
    std::string text = Utf8ToCp1252(posixPath, &lossless);
    if (!lossless) return false;
    for (char& c : text)
        if (c == '/') c = '\\';
    windowsPath = Chaine(text.c_str());
    return true;
}

NameFault FaultOfPosixName(const std::string& posixName) {
    bool lossless = true;
    const std::string name = Utf8ToCp1252(posixName, &lossless);
    if (!lossless) return eNameNotWindows1252;
    for (const char c : name)
        if (IsForbiddenInName(static_cast<unsigned char>(c))) return eNameForbiddenCharacter;
    return eNameOk;
}

bool NameFromPosix(const std::string& posixName, Chaine& windowsName) {
    if (FaultOfPosixName(posixName) != eNameOk) return false;
    windowsName = Chaine(Utf8ToCp1252(posixName).c_str());
    return true;
}

// A person on Windows reads the paths as Windows writes them.
std::string ShownText(const std::string& utf8) { return utf8; }

}  // namespace PathMap
}  // namespace win32api
