// Descriptors for the layer's file handles on Windows: C runtime descriptors over handles.
// A handle's descriptor is made over a duplicate of it and closed with the handle
// (CloseHandle forgets it), so it lives, and the share mode's lock with it, exactly as long.
#include "platform/windows/Layer.h"

#include "platform/PosixFile.h"

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <map>

namespace {

// A slim lock: it never makes a kernel object, so CloseHandle's call here makes no handle
// that could take the value of the one being closed.
SRWLOCK descriptorsLock = SRWLOCK_INIT;

struct Held {
    Held() { ::AcquireSRWLockExclusive(&descriptorsLock); }
    ~Held() { ::ReleaseSRWLockExclusive(&descriptorsLock); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
};

// Made before any thread runs and used until the process ends; CloseHandle looks in it only
// once a descriptor was made, so closing any other handle costs nothing more.
std::map<HANDLE, int>* const descriptorTable = new std::map<HANDLE, int>;
std::atomic<bool> anyDescriptor{false};

std::map<HANDLE, int>& descriptors() { return *descriptorTable; }

}  // namespace

// The header's names are outside the layer's namespace.
int PosixFileDescriptor(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || ::GetFileType(handle) != FILE_TYPE_DISK) {
        win32api::Fail(ERROR_INVALID_HANDLE);
        return -1;
    }
    const Held lock;
    auto found = descriptors().find(handle);
    if (found != descriptors().end()) return found->second;
    HANDLE copy = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy, 0, FALSE,
                           DUPLICATE_SAME_ACCESS))
        return -1;
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(copy), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(copy);
        win32api::Fail(ERROR_INVALID_HANDLE);
        return -1;
    }
    descriptors()[handle] = fd;
    anyDescriptor = true;
    return fd;
}

void win32api::ForgetPosixFileDescriptor(HANDLE handle) {
    if (!anyDescriptor) return;
    const Held lock;
    auto found = descriptors().find(handle);
    if (found == descriptors().end()) return;
    ::_close(found->second);
    descriptors().erase(found);
}

int OpenListedFileDescriptor(LPCSTR path) {
    HANDLE file = win32api::CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -1;
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(file);
        win32api::Fail(ERROR_TOO_MANY_OPEN_FILES);
    }
    return fd;
}

void CloseListedFile(int descriptor) {
    if (descriptor >= 0) ::_close(descriptor);
}
