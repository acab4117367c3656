// Shared plumbing of the Win32 layer: error codes from errno, the handle table,
// and the path mapping with the last error set.
#pragma once

#include "platform/Win32.h"

#include <memory>
#include <string>

namespace win32 {

// The Win32 code for what POSIX reported.
DWORD ErrorFromErrno(int err);
// Sets the last error and answers FALSE, for the common failure return.
BOOL Fail(DWORD code);
// ENOENT means 2 when the parent directory exists, 3 when it does not.
DWORD MissingError(const std::string& posixPath);

// Every kernel object behind a HANDLE derives from this; the table owns one
// reference, so CloseHandle during another thread's wait stays safe.
struct KernelObject {
    virtual ~KernelObject() = default;
};
HANDLE Register(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> LookupObject(HANDLE handle);
bool Unregister(HANDLE handle);

template <class T>
std::shared_ptr<T> Lookup(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(LookupObject(handle));
}

// For the layer's other file code (DirectoryBelow): CreateFileA's share-mode locks on an
// open descriptor, a file handle that owns a descriptor from then on, whether a file is
// held by an opener of the layer (named relative to an open directory, never through a
// link), and the write bits "read-only off" gives back.
bool LockForSharing(int fd, DWORD access, DWORD shareMode);
HANDLE RegisterFile(int fd, DWORD access);
bool HeldByAnOpenerAt(int directoryFd, const std::string& name);
unsigned WriteBitsOfUmask();

// PathMap::ToPosix with the last error set on failure.
bool ToPosix(LPCSTR path, std::string& posixPath);

}  // namespace win32
