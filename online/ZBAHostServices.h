// The host process's functions that the online-backup service library calls: the
// window messages of its notifier, path mapping, the web addresses, the online
// settings, the stored secret and the test build's bounds. Where a library takes them
// from the process when it is loaded (Linux), it needs none of this; where it cannot
// (a Windows DLL), it exports ZBASetHost, which the module calls once loaded with this
// table, before any other entry point.
#pragma once

#include "classlib/core/WinUser.h"
#include "host/inet/ESaveInetConfig.h"
#include "runtime/Chaine.h"

#include <cstdint>
#include <string>

struct ZBAHostServices {
    std::uint32_t size;  // sizeof(ZBAHostServices): a library refuses a table it does not know
    LRESULT (*sendMessage)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    bool (*toPosix)(const char* windowsPath, std::string& posixPath, DWORD* error);
    Chaine (*webUrl)(int number);
    bool (*readOnlineSettings)(const char* path, ESaveInetConfig& config);
    int (*openSecret)(const Chaine& stored, const Chaine& login, std::string& secret);  // OnlineSecret::Result
    int (*faultNumber)(const char* name, int fallback);
};

using ZBASetHostFn = std::int32_t (*)(const ZBAHostServices*);
constexpr const char* kZBASetHostEntry = "ZBASetHost";

// This process's table (the component's own functions).
const ZBAHostServices& ZBAHostServicesOfThisProcess();
