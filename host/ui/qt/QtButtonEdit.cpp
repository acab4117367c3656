// EButtonEdit on Qt: the button is an action inside the line edit, the typing pause a timer.
#include "host/ui/EButtonEdit.h"

#include "classlib/qt/PathText.h"
#include "classlib/qt/QtText.h"
#include "classlib/qt/QtWindow.h"
#include "classlib/ui/UiThread.h"

#include <QAction>
#include <QLineEdit>
#include <QStyle>
#include <QTimer>

// Both objects are created without a Qt parent, so nothing but this class deletes them.
struct EButtonEdit::Native {
    QAction* button = nullptr;
    QTimer* pause = nullptr;
};

namespace {
// Null unless the widget behind the window is a QLineEdit; each caller tests for it.
QLineEdit* lineOf(HWND window) { return qobject_cast<QLineEdit*>(QtWidget(window)); }
constexpr int kTypingPause = 300;  // ms without a key before the text is checked
}  // namespace

EButtonEdit::~EButtonEdit() {
    if (!native_) return;
    if (QLineEdit* line = lineOf(m_hWnd)) {
        // The connected lambda captures this: a line edit that outlives this object must no longer
        // call it. The null arguments cut all connections of the line's signals.
        QObject::disconnect(line, nullptr, nullptr, nullptr);
        if (native_->button) line->removeAction(native_->button);
    }
    delete native_->button;
    delete native_->pause;
    delete native_;
}

void EButtonEdit::PreSubclassWindow() {
    QLineEdit* line = lineOf(m_hWnd);
    if (!line) return;
    if (!native_) native_ = new Native;
    delete native_->button;  // a window before this one had its own
    delete native_->pause;
    // An edit with a button is a path box: it shows and takes POSIX paths on a desktop.
    PathText::SetPathBox(line);
    if (PathText::Enabled()) line->setText(PathText::ShownPath(Chaine(QtToCp1252(line->text()).c_str())));
    native_->button = new QAction(QStringLiteral("..."), nullptr);
    native_->button->setIcon(line->style()->standardIcon(QStyle::SP_DirOpenIcon));
    native_->button->setToolTip(QStringLiteral("..."));
    QObject::connect(native_->button, &QAction::triggered, [this] { ClickButton(); });
    native_->pause = new QTimer;
    native_->pause->setSingleShot(true);
    native_->pause->setInterval(kTypingPause);
    QObject::connect(native_->pause, &QTimer::timeout, [this] { validateNow(); });
    // Connected after the setText above, so that rewriting the path for display does not count as
    // a change and starts no check.
    QObject::connect(line, &QLineEdit::textChanged, [this] { textChanged(); });
    line->addAction(native_->button, QLineEdit::TrailingPosition);
    // ShowButton may have been called before there was a window; buttonShown_ kept that choice.
    native_->button->setVisible(buttonShown_);
}

void EButtonEdit::ShowButton(bool show) {
    buttonShown_ = show;
    if (native_ && native_->button) native_->button->setVisible(show);
}

BOOL EButtonEdit::OnCommand(WPARAM wParam, LPARAM lParam) { return CEdit::OnCommand(wParam, lParam); }

void EButtonEdit::OnTimer(UINT_PTR id) { CEdit::OnTimer(id); }

BOOL EButtonEdit::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    return CEdit::OnWndMsg(message, wParam, lParam, result);
}

void EButtonEdit::textChanged() {
    pending_ = true;
    // Starting a running timer begins its interval again: changes at 0, 200 and 400 ms give one
    // check, at about 700 ms.
    if (native_ && native_->pause) native_->pause->start();
}

void EButtonEdit::validateNow() {
    pending_ = false;
    // State() can come here before the pause is over; without the stop, the timer would check the
    // same text a second time.
    if (native_ && native_->pause) native_->pause->stop();
    QLineEdit* line = lineOf(m_hWnd);
    // Without a line edit the last state_ stands, and the check is no longer pending.
    if (!line) return;
    state_ = Validate(PathText::TypedPath(line->text()));
    // The empty sheet takes the red away once the text is valid again.
    line->setStyleSheet(state_ == eEditValid ? QString() : QStringLiteral("QLineEdit { color: #c00000; }"));
}
