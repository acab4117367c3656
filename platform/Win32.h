// The subset of Win32 that the component and the host libraries call, on POSIX.
// Paths are Windows paths in Windows-1252 (see PathMap.h for the mapping).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// On Windows the layer's names live in a namespace of their own (platform/windows/ implements
// them on the real API, whose declarations they would otherwise meet there); everywhere else
// they are found as global names.
#if defined(_WIN32)
namespace win32api {
#endif
// The layer's other headers (DirectoryBelow.h, SystemMessage.h) declare their names in the
// same namespace, so that on Windows they never meet the system's own DWORD and macros.
#if defined(_WIN32)
#define ZAV_LAYER_NAMESPACE_BEGIN namespace win32api {
#define ZAV_LAYER_NAMESPACE_END }
#else
#define ZAV_LAYER_NAMESPACE_BEGIN
#define ZAV_LAYER_NAMESPACE_END
#endif

using BOOL = int;
using DWORD = std::uint32_t;
using WORD = std::uint16_t;
using BYTE = std::uint8_t;
using UINT = unsigned int;
using LONG = std::int32_t;
using LPCSTR = const char*;
using LPSTR = char*;
using HANDLE = void*;
using HMODULE = void*;
using HINSTANCE = void*;
using FARPROC = void (*)();
using LCID = DWORD;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif
#define MAX_PATH 260
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)))
#define INVALID_FILE_ATTRIBUTES (static_cast<DWORD>(-1))
#define INFINITE 0xFFFFFFFFu

// Error codes
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_NOT_SAME_DEVICE = 17;
constexpr DWORD ERROR_NO_MORE_FILES = 18;
constexpr DWORD ERROR_WRITE_FAULT = 29;
constexpr DWORD ERROR_READ_FAULT = 30;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_LOCK_VIOLATION = 33;
constexpr DWORD ERROR_HANDLE_EOF = 38;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_BUFFER_OVERFLOW = 111;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
constexpr DWORD ERROR_NEGATIVE_SEEK = 131;
constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_DIRECTORY = 267;
constexpr DWORD ERROR_MR_MID_NOT_FOUND = 317;
constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;

// CreateFileA
constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD FILE_SHARE_READ = 1;
constexpr DWORD FILE_SHARE_WRITE = 2;
constexpr DWORD FILE_SHARE_DELETE = 4;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_DEVICE = 0x40;  // a FIFO, socket or device
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;  // a symbolic link (the link itself)
constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
// Not a Windows attribute: set by FindFirstFileA/FindNextFileA on an entry whose POSIX
// name cannot be written as a Windows name. cFileName then holds '?' in place of each
// such character, so any use of it fails with ERROR_INVALID_NAME; FindPosixName gives
// the real name for the error report.
constexpr DWORD FILE_ATTRIBUTE_UNNAMEABLE = 0x80000000u;
#define INVALID_SET_FILE_POINTER (static_cast<DWORD>(-1))
#define INVALID_FILE_SIZE (static_cast<DWORD>(-1))
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
struct SYSTEMTIME {
    WORD wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};
struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime, ftLastAccessTime, ftLastWriteTime;
    DWORD nFileSizeHigh, nFileSizeLow;
    char cFileName[MAX_PATH];
    char cAlternateFileName[14];
};

// Files
HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD shareMode, void* security, DWORD creation, DWORD attributes,
                   HANDLE templateFile);
BOOL CloseHandle(HANDLE handle);
BOOL ReadFile(HANDLE file, void* buffer, DWORD toRead, DWORD* read, void* overlapped);
BOOL WriteFile(HANDLE file, const void* buffer, DWORD toWrite, DWORD* written, void* overlapped);
DWORD GetFileSize(HANDLE file, DWORD* high);
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method);
BOOL DeleteFileA(LPCSTR path);
BOOL MoveFileA(LPCSTR from, LPCSTR to);  // never replaces an existing target
// With MOVEFILE_REPLACE_EXISTING, one atomic rename over an existing file (never over a
// directory); without it, MoveFileA.
BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags);
// Not Win32: MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) for many files at once, with
// its checks and its errors, each move one rename(2). The moves are grouped by the
// directory of their target: a group's moves run in their order on one thread, its
// directory mapped, opened and read once; groups run side by side (renames in different
// directories do not wait for each other). A group stops at its first failure: the moves
// after it are not tried and get its error. A missing source (ERROR_FILE_NOT_FOUND) moves
// nothing and does not stop the group.
struct FILE_MOVE {
    LPCSTR from;
    LPCSTR to;
    DWORD error;  // set: 0 when moved
};
struct FILE_MOVE_CALLBACKS {
    // Before a move refused for a held or read-only target is tried once more (the
    // group's thread: several may run at once).
    std::function<void(std::size_t move)> beforeRetry;
    // After each move done (any thread).
    std::function<void(std::size_t move)> moved;
    // The number of moves done, on the calling thread, every tenth of a second and at the end.
    std::function<void(std::size_t done)> progress;
};
// TRUE when every move was done.
BOOL ReplaceFilesA(FILE_MOVE* moves, std::size_t count, const FILE_MOVE_CALLBACKS& callbacks);
BOOL FlushFileBuffers(HANDLE file);
// Not Win32: writes to disk everything of the file system holding path (syncfs), so that
// many files and their directories are durable in one call.
BOOL FlushFileSystemA(LPCSTR path);
// Of the file system holding path (or that would hold it: the nearest existing directory
// above a missing path), only the longest name it takes, in bytes of the POSIX (UTF-8)
// name (pathconf _PC_NAME_MAX); the other outputs are zero or empty. Any directory
// may be given, not only a volume's root.
BOOL GetVolumeInformationA(LPCSTR rootPath, LPSTR volumeName, DWORD volumeNameSize, DWORD* serialNumber,
                           DWORD* maximumComponentLength, DWORD* fileSystemFlags, LPSTR fileSystemName,
                           DWORD fileSystemNameSize);
