// Shared plumbing of the Win32 layer on Windows. Included first by every file of
// platform/windows/: the layer's own names (namespace win32api, Win32.h), then the real
// API (global names). The code of the layer is written inside namespace win32api, where
// an unqualified name is the layer's and ::Name is the system's.
#pragma once

#define ZAV_WIN32_LAYER_IMPLEMENTATION
#include "platform/Win32.h"

// The system's header defines these again, with the same values.
#undef TRUE
#undef FALSE
#undef MAX_PATH
#undef INVALID_HANDLE_VALUE
#undef INVALID_FILE_ATTRIBUTES
#undef INFINITE
#undef INVALID_SET_FILE_POINTER
#undef INVALID_FILE_SIZE

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// A macro of the system's error header that DirectoryBelow.h declares as the layer's constant.
#undef ERROR_CANT_RESOLVE_FILENAME

#include <string>

namespace win32api {

// Windows-1252 to UTF-16 and back, by the code page's own table (never the machine's
// ANSI code page, which may be another). Every character of Windows-1252 has its code
// point; false when a UTF-16 name holds one outside it.
std::wstring WideFrom1252(const char* text);
bool Cp1252FromWide(const wchar_t* text, std::string& out);
std::string Cp1252FromWideLossy(const wchar_t* text);  // '?' for what Windows-1252 lacks

// A path for the wide-character calls: the full path with the \\?\ prefix (\\?\UNC\ for
// a share), so that it may pass MAX_PATH; forward slashes become backslashes first,
// since the prefix turns off the system's own normalisation. False with the last error
// set when the path is empty.
bool LongPath(const char* path, std::wstring& out);
// The same for a system path: UTF-8, as the host libraries and the libraries they use
// (SQLite) name files on both platforms.
bool LongPathOfSystemPath(const std::string& utf8, std::wstring& out);
std::string Utf8FromWide(const wchar_t* text);

// Sets the last error and answers FALSE, for the common failure return.
BOOL Fail(DWORD code);

// Closes the descriptor PosixFileDescriptor made for a handle, when the handle is closed.
void ForgetPosixFileDescriptor(HANDLE handle);

}  // namespace win32api
