// Descriptors for the layer's file handles on Windows: C runtime descriptors over handles.
// A handle's descriptor is made over a duplicate of it and closed with the handle
// (CloseHandle forgets it), so it lives, and the share mode's lock with it, exactly as long.
#include "platform/windows/Layer.h"

#include "platform/PosixFile.h"

#include <fcntl.h>
#include <io.h>

#include <map>
#include <mutex>

namespace {

std::mutex& descriptorsMutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<HANDLE, int>& descriptors() {
    static std::map<HANDLE, int>* table = new std::map<HANDLE, int>;  // used until the process ends
    return *table;
}

}  // namespace

// The header's names are outside the layer's namespace.
int PosixFileDescriptor(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || ::GetFileType(handle) != FILE_TYPE_DISK) {
        win32api::Fail(ERROR_INVALID_HANDLE);
        return -1;
    }
    std::lock_guard lock(descriptorsMutex());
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
    return fd;
}

void win32api::ForgetPosixFileDescriptor(HANDLE handle) {
    std::lock_guard lock(descriptorsMutex());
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
