#include "classlib/winsys/SystemHandles.h"

#include "classlib/winsys/CheckLists.h"

#include <atomic>
#include <map>
#include <mutex>

namespace {

constexpr UINT kNcDestroy = 0x0082;  // WM_NCDESTROY
constexpr UINT kSetText = 0x000C;    // WM_SETTEXT

struct Entry {
    CWnd* target = nullptr;
    void* previous = nullptr;  // the replaced window procedure; null for a dialog
    bool dialog = false;
    bool defaultReached = false;  // the message being handled reached the bottom
};

std::mutex& tableMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
std::map<std::uint32_t, Entry>& table() {
    static auto* entries = new std::map<std::uint32_t, Entry>;
    return *entries;
}

bool find(HWND window, Entry& entry) {
    std::lock_guard<std::mutex> lock(tableMutex());
    auto it = table().find(window);
    if (it == table().end()) return false;
    entry = it->second;
    return true;
}

std::intptr_t windowProcedure(sysui::Handle window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam);

std::atomic<TextSetHook>& textSetHook() {
    static std::atomic<TextSetHook> hook{nullptr};
    return hook;
}

}  // namespace

void SetTextSetHook(TextSetHook hook) { textSetHook().store(hook); }

LRESULT SystemHandles::Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool& reachedDefault) {
    CWnd* target = nullptr;
    bool saved = false;
    {
        std::lock_guard<std::mutex> lock(tableMutex());
        auto it = table().find(window);
        if (it == table().end()) {
            reachedDefault = true;
            return 0;
        }
        target = it->second.target;
        saved = it->second.defaultReached;
        it->second.defaultReached = false;
    }
    const LRESULT result = target->WindowProc(message, wParam, lParam);
    std::lock_guard<std::mutex> lock(tableMutex());
    auto it = table().find(window);
    reachedDefault = it == table().end() || it->second.defaultReached;
    if (it != table().end()) it->second.defaultReached = saved;
    return result;
}

namespace {

std::intptr_t windowProcedure(sysui::Handle window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    Entry entry;
    if (!find(window, entry)) return sysui::DefaultProcedure(window, message, wParam, lParam);
    if (CheckLists::Input(window, message, wParam, lParam)) return 0;
    if (message == kNcDestroy) {
        // The object lets the window go; the system's procedure ends it.
        CheckLists::Forget(window);
        SystemHandles::Release(window);
        return entry.previous ? sysui::CallPrevious(entry.previous, window, message, wParam, lParam)
                              : sysui::DefaultProcedure(window, message, wParam, lParam);
    }
    bool reachedDefault = false;
    const std::intptr_t result = SystemHandles::Dispatch(window, message, wParam, lParam, reachedDefault);
    if (message == kSetText)
        if (const TextSetHook hook = textSetHook().load()) hook(entry.target);
    return result;
}

}  // namespace

void SystemHandles::Attach(CWnd* object, HWND window, bool dialog) {
    Entry entry;
    entry.target = object;
    entry.dialog = dialog;
    if (!dialog) entry.previous = sysui::Subclass(window, &windowProcedure);
    object->m_hWnd = window;
    std::lock_guard<std::mutex> lock(tableMutex());
    table()[window] = entry;
}

void SystemHandles::Release(HWND window) {
    Entry entry;
    {
        std::lock_guard<std::mutex> lock(tableMutex());
        auto it = table().find(window);
        if (it == table().end()) return;
        entry = it->second;
        table().erase(it);
    }
    if (entry.previous && sysui::IsWindow(window)) sysui::Unsubclass(window, entry.previous);
    for (CWnd* object = entry.target; object;) {
        CWnd* next = object->m_pSuper;
        object->m_hWnd = 0;
        object->m_pSuper = nullptr;
        object = next;
    }
}

CWnd* SystemHandles::Target(HWND window) {
    Entry entry;
    return find(window, entry) ? entry.target : nullptr;
}

bool SystemHandles::SetTarget(HWND window, CWnd* object) {
    std::lock_guard<std::mutex> lock(tableMutex());
    auto it = table().find(window);
    if (it == table().end()) return false;
    it->second.target = object;
    return true;
}

LRESULT SystemHandles::Default(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    void* previous = nullptr;
    {
        std::lock_guard<std::mutex> lock(tableMutex());
        auto it = table().find(window);
        if (it == table().end()) return 0;
        if (it->second.dialog) {
            it->second.defaultReached = true;
            return 0;
        }
        previous = it->second.previous;
    }
    return previous ? sysui::CallPrevious(previous, window, message, wParam, lParam)
                    : sysui::DefaultProcedure(window, message, wParam, lParam);
}
