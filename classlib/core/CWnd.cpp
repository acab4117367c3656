#include "classlib/core/CWnd.h"

#include "classlib/core/MessageQueue.h"
#include "classlib/core/WindowTable.h"

#include <atomic>
#include <string>

CWnd::CWnd() = default;

CWnd::~CWnd() {
    if (!m_hWnd) return;
    if (m_pSuper)
        UnsubclassWindow();
    else
        ReleaseHandle();
}

CWnd* CWnd::FromHandle(HWND window) {
    WindowTable::Entry entry;
    return WindowTable::Find(window, entry) ? entry.target : nullptr;
}

const AFX_MSGMAP* CWnd::GetThisMessageMap() {
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}

const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

namespace {
std::atomic<void (*)()> suspendWaitHook{nullptr};

// While a thread waits for a worker to pause, it serves the messages sent to it: the
// worker may be blocked sending it one, before its next safe point.
void serveSentMessages() {
    MessageQueue::Current()->ServeSent();
    if (void (*const hook)() = suspendWaitHook.load()) hook();
}
}  // namespace

void CWnd::SetSuspendWaitHook(void (*hook)()) { suspendWaitHook.store(hook); }

HWND CWnd::RegisterHandle(CWnd* parent, int controlId) {
    static const bool pumpInstalled = (SetSuspendWaitPump(&serveSentMessages), true);
    (void)pumpInstalled;
    MessageQueue::Current();  // the owner thread must have a queue to receive messages
    m_hWnd = WindowTable::Register(this, parent ? parent->m_hWnd : HWND(), controlId);
    return m_hWnd;
}

BOOL CWnd::CreateMessageWindow(CWnd* parent) {
    if (m_hWnd) return FALSE;
    return RegisterHandle(parent, 0) != 0;
}

void CWnd::ReleaseHandle() {
    const HWND handle = m_hWnd;
    if (!handle) return;
    WindowTable::Entry entry;
    if (WindowTable::Find(handle, entry)) {
        if (std::shared_ptr<MessageQueue> owner = MessageQueue::ForThread(entry.thread)) owner->KillTimers(handle);
        WindowTable::Unregister(handle);
        for (CWnd* wnd = entry.target; wnd;) {
            CWnd* next = wnd->m_pSuper;
            wnd->m_hWnd = 0;
            wnd->m_pSuper = nullptr;
            wnd = next;
        }
    }
    m_hWnd = 0;
    m_pSuper = nullptr;
}

BOOL CWnd::DestroyWindow() {
    if (!m_hWnd) return FALSE;
    CWnd* bottom = this;
    while (bottom->m_pSuper) bottom = bottom->m_pSuper;
    if (bottom != this) return bottom->DestroyWindow();
    SendMessage(WM_DESTROY);
    DestroyNative();
    ReleaseHandle();
    PostNcDestroy();  // may delete this
    return TRUE;
}

const AFX_MSGMAP_ENTRY* CWnd::findEntry(const AFX_MSGMAP* map, UINT message, UINT code, UINT id) {
    for (; map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e) {
            if (e->nMessage != message) continue;
            if (message == WM_COMMAND || message == WM_NOTIFY) {
                if (e->nCode == code && id >= e->nID && id <= e->nLastID) return e;
            } else {
                return e;
            }
        }
    }
    return nullptr;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
    return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    *result = 0;
    if (message == WM_COMMAND) return OnCommand(wParam, lParam);
    if (message == WM_NOTIFY) return OnNotify(wParam, lParam, result);
    if (const AFX_MSGMAP_ENTRY* entry = findEntry(GetMessageMap(), message, 0, 0)) {
        *result = entry->pfn(this, wParam, lParam);
        return TRUE;
    }
    // Timers and destruction reach the virtual handlers even without a map entry.
    if (message == WM_TIMER) {
        OnTimer(static_cast<UINT_PTR>(wParam));
        return TRUE;
    }
    if (message == WM_DESTROY) {
        OnDestroy();
        return TRUE;
    }
    return FALSE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    const AFX_MSGMAP_ENTRY* entry = findEntry(GetMessageMap(), WM_COMMAND, HIWORD(wParam), LOWORD(wParam));
    if (!entry) return FALSE;
    entry->pfn(this, wParam, lParam);
    return TRUE;
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* result) {
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
    if (!header) return FALSE;
    const AFX_MSGMAP_ENTRY* entry =
        findEntry(GetMessageMap(), WM_NOTIFY, header->code, static_cast<UINT>(header->idFrom));
    if (!entry) return FALSE;
    *result = entry->pfn(this, 0, lParam);
    return TRUE;
}

