/*
 * Reads and sets window positions and sizes by handle, and converts dialog units to pixels. The
 * widget work goes through UiThread::RunOnUiThread, which returns only once the lambda has run, so
 * the lambdas may capture the caller's locals by reference. A handle with no widget leaves found
 * at FALSE.
 */
#include "classlib/ui/WindowPlacement.h"

#include "classlib/core/ResourceChain.h"
#include "classlib/qt/DialogFont.h"
#include "classlib/qt/QtWindow.h"
#include "classlib/ui/CDialog.h"
#include "classlib/ui/UiThread.h"

#include <QWidget>

BOOL GetWindowRect(HWND window, RECT* rect) {
    if (!rect) return FALSE;
    BOOL found = FALSE;
    UiThread::RunOnUiThread([&] {
        QWidget* widget = QtWidget(window);
        if (!widget) return;
        // A top-level window is measured with its frame, a child within its parent widget. The far
        // edges come from left + width because QRect::right() is one less: left 10 and width 100
        // give 110.
        const QRect frame = widget->isWindow() ? widget->frameGeometry() : widget->geometry();
        *rect = RECT{frame.left(), frame.top(), frame.left() + frame.width(), frame.top() + frame.height()};
        found = TRUE;
    });
    return found;
}

BOOL SetWindowPos(HWND window, HWND, int x, int y, int cx, int cy, UINT flags) {
    BOOL found = FALSE;
    UiThread::RunOnUiThread([&] {
        QWidget* widget = QtWidget(window);
        if (!widget) return;
        if (!(flags & SWP_NOMOVE)) widget->move(x, y);
        if (!(flags & SWP_NOSIZE)) {
            // A dialog built at a fixed size keeps it as its minimum: the new size wins.
            widget->setMinimumSize(0, 0);
            widget->resize(cx, cy);
            // Fixing the size keeps the user from resizing a top-level window; a child stays free.
            if (widget->isWindow()) widget->setFixedSize(cx, cy);
        }
        found = TRUE;
    });
    return found;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
    return SetWindowPos(window, 0, x, y, width, height, SWP_NOZORDER);
}

BOOL MapDialogRect(HWND dialog, RECT* rect) {
    auto* window = dynamic_cast<CDialog*>(CWnd::FromHandle(dialog));
    // A handle that belongs to no CDialog gives no template, so the rectangle is left as it was.
    const DialogTemplate* dialogTemplate = window ? AfxFindDialogTemplate(window->TemplateId()) : nullptr;
    if (!rect || !dialogTemplate) return FALSE;
    const DialogFont font(*dialogTemplate);
    *rect = RECT{font.X(rect->left), font.Y(rect->top), font.X(rect->right), font.Y(rect->bottom)};
    return TRUE;
}
