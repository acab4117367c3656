// CURLButton on Qt: the push button styled as a link, its click signal opening the address.
#include "host/ui/CURLButton.h"

#include "classlib/qt/QtText.h"
#include "classlib/qt/QtWindow.h"
#include "classlib/ui/UiThread.h"

#include <QDesktopServices>
#include <QPushButton>
#include <QUrl>

namespace {
QPushButton* buttonOf(HWND window) { return qobject_cast<QPushButton*>(QtWidget(window)); }
}  // namespace

void CURLButton::PreSubclassWindow() {
    QPushButton* button = buttonOf(m_hWnd);
    if (!button) return;
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: #0645ad; text-decoration: underline; border: none; text-align: left; }"));
    // The signal covers the keyboard as well as the mouse, since Qt emits it for each activation
    // of the button.
    QObject::connect(button, &QPushButton::clicked, [this] { Open(); });
}

void CURLButton::showToolTip() {
    if (QPushButton* button = buttonOf(m_hWnd)) button->setToolTip(QtFromCp1252(tooltip_));
}

// The answer tells whether the desktop took the request, not whether the page then loaded.
bool CURLButton::openWithDesktop() const { return QDesktopServices::openUrl(QUrl(QtFromCp1252(url_))); }

// Messages pass through unchanged: the clicked signal already opens the address, and doing it here
// too could open it twice for one click.
LRESULT CURLButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return CButton::WindowProc(message, wParam, lParam);
}
