#include "classlib/ui/CWaitCursor.h"

#include "classlib/ui/UiThread.h"

#include <QApplication>

#include <atomic>

namespace {
std::atomic<int> depth{0};
}

CWaitCursor::CWaitCursor() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || !UiThread::IsUiThread()) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    shown_ = true;
    ++depth;
}

CWaitCursor::~CWaitCursor() {
    if (!shown_) return;
    QApplication::restoreOverrideCursor();
    --depth;
}

// The cursor stays a wait cursor: restoring it after a message box is the caller's wish.
void CWaitCursor::Restore() {
    if (shown_) QApplication::changeOverrideCursor(Qt::WaitCursor);
}

int CWaitCursor::Depth() { return depth; }
