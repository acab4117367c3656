// CURLButton on the system's owner-drawn button: the dialog draws it as a link, a click
// released on it opens the address with the shell.
#include "host/ui/CURLButton.h"

#include "classlib/winsys/SystemWindow.h"

namespace {
constexpr UINT kLeftButtonUp = 0x0202;  // WM_LBUTTONUP
}  // namespace

void CURLButton::PreSubclassWindow() {}

// The system's buttons have no tooltip of their own; the address is shown as the text.
void CURLButton::showToolTip() {}

bool CURLButton::openWithDesktop() const { return sysui::OpenWithShell(url_.Str()); }

LRESULT CURLButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const LRESULT result = CButton::WindowProc(message, wParam, lParam);
    if (message == kLeftButtonUp && m_hWnd && IsWindowEnabled()) Open();
    return result;
}
