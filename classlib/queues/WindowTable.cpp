/*
 * Keeps the process-wide table that maps each handle to its target object, owner thread, parent
 * and control id. One mutex guards it, and lookups give out copies, so callers run handlers
 * without the lock. The table does not own the targets: whoever destroys a window must unregister
 * it.
 */
#include "classlib/queues/WindowTable.h"

#include "classlib/queues/MessageQueue.h"

#include <map>
#include <mutex>

namespace {

std::mutex& tableMutex() {
    static std::mutex* mutex = new std::mutex;  // never destroyed: windows may outlive statics
    return *mutex;
}

std::map<HWND, WindowTable::Entry>& table() {
    static auto* entries = new std::map<HWND, WindowTable::Entry>;
    return *entries;
}

}  // namespace

HWND WindowTable::Register(CWnd* target, HWND parent, int controlId) {
    static std::uint32_t next = 0x00010000;  // never 0, never reused
    std::lock_guard<std::mutex> lock(tableMutex());
    // Taken under the lock, so no two threads get the same handle; the first ones are 0x10000,
    // 0x10004 and 0x10008.
    const HWND handle = next;
    next += 4;
    // The registering thread becomes the owner, the one whose queue receives the window's
    // messages.
    table()[handle] = Entry{target, MessageQueue::CurrentThreadNumber(), parent, controlId};
    return handle;
}

void WindowTable::Unregister(HWND window) {
    std::lock_guard<std::mutex> lock(tableMutex());
    table().erase(window);
}

bool WindowTable::Find(HWND window, Entry& entry) {
    std::lock_guard<std::mutex> lock(tableMutex());
    auto it = table().find(window);
    if (it == table().end()) return false;
    entry = it->second;
    return true;
}

bool WindowTable::SetTarget(HWND window, CWnd* target) {
    std::lock_guard<std::mutex> lock(tableMutex());
    auto it = table().find(window);
    if (it == table().end()) return false;
    // Only the target changes; thread, parent and control id stay, so subclassing leaves a
    // window's place intact.
    it->second.target = target;
    return true;
}

HWND WindowTable::FindChild(HWND parent, int controlId) {
    std::lock_guard<std::mutex> lock(tableMutex());
    // The map runs in handle order, so among siblings with the same id the first one registered is
    // found.
    for (const auto& [handle, entry] : table())
        if (entry.parent == parent && entry.controlId == controlId) return handle;
    return 0;
}

std::vector<HWND> WindowTable::Children(HWND parent) {
    std::vector<HWND> children;
    std::lock_guard<std::mutex> lock(tableMutex());
    for (const auto& [handle, entry] : table())
        if (entry.parent == parent) children.push_back(handle);
    return children;
}