BOOL CopyFileA(LPCSTR from, LPCSTR to, BOOL failIfExists);
DWORD GetFileAttributesA(LPCSTR path);                   // of a link itself: FILE_ATTRIBUTE_REPARSE_POINT
BOOL SetFileAttributesA(LPCSTR path, DWORD attributes);  // only the read-only bit; refused on a link
HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* data);
BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data);
BOOL FindClose(HANDLE find);
// The POSIX (UTF-8) name of the entry the finder returned last; nullptr for a bad handle.
const char* FindPosixName(HANDLE find);
BOOL CreateDirectoryA(LPCSTR path, void* security);
BOOL RemoveDirectoryA(LPCSTR path);
DWORD GetTempPathA(DWORD size, LPSTR buffer);

// Errors
DWORD GetLastError();
void SetLastError(DWORD code);
// The French system text of an error code (no trailing line break); "" when unknown.
const char* SystemErrorText(DWORD code);
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x1000;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x200;
DWORD FormatMessageA(DWORD flags, const void* source, DWORD messageId, DWORD languageId, LPSTR buffer, DWORD size,
                     void* arguments);

// Threads and synchronisation
void Sleep(DWORD milliseconds);
DWORD GetTickCount();
DWORD GetCurrentThreadId();
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
HANDLE CreateEventA(void* security, BOOL manualReset, BOOL initialState, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);  // events and threads

struct CRITICAL_SECTION {
    void* impl;
};
void InitializeCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);

// Worker threads are created suspended (CREATE_SUSPENDED) or running. Suspending is a
// pause that the worker observes at its next safe point (SafePoint()); SuspendThread
// returns once the worker is paused there or has ended.
using LPTHREAD_START_ROUTINE = DWORD (*)(void* parameter);
constexpr DWORD CREATE_SUSPENDED = 0x4;
HANDLE CreateThread(void* security, std::size_t stackSize, LPTHREAD_START_ROUTINE start, void* parameter, DWORD flags,
                    DWORD* threadId);
DWORD ResumeThread(HANDLE thread);
DWORD SuspendThread(HANDLE thread);
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
constexpr DWORD STILL_ACTIVE = 259;
// Called by a worker thread at the points where it may be paused.
void SafePoint();
// While SuspendThread waits for a worker to reach its safe point, the calling thread
// runs this function every few milliseconds: the class library delivers there the
// messages sent to that thread, so a worker blocked in SendMessage cannot deadlock
// the pause. nullptr (the default) waits without running anything.
using ThreadWaitPump = void (*)();
void SetSuspendWaitPump(ThreadWaitPump pump);

// System
HANDLE GetCurrentProcess();
BOOL TerminateProcess(HANDLE process, UINT exitCode);  // the current process only: killed at once
// Only (SIZE_T)-1 for both, on the current process: as many pages as possible leave the
// working set (the allocator's free memory is given back to the system).
BOOL SetProcessWorkingSetSize(HANDLE process, std::size_t minimum, std::size_t maximum);
BOOL GetComputerNameA(LPSTR buffer, DWORD* size);  // 15 characters at most
short GetKeyState(int virtualKey);                 // not pressed when no user interface runs
LCID GetUserDefaultLCID();                         // 1036, French
void GetLocalTime(SYSTEMTIME* time);
HMODULE LoadLibraryA(LPCSTR name);  // "X.dll": libX.so, then X.so
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);
HINSTANCE ShellExecuteA(void* window, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                        int showCommand);  // "open": the desktop's opener;
                                           // SE_ERR_NOASSOC when none starts or it refuses
// Not Win32: ShellExecuteA calls this with the POSIX path of a document it is about to
// open (never a web address), so that a host can ready the file for the person first.
// nullptr (the default) opens documents as they are.
using ShellOpenHook = void (*)(const char* posixPath);
void SetShellOpenHook(ShellOpenHook hook);
constexpr int SW_SHOWNORMAL = 1;

#if defined(_WIN32)
}  // namespace win32api
#if !defined(ZAV_WIN32_LAYER_IMPLEMENTATION)
using namespace win32api;
#endif
#endif
