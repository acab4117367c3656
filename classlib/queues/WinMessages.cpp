/*
 * Offers the Windows message calls on top of the thread queues. Calls that name a window look up
 * its owner thread in WindowTable and work on that thread's queue, so they can be made from
 * another thread. GetMessage, PeekMessage, PumpWaitingMessages and PostQuitMessage use the calling
 * thread's own queue, creating it if needed.
 */
#include "classlib/core/WinMessages.h"

#include "classlib/queues/MessageQueue.h"
#include "classlib/queues/WindowTable.h"

#include <algorithm>

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowTable::Entry entry;
    if (!WindowTable::Find(window, entry)) return 0;
    const MSG msg{window, message, wParam, lParam, 0};
    // On the owner thread the procedure is called directly, ahead of whatever is still queued.
    if (entry.thread == MessageQueue::CurrentThreadNumber()) return DispatchMessageToWindow(msg);
    std::shared_ptr<MessageQueue> owner = MessageQueue::ForThread(entry.thread);
    // The answer is also 0 when the owner thread has ended, so 0 alone does not prove that a
    // window handled the message.
    return owner ? owner->SendFromOtherThread(msg) : 0;
}

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowTable::Entry entry;
    if (!WindowTable::Find(window, entry)) return FALSE;
    std::shared_ptr<MessageQueue> owner = MessageQueue::ForThread(entry.thread);
    if (!owner) return FALSE;
    owner->Post(MSG{window, message, wParam, lParam, 0});
    return TRUE;
}

BOOL PostThreadMessage(DWORD threadNumber, UINT message, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<MessageQueue> owner = MessageQueue::ForThread(threadNumber);
    if (!owner) return FALSE;
    // Window 0 is never registered, so only a loop that reads the message itself can act on it;
    // dispatching it does nothing.
    owner->Post(MSG{0, message, wParam, lParam, 0});
    return TRUE;
}

void PostQuitMessage(int exitCode) {
    // Queued behind the messages already posted, which GetMessage therefore still returns before
    // it reports the end.
    MessageQueue::Current()->Post(MSG{0, WM_QUIT, static_cast<WPARAM>(exitCode), 0, 0});
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT milliseconds, void*) {
    WindowTable::Entry entry;
    if (!WindowTable::Find(window, entry)) return 0;
    std::shared_ptr<MessageQueue> owner = MessageQueue::ForThread(entry.thread);
    if (!owner) return 0;
    // The timer goes to the queue of the window's thread, so WM_TIMER is handled there whichever
    // thread set it.
    owner->SetTimer(window, id, milliseconds);
    return id;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
    WindowTable::Entry entry;
    if (!WindowTable::Find(window, entry)) return FALSE;
    std::shared_ptr<MessageQueue> owner = MessageQueue::ForThread(entry.thread);
    return owner && owner->KillTimer(window, id) ? TRUE : FALSE;
}

// The window and range arguments have no effect: the thread's next message is returned whatever
// its window.
BOOL GetMessage(MSG* message, HWND, UINT, UINT) { return MessageQueue::Current()->Get(message) ? TRUE : FALSE; }

BOOL PeekMessage(MSG* message, HWND, UINT, UINT, UINT remove) {
    // Any value other than PM_REMOVE leaves the message in the queue.
    return MessageQueue::Current()->Peek(message, remove == PM_REMOVE) ? TRUE : FALSE;
}

LRESULT DispatchMessage(const MSG* message) { return DispatchMessageToWindow(*message); }

int PumpWaitingMessages() { return MessageQueue::Current()->ProcessPending(); }

BOOL IsWindow(HWND window) {
    WindowTable::Entry entry;
    return WindowTable::Find(window, entry) ? TRUE : FALSE;
}

DWORD GetWindowThreadNumber(HWND window) {
    WindowTable::Entry entry;
    // Thread numbers start at 1, so 0 can only mean an unknown window.
    return WindowTable::Find(window, entry) ? entry.thread : 0;
}

HWND GetDlgItemHandle(HWND parent, int controlId) { return WindowTable::FindChild(parent, controlId); }

// Handles are numbered in creation order.
std::vector<HWND> ChildWindows(HWND parent) {
    std::vector<HWND> children = WindowTable::Children(parent);
    std::sort(children.begin(), children.end());
    return children;
}
