#include "classlib/ui/WindowPlacement.h"
#include "classlib/winsys/SystemWindow.h"

BOOL GetWindowRect(HWND window, RECT* rect) {
    sysui::Rectangle found{};
    if (!rect || !sysui::WindowRectangle(window, found)) return FALSE;
    *rect = RECT{found.left, found.top, found.right, found.bottom};
    return TRUE;
}

BOOL SetWindowPos(HWND window, HWND, int x, int y, int cx, int cy, UINT flags) {
    return sysui::Place(window, x, y, cx, cy, flags) ? TRUE : FALSE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
    return sysui::Place(window, x, y, width, height, 0) ? TRUE : FALSE;
}

BOOL MapDialogRect(HWND dialog, RECT* rect) {
    if (!rect) return FALSE;
    sysui::Rectangle units{rect->left, rect->top, rect->right, rect->bottom};
    if (!sysui::DialogUnitsToPixels(dialog, units)) return FALSE;
    *rect = RECT{units.left, units.top, units.right, units.bottom};
    return TRUE;
}
