// The message functions of the window system: the library's handle table and
// per-thread queues (classlib/queues) or the system's own (classlib/winsys). A window's
// messages are always handled on the thread that created it: SendMessage from another
// thread waits for that thread to answer.
#pragma once

#include "classlib/core/WinUser.h"

#include <vector>

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
BOOL PostMessage(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
BOOL PostThreadMessage(DWORD threadNumber, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);

// Timers belong to the window's thread; their WM_TIMER carries the id in wParam.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT milliseconds, void* timerProc = nullptr);
BOOL KillTimer(HWND window, UINT_PTR id);

// The calling thread's message loop. GetMessage answers FALSE on WM_QUIT.
BOOL GetMessage(MSG* message, HWND window, UINT first, UINT last);
constexpr UINT PM_NOREMOVE = 0;
constexpr UINT PM_REMOVE = 1;
BOOL PeekMessage(MSG* message, HWND window, UINT first, UINT last, UINT remove);
LRESULT DispatchMessage(const MSG* message);
// Serves what is pending on the calling thread's queue; returns how many were served.
int PumpWaitingMessages();

BOOL IsWindow(HWND window);
DWORD GetWindowThreadNumber(HWND window);
// The control of a dialog by id (0 when none), and a window's children in creation order.
HWND GetDlgItemHandle(HWND parent, int controlId);
std::vector<HWND> ChildWindows(HWND parent);
