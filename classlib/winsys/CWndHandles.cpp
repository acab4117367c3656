// CWnd on the system's windows: a handle is the system's, subclassing replaces the
// window's procedure (objects on one window chain as on the library's own table), and the
// wait for a worker's pause serves the messages other threads send meanwhile.
#include "classlib/core/CWnd.h"

#include "classlib/core/WinMessages.h"
#include "classlib/winsys/SystemHandles.h"

void CWnd::serveSentMessages() { sysui::ServeSentMessages(); }

CWnd* CWnd::FromHandle(HWND window) { return SystemHandles::Target(window); }

// A window of this library that the system made (a dialog's, a control's) joins the
// table when it is attached; only message-only windows are made here.
HWND CWnd::RegisterHandle(CWnd*, int) {
    installSuspendWaitPump();
    return m_hWnd;
}

BOOL CWnd::CreateMessageWindow(CWnd*) {
    if (m_hWnd) return FALSE;
    RegisterHandle(nullptr, 0);
    const HWND window = sysui::CreateMessageWindow(&sysui::DefaultProcedure);
    if (!window) return FALSE;
    SystemHandles::Attach(this, window, false);
    return TRUE;
}

void CWnd::ReleaseHandle() {
    if (m_hWnd) SystemHandles::Release(m_hWnd);
    m_hWnd = 0;
    m_pSuper = nullptr;
}

BOOL CWnd::DestroyWindow() {
    if (!m_hWnd) return FALSE;
    CWnd* bottom = this;
    while (bottom->m_pSuper) bottom = bottom->m_pSuper;
    if (bottom != this) return bottom->DestroyWindow();
    const HWND window = m_hWnd;
    DestroyNative();
    if (sysui::IsWindow(window)) sysui::Destroy(window);  // WM_DESTROY reaches OnDestroy
    ReleaseHandle();
    PostNcDestroy();  // may delete this
    return TRUE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return m_pSuper ? m_pSuper->WindowProc(message, wParam, lParam)
                    : SystemHandles::Default(m_hWnd, message, wParam, lParam);
}

CWnd* CWnd::GetParent() const { return m_hWnd ? FromHandle(sysui::Parent(m_hWnd)) : nullptr; }

int CWnd::GetDlgCtrlID() const { return m_hWnd ? sysui::ControlId(m_hWnd) : 0; }

CWnd* CWnd::GetDlgItem(int id) const { return m_hWnd ? FromHandle(sysui::DialogItem(m_hWnd, id)) : nullptr; }

BOOL CWnd::SubclassWindow(HWND window) {
    if (m_hWnd || !window || !sysui::IsWindow(window)) return FALSE;
    CWnd* current = SystemHandles::Target(window);
    if (current == this) return FALSE;
    if (current) {
        m_pSuper = current;
        SystemHandles::SetTarget(window, this);
        m_hWnd = window;
    } else {
        SystemHandles::Attach(this, window, false);
    }
    PreSubclassWindow();
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    if (!parent || !parent->m_hWnd) return FALSE;
    const HWND child = sysui::DialogItem(parent->m_hWnd, static_cast<int>(id));
    return child ? SubclassWindow(child) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
    const HWND handle = m_hWnd;
    CWnd* target = handle ? SystemHandles::Target(handle) : nullptr;
    if (!target) return 0;
    if (target == this) {
        if (m_pSuper)
            SystemHandles::SetTarget(handle, m_pSuper);
        else
            SystemHandles::Release(handle);
    } else {
        leaveChain(target);
    }
    m_pSuper = nullptr;
    m_hWnd = 0;
    return handle;
}
