#include "classlib/ui/CWaitCursor.h"

#include "classlib/ui/UiThread.h"
#include "classlib/winsys/SystemWindow.h"

#include <atomic>

namespace {
std::atomic<int> depth{0};
}

CWaitCursor::CWaitCursor() {
    if (!UiThread::IsUiThread()) return;
    sysui::WaitCursor(true);
    shown_ = true;
    ++depth;
}

CWaitCursor::~CWaitCursor() {
    if (!shown_) return;
    if (--depth == 0) sysui::WaitCursor(false);
}

// A message box shown meanwhile put the arrow back.
void CWaitCursor::Restore() {
    if (shown_) sysui::WaitCursor(true);
}

int CWaitCursor::Depth() { return depth; }
