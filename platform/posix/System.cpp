// Machine, user and desktop: computer name, key state, locale, local time,
// dynamic libraries and the desktop's opener.
#include "platform/posix/Internal.h"
#include "platform/PathMap.h"

#include <dlfcn.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <chrono>
#include <string>
#include <thread>

extern char** environ;

// The pseudo-handle of the current process, as on Windows.
HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)); }

BOOL TerminateProcess(HANDLE process, UINT) {
    if (process != GetCurrentProcess()) return win32::Fail(ERROR_INVALID_HANDLE);
    kill(getpid(), SIGKILL);  // no clean-up of any kind, like a power loss
    return FALSE;
}

BOOL SetProcessWorkingSetSize(HANDLE process, std::size_t minimum, std::size_t maximum) {
    if (process != GetCurrentProcess()) return win32::Fail(ERROR_INVALID_HANDLE);
    if (minimum != static_cast<std::size_t>(-1) || maximum != static_cast<std::size_t>(-1))
        return win32::Fail(ERROR_NOT_SUPPORTED);
    // The memory the allocator keeps free for later goes back to the system.
    malloc_trim(0);
    return TRUE;
}

BOOL GetComputerNameA(LPSTR buffer, DWORD* size) {
    if (size == nullptr) return win32::Fail(ERROR_INVALID_PARAMETER);
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) return win32::Fail(win32::ErrorFromErrno(errno));
    std::string name(host, std::strcspn(host, "."));  // the machine, not its domain
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (name.size() > 15) name.resize(15);
    if (buffer == nullptr || *size < name.size() + 1) {
        *size = static_cast<DWORD>(name.size() + 1);
        return win32::Fail(ERROR_BUFFER_OVERFLOW);
    }
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *size = static_cast<DWORD>(name.size());
    return TRUE;
}

short GetKeyState(int) { return 0; }  // no keyboard is read below the user interface

LCID GetUserDefaultLCID() { return 1036; }

void GetLocalTime(SYSTEMTIME* time) {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm local {};
    localtime_r(&now.tv_sec, &local);
    time->wYear = static_cast<WORD>(local.tm_year + 1900);
    time->wMonth = static_cast<WORD>(local.tm_mon + 1);
    time->wDayOfWeek = static_cast<WORD>(local.tm_wday);
    time->wDay = static_cast<WORD>(local.tm_mday);
    time->wHour = static_cast<WORD>(local.tm_hour);
    time->wMinute = static_cast<WORD>(local.tm_min);
    time->wSecond = static_cast<WORD>(local.tm_sec);
    time->wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
}

HMODULE LoadLibraryA(LPCSTR name) {
    if (name == nullptr || *name == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::string windows = name;
    const std::size_t sep = windows.find_last_of("\\/");
    std::string file = sep == std::string::npos ? windows : windows.substr(sep + 1);
    if (file.size() > 4 && strcasecmp(file.c_str() + file.size() - 4, ".dll") == 0) file.resize(file.size() - 4);
    for (const std::string& candidate : {"lib" + file + ".so", file + ".so"}) {
        std::string path = candidate;  // a bare name is searched on the library path
        if (sep != std::string::npos && !win32::ToPosix((windows.substr(0, sep + 1) + candidate).c_str(), path))
            return nullptr;
        if (void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return module;
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    if (module == nullptr || name == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    void* symbol = dlsym(module, name);
    if (symbol == nullptr) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE module) {
    if (module == nullptr || dlclose(module) != 0) return win32::Fail(ERROR_INVALID_HANDLE);
    return TRUE;
}

namespace {

constexpr std::intptr_t SE_ERR_NOASSOC = 31;

HINSTANCE ShellResult(std::intptr_t code) { return reinterpret_cast<HINSTANCE>(code); }

bool IsAddress(const std::string& target) {
    return target.find("://") != std::string::npos || target.rfind("mailto:", 0) == 0;
}

// The opener says at once when it finds no program for the document (xdg-open ends with
// a failure status); one that started a program may run as long as that program does, so
// it is waited for a moment only, and then reaped in the background.
bool OpenerRefused(pid_t child) {
    for (int waited = 0; waited < 1500; waited += 20) {
        int status = 0;
        const pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child) return !WIFEXITED(status) || WEXITSTATUS(status) != 0;
        if (ended < 0) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::thread([child] { waitpid(child, nullptr, 0); }).detach();  // no zombie left behind
    return false;
}

}  // namespace

namespace {
std::atomic<ShellOpenHook> shellOpenHook{nullptr};
}

void SetShellOpenHook(ShellOpenHook hook) { shellOpenHook = hook; }

HINSTANCE ShellExecuteA(void*, LPCSTR operation, LPCSTR file, LPCSTR, LPCSTR, int) {
    if (operation != nullptr && *operation != '\0' && std::strcmp(operation, "open") != 0)
        return ShellResult(SE_ERR_NOASSOC);
    if (file == nullptr || *file == '\0') return ShellResult(ERROR_FILE_NOT_FOUND);
    std::string target = file;
    if (!IsAddress(target)) {
        DWORD error = ERROR_SUCCESS;
        if (!PathMap::ToPosix(file, target, &error))
            return ShellResult(error == ERROR_INVALID_NAME ? ERROR_FILE_NOT_FOUND : error);
        struct stat st {};
        if (stat(target.c_str(), &st) != 0) return ShellResult(win32::MissingError(target));
        if (const ShellOpenHook hook = shellOpenHook) hook(target.c_str());
    }
    // The target is one argument of the opener, never part of a shell command line.
    char program[] = "xdg-open";
    char* argv[] = {program, target.data(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, program, nullptr, nullptr, argv, environ) != 0) return ShellResult(SE_ERR_NOASSOC);
    if (OpenerRefused(child)) return ShellResult(SE_ERR_NOASSOC);
    return ShellResult(42);
}
