// The objects of the system's windows: which CWnd receives a window's messages, the
// window procedure it replaced, and whether the window is a dialog (whose procedure
// answers "not handled" to let the system's dialog procedure do its default work).
#pragma once

#include "classlib/core/CWnd.h"
#include "classlib/winsys/SystemWindow.h"

class SystemHandles {
public:
    // Makes object the receiver of window's messages: a control or message window is
    // subclassed (previous procedure kept), a dialog is served by the dialog procedure.
    static void Attach(CWnd* object, HWND window, bool dialog);
    // The window is gone (or the object leaves it): the entry and every object on it.
    static void Release(HWND window);
    static CWnd* Target(HWND window);
    static bool SetTarget(HWND window, CWnd* object);

    // Runs a message through the window's objects; reachedDefault tells whether it
    // reached the bottom unhandled (a dialog's default work is the system's then).
    static LRESULT Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool& reachedDefault);
    // What CWnd::DefWindowProc does at the bottom of a window's objects.
    static LRESULT Default(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

// Called after the system set the text of a window of the table (the property sheet,
// above this layer, puts back a caption it was given while it runs).
using TextSetHook = void (*)(CWnd* window);
void SetTextSetHook(TextSetHook hook);
