// Window placement in pixels, as the system's window-rectangle functions: the rectangle
// of a window (a top-level window in screen coordinates, a control in its parent's
// client coordinates), moving or resizing it, and dialog units of a dialog's template
// font in pixels. A top-level window's size here is its client area: the frame belongs
// to the window manager. Works on any window that a widget stands behind; FALSE for
// message-only windows.
#pragma once

#include "classlib/core/CWnd.h"

constexpr UINT SWP_NOSIZE = 0x1;
constexpr UINT SWP_NOMOVE = 0x2;
constexpr UINT SWP_NOZORDER = 0x4;

BOOL GetWindowRect(HWND window, RECT* rect);
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint = TRUE);
// Converts a rectangle in dialog units of the dialog's template font to pixels.
BOOL MapDialogRect(HWND dialog, RECT* rect);
