/*
 * Routes window messages to their handlers and turns window-state calls into messages. WindowProc
 * asks OnWndMsg, which sends commands and notifications to their own handlers and looks other
 * messages up in the message map; what comes back FALSE goes on to DefWindowProc. Calls such as
 * EnableWindow or GetWindowText keep no state here but ask the window by message, and the
 * dialog-item calls do the same on a child. Objects sharing one subclassed window are linked
 * through m_pSuper.
 */
#include "classlib/core/CWnd.h"

#include <atomic>
#include <mutex>
#include <string>

namespace {
std::atomic<void (*)()> suspendWaitHook{nullptr};
}  // namespace

CWnd::CWnd() = default;

CWnd::~CWnd() {
    if (!m_hWnd) return;
    // With a previous object on the window, this one only steps out of the chain; without one, the
    // handle itself is freed.
    if (m_pSuper)
        UnsubclassWindow();
    else
        ReleaseHandle();
}

void CWnd::SetSuspendWaitHook(void (*hook)()) { suspendWaitHook.store(hook); }

void CWnd::installSuspendWaitPump() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        SetSuspendWaitPump([] {
            serveSentMessages();
            // A single load, so the pointer tested is the one called even if another thread
            // changes the hook in between. Reading it on each run also lets the hook be set before
            // or after the pump is installed.
            if (void (*const hook)() = suspendWaitHook.load()) hook();
        });
    });
}

// Links the object in front of this one to the one behind it: for first, second, third, removing
// second leaves first pointing at third. When this object is top itself, nothing points to it and
// no link changes.
void CWnd::leaveChain(CWnd* top) {
    for (CWnd* wnd = top; wnd; wnd = wnd->m_pSuper)
        if (wnd->m_pSuper == this) {
            wnd->m_pSuper = m_pSuper;
            return;
        }
}

// The root of every map chain: its null base function ends the outer loop of findEntry, and the
// entry with a null pfn ends the inner one.
const AFX_MSGMAP* CWnd::GetThisMessageMap() {
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}

const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

// The first match wins, so a derived class's entry hides its base's, and within one map the
// earlier entry hides the later. Commands and notifications must match the code and fall in the
// inclusive id range: an entry for 100 to 105 takes 105 but not 106.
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
    // Both kinds return from here even when unhandled, because the lookup below passes 0 for code
    // and id and could not match them properly.
    if (message == WM_COMMAND) return OnCommand(wParam, lParam);
    if (message == WM_NOTIFY) return OnNotify(wParam, lParam, result);
    // A map entry returns before the virtual calls below, so a class using ON_WM_TIMER gets
    // OnTimer once per message, not twice.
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
    // The high word carries the notification code and the low word the control id: 0x03000065
    // means code 0x300 and id 101. The handler's return value is dropped, so the sender gets the 0
    // set in OnWndMsg.
    const AFX_MSGMAP_ENTRY* entry = findEntry(GetMessageMap(), WM_COMMAND, HIWORD(wParam), LOWORD(wParam));
    if (!entry) return FALSE;
    entry->pfn(this, wParam, lParam);
    return TRUE;
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* result) {
    // Code and id come from the header lParam points to, so a null one counts as unhandled. Here
    // the handler's return value does reach the sender, through result.
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
    if (!header) return FALSE;
    const AFX_MSGMAP_ENTRY* entry =
        findEntry(GetMessageMap(), WM_NOTIFY, header->code, static_cast<UINT>(header->idFrom));
    if (!entry) return FALSE;
    *result = entry->pfn(this, 0, lParam);
    return TRUE;
}

void CWnd::OnTimer(UINT_PTR) {}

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
    // Terminated before sending, so the caller reads an empty string if nothing answers the
    // message.
    buffer[0] = '\0';
    return static_cast<int>(SendMessage(WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int CWnd::GetWindowTextLength() const { return static_cast<int>(SendMessage(WM_GETTEXTLENGTH)); }

void CWnd::GetWindowText(Chaine& text) const {
    const int length = GetWindowTextLength();
    // One byte more than the text for the terminator: a length of 5 asks with size 6. The result
    // is cut to the count actually copied, since the text may have changed between the two
    // messages.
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
    // Read before the message changes it: the return value is the former state, TRUE when the
    // window was disabled.
    const BOOL wasDisabled = IsWindowEnabled() ? FALSE : TRUE;
    SendMessage(WM_ENABLE, enable ? TRUE : FALSE);
    return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const { return SendMessage(WM_ZAV_ISENABLED) ? TRUE : FALSE; }

BOOL CWnd::ShowWindow(int command) {
    const BOOL wasVisible = IsWindowVisible();
    // Any command but SW_HIDE counts as showing; the exact command travels in lParam.
    SendMessage(WM_SHOWWINDOW, command == SW_HIDE ? FALSE : TRUE, command);
    return wasVisible;
}

BOOL CWnd::IsWindowVisible() const { return SendMessage(WM_ZAV_ISVISIBLE) ? TRUE : FALSE; }

CWnd* CWnd::SetFocus() {
    SendMessage(WM_ZAV_SETFOCUS);
    return nullptr;
}

void CWnd::SetDlgItemText(int id, LPCTSTR text) {
    if (CWnd* item = GetDlgItem(id)) item->SetWindowText(text);
}

int CWnd::GetDlgItemText(int id, Chaine& text) const {
    // Emptied first, so a missing control yields empty text and 0, not the caller's old content.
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

BOOL CWnd::Attach(HWND window) { return SubclassWindow(window); }

HWND CWnd::Detach() { return UnsubclassWindow(); }