void CWnd::OnTimer(UINT_PTR) {}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return m_pSuper ? m_pSuper->WindowProc(message, wParam, lParam) : 0;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::SendMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::PostMessage(m_hWnd, message, wParam, lParam);
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT milliseconds, void* timerProc) {
    return ::SetTimer(m_hWnd, id, milliseconds, timerProc);
}

BOOL CWnd::KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }

void CWnd::SetWindowText(LPCTSTR text) { SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")); }

int CWnd::GetWindowText(LPTSTR buffer, int size) const {
    if (!buffer || size <= 0) return 0;
    buffer[0] = '\0';
    return static_cast<int>(SendMessage(WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int CWnd::GetWindowTextLength() const { return static_cast<int>(SendMessage(WM_GETTEXTLENGTH)); }

void CWnd::GetWindowText(Chaine& text) const {
    const int length = GetWindowTextLength();
    std::string buffer(static_cast<std::size_t>(length) + 1, '\0');
    const int copied = GetWindowText(buffer.data(), length + 1);
    text = Chaine(buffer.data(), static_cast<std::size_t>(copied < 0 ? 0 : copied));
}

Chaine CWnd::GetWindowTextChaine() const {
    Chaine text;
    GetWindowText(text);
    return text;
}

BOOL CWnd::EnableWindow(BOOL enable) {
    const BOOL wasDisabled = IsWindowEnabled() ? FALSE : TRUE;
    SendMessage(WM_ENABLE, enable ? TRUE : FALSE);
    return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const { return SendMessage(WM_ZAV_ISENABLED) ? TRUE : FALSE; }

BOOL CWnd::ShowWindow(int command) {
    const BOOL wasVisible = IsWindowVisible();
    SendMessage(WM_SHOWWINDOW, command == SW_HIDE ? FALSE : TRUE, command);
    return wasVisible;
}

BOOL CWnd::IsWindowVisible() const { return SendMessage(WM_ZAV_ISVISIBLE) ? TRUE : FALSE; }

CWnd* CWnd::SetFocus() {
    SendMessage(WM_ZAV_SETFOCUS);
    return nullptr;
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

void CWnd::SetDlgItemText(int id, LPCTSTR text) {
    if (CWnd* item = GetDlgItem(id)) item->SetWindowText(text);
}

int CWnd::GetDlgItemText(int id, Chaine& text) const {
    text.Empty();
    if (CWnd* item = GetDlgItem(id)) item->GetWindowText(text);
    return static_cast<int>(text.Length());
}

void CWnd::CheckDlgButton(int id, UINT check) {
    if (CWnd* item = GetDlgItem(id)) item->SendMessage(BM_SETCHECK, check);
}

UINT CWnd::IsDlgButtonChecked(int id) const {
    CWnd* item = GetDlgItem(id);
    return item ? static_cast<UINT>(item->SendMessage(BM_GETCHECK)) : 0;
}

BOOL CWnd::SubclassWindow(HWND window) {
    WindowTable::Entry entry;
    if (m_hWnd || !WindowTable::Find(window, entry) || entry.target == this) return FALSE;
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
    if (entry.target == this) {
        WindowTable::SetTarget(handle, m_pSuper);
    } else {
        for (CWnd* wnd = entry.target; wnd; wnd = wnd->m_pSuper)
            if (wnd->m_pSuper == this) {
                wnd->m_pSuper = m_pSuper;
                break;
            }
    }
    m_pSuper = nullptr;
    m_hWnd = 0;
    return handle;
}

BOOL CWnd::Attach(HWND window) { return SubclassWindow(window); }

HWND CWnd::Detach() { return UnsubclassWindow(); }
