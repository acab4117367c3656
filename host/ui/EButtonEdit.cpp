#include "host/ui/EButtonEdit.h"

#include "classlib/qt/PathText.h"
#include "classlib/qt/QtText.h"
#include "classlib/qt/QtWindow.h"
#include "classlib/ui/UiThread.h"

#include <QAction>
#include <QLineEdit>
#include <QStyle>
#include <QTimer>

namespace {
QLineEdit* lineOf(HWND window) { return qobject_cast<QLineEdit*>(QtWidget(window)); }
constexpr int kTypingPause = 300;  // ms without a key before the text is checked
}  // namespace

EButtonEdit::~EButtonEdit() {
    if (QLineEdit* line = lineOf(m_hWnd)) {
        QObject::disconnect(line, nullptr, nullptr, nullptr);
        if (button_) line->removeAction(button_);
    }
    delete button_;
    delete pause_;
}

void EButtonEdit::PreSubclassWindow() {
    QLineEdit* line = lineOf(m_hWnd);
    if (!line) return;
    // An edit with a button is a path box: it shows and takes POSIX paths on a desktop.
    PathText::SetPathBox(line);
    if (PathText::Enabled()) line->setText(PathText::ShownPath(Chaine(QtToCp1252(line->text()).c_str())));
    button_ = new QAction(QStringLiteral("..."), nullptr);
    button_->setIcon(line->style()->standardIcon(QStyle::SP_DirOpenIcon));
    button_->setToolTip(QStringLiteral("..."));
    QObject::connect(button_, &QAction::triggered, [this] { ClickButton(); });
    pause_ = new QTimer;
    pause_->setSingleShot(true);
    pause_->setInterval(kTypingPause);
    QObject::connect(pause_, &QTimer::timeout, [this] { validateNow(); });
    QObject::connect(line, &QLineEdit::textChanged, [this] { textChanged(); });
    line->addAction(button_, QLineEdit::TrailingPosition);
    button_->setVisible(buttonShown_);
}

void EButtonEdit::ShowButton(bool show) {
    buttonShown_ = show;
    if (button_) button_->setVisible(show);
}

EButtonEdit::EditState EButtonEdit::Validate(Chaine const&) { return eEditValid; }

void EButtonEdit::ClickButton() {
    if (!buttonShown_ || !IsWindowEnabled()) return;
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), 0), static_cast<LPARAM>(m_hWnd));
}

void EButtonEdit::textChanged() {
    pending_ = true;
    if (pause_) pause_->start();
}

void EButtonEdit::validateNow() {
    pending_ = false;
    if (pause_) pause_->stop();
    QLineEdit* line = lineOf(m_hWnd);
    if (!line) return;
    state_ = Validate(PathText::TypedPath(line->text()));
    line->setStyleSheet(state_ == eEditValid ? QString() : QStringLiteral("QLineEdit { color: #c00000; }"));
}

EButtonEdit::EditState EButtonEdit::State() {
    if (pending_) validateNow();
    return state_;
}
