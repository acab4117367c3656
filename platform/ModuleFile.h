// Not Win32: what LoadLibraryA and GetProcAddress leave unsaid, for a library's own
// message. The file this system loads for a module name ("DERUzIZO.dll" is
// "libDERUzIZO.so" on Linux and itself on Windows) and the loader's reason (English
// or the system's language) why it failed.
#pragma once

#include <string>

std::string ModuleSystemFileName(const std::string& libraryName);
// Why the file (ModuleSystemFileName) did not load, asked right after LoadLibraryA failed.
std::string ModuleLoadFailure(const std::string& systemFileName);
// Why GetProcAddress just found no entry; empty when the loader says nothing.
std::string ModuleEntryFailure();
