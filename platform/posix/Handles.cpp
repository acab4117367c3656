// The table of live handles: a HANDLE is the address of its kernel object, valid
// only while the table holds it, so a closed or forged handle is refused.
#include "platform/posix/Internal.h"

#include <mutex>
#include <unordered_map>

namespace {

struct HandleTable {
    std::mutex mutex;
    std::unordered_map<HANDLE, std::shared_ptr<win32::KernelObject>> objects;
};

HandleTable& Table() {
    static HandleTable table;
    return table;
}

}  // namespace

namespace win32 {

HANDLE Register(std::shared_ptr<KernelObject> object) {
    HANDLE handle = object.get();
    HandleTable& table = Table();
    std::lock_guard lock(table.mutex);
    table.objects.emplace(handle, std::move(object));
    return handle;
}

std::shared_ptr<KernelObject> LookupObject(HANDLE handle) {
    HandleTable& table = Table();
    std::lock_guard lock(table.mutex);
    const auto it = table.objects.find(handle);
    return it == table.objects.end() ? nullptr : it->second;
}

bool Unregister(HANDLE handle) {
    std::shared_ptr<KernelObject> object;  // destroyed outside the lock: it may join a thread
    HandleTable& table = Table();
    {
        std::lock_guard lock(table.mutex);
        const auto it = table.objects.find(handle);
        if (it == table.objects.end()) return false;
        object = std::move(it->second);
        table.objects.erase(it);
    }
    return true;
}

}  // namespace win32

BOOL CloseHandle(HANDLE handle) {
    if (!win32::Unregister(handle)) return win32::Fail(ERROR_INVALID_HANDLE);
    return TRUE;
}
