// CWnd: a window of the class library. A window is a handle in the library's table
// whose messages reach WindowProc on the thread that created it; WindowProc looks the
// message up in the message map of the most derived class first, then its bases, and
// falls back to DefWindowProc (where widget-backed windows do their default work).
// A message-only window (CreateMessageWindow) has no widget: it can live on any thread.
#pragma once

#include "classlib/core/WinMessages.h"
#include "classlib/core/WinUser.h"
#include "runtime/Chaine.h"

class CWnd;
class CDataExchange;

using AFX_PMSG = LRESULT (*)(CWnd* self, WPARAM wParam, LPARAM lParam);

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;  // WM_COMMAND, WM_NOTIFY or the message itself
    UINT nCode;     // notification code (WM_COMMAND, WM_NOTIFY)
    UINT nID;       // first control id
    UINT nLastID;   // last control id
    AFX_PMSG pfn;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

class CWnd {
public:
    CWnd();
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = 0;
    HWND GetSafeHwnd() const { return m_hWnd; }
    // The object that receives the messages of a handle (null when unknown).
    static CWnd* FromHandle(HWND window);
    // While a thread waits for a worker to pause (SuspendThread), it serves the messages
    // sent to it, then runs this hook: the user-interface layer keeps painting there.
    static void SetSuspendWaitHook(void (*hook)());

    // A hidden window with no widget, owned by the calling thread.
    BOOL CreateMessageWindow(CWnd* parent = nullptr);
    // Sends WM_DESTROY, takes the window down, frees the handle, then PostNcDestroy.
    virtual BOOL DestroyWindow();

    // Message handling
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual void OnTimer(UINT_PTR id);
    virtual void OnDestroy() {}
    virtual void PostNcDestroy() {}
    // Called once this object has subclassed a window (DDX_Control, SubclassDlgItem).
    virtual void PreSubclassWindow() {}
    virtual void DoDataExchange(CDataExchange*) {}

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    UINT_PTR SetTimer(UINT_PTR id, UINT milliseconds, void* timerProc = nullptr);
    BOOL KillTimer(UINT_PTR id);

    // Window state, through messages (so any thread may call them).
    void SetWindowText(LPCTSTR text);
    int GetWindowText(LPTSTR buffer, int size) const;
    void GetWindowText(Chaine& text) const;
    Chaine GetWindowTextChaine() const;
    int GetWindowTextLength() const;
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL ShowWindow(int command);
    BOOL IsWindowVisible() const;
    CWnd* SetFocus();
    CWnd* GetParent() const;
    int GetDlgCtrlID() const;
    CWnd* GetDlgItem(int id) const;
    void SetDlgItemText(int id, LPCTSTR text);
    int GetDlgItemText(int id, Chaine& text) const;
    void CheckDlgButton(int id, UINT check);
    UINT IsDlgButtonChecked(int id) const;

    // Subclassing: this object takes the messages of an existing window and passes what
    // it does not handle to the window's previous object.
    BOOL SubclassWindow(HWND window);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    HWND UnsubclassWindow();
    BOOL Attach(HWND window);  // same as subclassing here
    HWND Detach();

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
    // Registers a new handle for this object (the widget, if any, is made by the caller).
    HWND RegisterHandle(CWnd* parent, int controlId);
    // Takes down what stands behind the handle (a widget): called by DestroyWindow.
    virtual void DestroyNative() {}
    // Frees the handle: timers killed, table entry gone, every object on it detached.
    void ReleaseHandle();

private:
    friend class SystemHandles;  // the system's windows' table (Win32 back end)
    static const AFX_MSGMAP_ENTRY* findEntry(const AFX_MSGMAP* map, UINT message, UINT code, UINT id);
    // Once: a thread waiting for a worker's pause serves the messages sent to it (the
    // worker may be blocked sending it one), then runs the suspend-wait hook.
    static void installSuspendWaitPump();
    static void serveSentMessages();  // by the window system
    // Takes this object out of the chain of objects on its window, top being the first.
    void leaveChain(CWnd* top);
    CWnd* m_pSuper = nullptr;  // previous object of a subclassed window
};

// Message map macros, after the class library's own.
#define DECLARE_MESSAGE_MAP()                     \
protected:                                        \
    static const AFX_MSGMAP* GetThisMessageMap(); \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                        \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                 \
        using ThisClass [[maybe_unused]] = theClass;                                  \
        using TheBaseClass = baseClass;                                               \
        static const AFX_MSGMAP_ENTRY entries[] = {
#define END_MESSAGE_MAP()                                                      \
    { 0, 0, 0, 0, nullptr }                                                    \
    }                                                                          \
    ;                                                                          \
    static const AFX_MSGMAP map = {&TheBaseClass::GetThisMessageMap, entries}; \
    return &map;                                                               \
    }

#define ZAV_HANDLER(body)                                        \
    [](CWnd* self_, WPARAM wParam_, LPARAM lParam_) -> LRESULT { \
        ThisClass* self = static_cast<ThisClass*>(self_);        \
        (void)self;                                              \
        (void)wParam_;                                           \
        (void)lParam_;                                           \
        body                                                     \
    }

#define ON_COMMAND(id, fn)                                                                              \
    { WM_COMMAND, 0, static_cast<UINT>(id), static_cast<UINT>(id), ZAV_HANDLER(self->fn(); return 0;) } \
    ,
#define ON_COMMAND_RANGE(id, last, fn)                                 \
    {                                                                  \
        WM_COMMAND, 0, static_cast<UINT>(id), static_cast<UINT>(last), \
            ZAV_HANDLER(self->fn(LOWORD(wParam_)); return 0;)          \
    }                                                                  \
    ,
#define ON_CONTROL(code, id, fn)                                                           \
    {                                                                                      \
        WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), \
            ZAV_HANDLER(self->fn(); return 0;)                                             \
    }                                                                                      \
    ,
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)
#define ON_EN_KILLFOCUS(id, fn) ON_CONTROL(EN_KILLFOCUS, id, fn)
#define ON_CBN_SELCHANGE(id, fn) ON_CONTROL(CBN_SELCHANGE, id, fn)
#define ON_LBN_SELCHANGE(id, fn) ON_CONTROL(LBN_SELCHANGE, id, fn)
#define ON_LBN_DBLCLK(id, fn) ON_CONTROL(LBN_DBLCLK, id, fn)
#define ON_CLBN_CHKCHANGE(id, fn) ON_CONTROL(CLBN_CHKCHANGE, id, fn)
#define ON_NOTIFY(code, id, fn)                                                                    \
    {                                                                                              \
        WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id),          \
            ZAV_HANDLER(LRESULT r = 0; self->fn(reinterpret_cast<NMHDR*>(lParam_), &r); return r;) \
    }                                                                                              \
    ,
#define ON_MESSAGE(message, fn)                                                              \
    { static_cast<UINT>(message), 0, 0, 0, ZAV_HANDLER(return self->fn(wParam_, lParam_);) } \
    ,
#define ON_WM_TIMER()                                                                            \
    { WM_TIMER, 0, 0, 0, ZAV_HANDLER(self->OnTimer(static_cast<UINT_PTR>(wParam_)); return 0;) } \
    ,
#define ON_WM_DESTROY()                                                \
    { WM_DESTROY, 0, 0, 0, ZAV_HANDLER(self->OnDestroy(); return 0;) } \
    ,
