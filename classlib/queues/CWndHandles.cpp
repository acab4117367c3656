// CWnd on the library's own window table: handles, subclassing by chained objects, the
// parent and control id of each handle, and the wait for a worker's pause that serves
// the messages sent to the waiting thread.
#include "classlib/core/CWnd.h"

#include "classlib/queues/MessageQueue.h"
#include "classlib/queues/WindowTable.h"

void CWnd::serveSentMessages() { MessageQueue::Current()->ServeSent(); }

CWnd* CWnd::FromHandle(HWND window) {
    WindowTable::Entry entry;
    return WindowTable::Find(window, entry) ? entry.target : nullptr;
}

HWND CWnd::RegisterHandle(CWnd* parent, int controlId) {
    installSuspendWaitPump();
    MessageQueue::Current();  // the owner thread must have a queue to receive messages
    // A window without a parent is entered under parent 0.
    m_hWnd = WindowTable::Register(this, parent ? parent->m_hWnd : HWND(), controlId);
    return m_hWnd;
}

BOOL CWnd::CreateMessageWindow(CWnd* parent) {
    // An object holds one handle at a time; a second registration would lose the first.
    if (m_hWnd) return FALSE;
    return RegisterHandle(parent, 0) != 0;
}

void CWnd::ReleaseHandle() {
    const HWND handle = m_hWnd;
    if (!handle) return;
    WindowTable::Entry entry;
    if (WindowTable::Find(handle, entry)) {
        // The timers live in the queue of the thread that registered the window, which need not be
        // the calling one; the queue is null once that thread has ended.
        if (std::shared_ptr<MessageQueue> owner = MessageQueue::ForThread(entry.thread)) owner->KillTimers(handle);
        WindowTable::Unregister(handle);
        // Detaches every object chained on the handle, from the current target down. The next link
        // is read before it is cleared, or the walk would stop at the first object.
        for (CWnd* wnd = entry.target; wnd;) {
            CWnd* next = wnd->m_pSuper;
            wnd->m_hWnd = 0;
            wnd->m_pSuper = nullptr;
            wnd = next;
        }
    }
    // Still needed when the handle has already left the table, as the loop above then does not
    // run.
    m_hWnd = 0;
    m_pSuper = nullptr;
}

BOOL CWnd::DestroyWindow() {
    if (!m_hWnd) return FALSE;
    // Destruction belongs to the object at the bottom of the chain, so a call on a subclassing
    // object is passed down to it.
    CWnd* bottom = this;
    while (bottom->m_pSuper) bottom = bottom->m_pSuper;
    if (bottom != this) return bottom->DestroyWindow();
    // Sent while the handle is still registered: once it has left the table, messages to it find
    // no target.
    SendMessage(WM_DESTROY);
    DestroyNative();
    ReleaseHandle();
    PostNcDestroy();  // may delete this
    return TRUE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Hands the message one object down the chain; the bottom object answers 0.
    return m_pSuper ? m_pSuper->WindowProc(message, wParam, lParam) : 0;
}

CWnd* CWnd::GetParent() const {
    WindowTable::Entry entry;
    return WindowTable::Find(m_hWnd, entry) ? FromHandle(entry.parent) : nullptr;
}

int CWnd::GetDlgCtrlID() const {
    WindowTable::Entry entry;
    return WindowTable::Find(m_hWnd, entry) ? entry.controlId : 0;
}

CWnd* CWnd::GetDlgItem(int id) const {
    if (!m_hWnd) return nullptr;
    return FromHandle(WindowTable::FindChild(m_hWnd, id));
}

BOOL CWnd::SubclassWindow(HWND window) {
    WindowTable::Entry entry;
    // Refuses an object that already has a handle, and one that is already the target, which would
    // otherwise become its own m_pSuper.
    if (m_hWnd || !WindowTable::Find(window, entry) || entry.target == this) return FALSE;
    // The former target is linked before the table points here, so the first message to arrive can
    // already be passed down.
    m_pSuper = entry.target;
    WindowTable::SetTarget(window, this);
    m_hWnd = window;
    PreSubclassWindow();
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    if (!parent) return FALSE;
    const HWND child = WindowTable::FindChild(parent->m_hWnd, static_cast<int>(id));
    return child ? SubclassWindow(child) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
    const HWND handle = m_hWnd;
    WindowTable::Entry entry;
    if (!handle || !WindowTable::Find(handle, entry)) return 0;
    // On top of the chain, the object below becomes the target again. If there is none the target
    // becomes null: the handle stays registered and its messages answer 0.
    if (entry.target == this) {
        WindowTable::SetTarget(handle, m_pSuper);
    } else {
        leaveChain(entry.target);
    }
    m_pSuper = nullptr;
    m_hWnd = 0;
    return handle;
}
