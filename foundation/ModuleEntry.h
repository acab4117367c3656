// The module's entry: joining the class library's resource chain when the library is
// loaded and leaving it when it is unloaded. On Linux the shared library's constructor
// and destructor call DllMain; a program that links the component statically gets the
// same through the static object of ModuleEntry.cpp, and may call DllMain itself.
#pragma once

#include "classlib/core/ResourceChain.h"

constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;

// The entry point. Process attach: initialises the module's record and creates its
// chain node (FALSE when the record cannot be initialised); process detach: removes
// this module from the chain. Thread attach and detach: nothing.
BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

// The module's instance: its resources, read once from the embedded resource script;
// null when the script cannot be read (ZAVSaveRestoreResourceError() tells why).
HINSTANCE ZAVSaveRestoreInstance();
const char* ZAVSaveRestoreResourceError();
// The module's extension-module record.
AFX_EXTENSION_MODULE& ZAVSaveRestoreModule();
