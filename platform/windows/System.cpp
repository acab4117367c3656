// Machine, user and desktop: computer name, key state, locale, local time, dynamic
// libraries and the shell's opener.
#include "platform/windows/Layer.h"

#include <shellapi.h>

#include <atomic>
#include <cstring>

namespace win32api {

HANDLE GetCurrentProcess() { return ::GetCurrentProcess(); }

BOOL TerminateProcess(HANDLE process, UINT exitCode) {
    if (process != ::GetCurrentProcess()) return Fail(ERROR_INVALID_HANDLE);
    return ::TerminateProcess(process, exitCode);
}

BOOL SetProcessWorkingSetSize(HANDLE process, std::size_t minimum, std::size_t maximum) {
    if (process != ::GetCurrentProcess()) return Fail(ERROR_INVALID_HANDLE);
    if (minimum != static_cast<std::size_t>(-1) || maximum != static_cast<std::size_t>(-1))
        return Fail(ERROR_NOT_SUPPORTED);
    return ::SetProcessWorkingSetSize(process, minimum, maximum);
}

BOOL GetComputerNameA(LPSTR buffer, DWORD* size) {
    if (size == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    wchar_t wide[MAX_COMPUTERNAME_LENGTH + 1] = {};
    ::DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
    if (!::GetComputerNameW(wide, &length)) return FALSE;
    std::string name = Cp1252FromWideLossy(wide);
    if (name.size() > 15) name.resize(15);
    if (buffer == nullptr || *size < name.size() + 1) {
        *size = static_cast<DWORD>(name.size() + 1);
        return Fail(ERROR_BUFFER_OVERFLOW);
    }
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *size = static_cast<DWORD>(name.size());
    return TRUE;
}

short GetKeyState(int) { return 0; }  // no keyboard is read below the user interface

LCID GetUserDefaultLCID() { return 1036; }  // the component's texts are French whatever the system's

void GetLocalTime(SYSTEMTIME* time) {
    ::SYSTEMTIME now{};
    ::GetLocalTime(&now);
    *time = {now.wYear, now.wMonth, now.wDayOfWeek, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
}

namespace {

// The directory of the module this layer is built into (ZAVHost.dll, or a program that links
// the layer itself), with its final separator; empty when it cannot be told.
std::wstring LayerDirectory() {
    ::HMODULE self = nullptr;
    const ::DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    if (!::GetModuleHandleExW(flags, reinterpret_cast<LPCWSTR>(&LayerDirectory), &self)) return std::wstring();
    wchar_t path[32768];
    const ::DWORD n = ::GetModuleFileNameW(self, path, 32768);
    if (n == 0 || n >= 32768) return std::wstring();
    std::wstring directory(path, n);
    const std::size_t slash = directory.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : directory.substr(0, slash + 1);
}

}  // namespace

// A bare name is looked for beside the layer's own module first, as the library run path
// does on Linux: the modules the component loads by name (the online module) sit beside it,
// wherever the host program is; then where the system looks.
HMODULE LoadLibraryA(LPCSTR name) {
    if (name == nullptr || *name == '\0') {
        Fail(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::wstring wide = WideFrom1252(name);
    if (wide.find_first_of(L"\\/:") == std::wstring::npos) {
        const std::wstring beside = LayerDirectory() + wide;
        if (!LayerDirectory().empty() && ::GetFileAttributesW(beside.c_str()) != INVALID_FILE_ATTRIBUTES)
            return ::LoadLibraryExW(beside.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    return ::LoadLibraryExW(wide.c_str(), nullptr, 0);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    if (module == nullptr || name == nullptr) {
        Fail(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(::GetProcAddress(static_cast<::HMODULE>(module), name));
}

BOOL FreeLibrary(HMODULE module) {
    if (module == nullptr) return Fail(ERROR_INVALID_HANDLE);
    return ::FreeLibrary(static_cast<::HMODULE>(module));
}

namespace {
std::atomic<ShellOpenHook> shellOpenHook{nullptr};
}

void SetShellOpenHook(ShellOpenHook hook) { shellOpenHook = hook; }

HINSTANCE ShellExecuteA(void*, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory, int showCommand) {
    const std::wstring op = WideFrom1252(operation), target = WideFrom1252(file), args = WideFrom1252(parameters),
                       dir = WideFrom1252(directory);
    if (file != nullptr && std::strstr(file, "://") == nullptr && std::strncmp(file, "mailto:", 7) != 0)
        if (const ShellOpenHook hook = shellOpenHook) hook(file);
    return ::ShellExecuteW(nullptr, operation ? op.c_str() : nullptr, target.c_str(),
                           parameters ? args.c_str() : nullptr, directory ? dir.c_str() : nullptr, showCommand);
}

}  // namespace win32api
