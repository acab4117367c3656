/*
 * The constructor notes the active window and focused widget; the destructor restores them only if
 * that window still exists and is visible.
 */
#include "classlib/qt/FocusReturn.h"

#include <QApplication>

FocusReturn::FocusReturn() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    window_ = QApplication::activeWindow();
    focus_ = QApplication::focusWidget();
}

FocusReturn::~FocusReturn() {
    if (!window_ || !window_->isVisible()) return;
    window_->activateWindow();
    if (focus_ && focus_->window() == window_) focus_->setFocus(Qt::ActiveWindowFocusReason);
}
