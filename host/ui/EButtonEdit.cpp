#include "host/ui/EButtonEdit.h"

#include "classlib/ui/QtText.h"
#include "classlib/ui/UiThread.h"

#include <QAction>
#include <QLineEdit>
#include <QStyle>

namespace {
QLineEdit* lineOf(HWND window) { return qobject_cast<QLineEdit*>(UiThread::Widget(window)); }
}

EButtonEdit::~EButtonEdit() {
    if (QLineEdit* line = lineOf(m_hWnd)) {
        QObject::disconnect(line, nullptr, nullptr, nullptr);
        if (button_) line->removeAction(button_);
    }
    delete button_;
}

void EButtonEdit::PreSubclassWindow() {
    QLineEdit* line = lineOf(m_hWnd);
    if (!line) return;
    button_ = new QAction(QStringLiteral("..."), nullptr);
    button_->setIcon(line->style()->standardIcon(QStyle::SP_DirOpenIcon));
    button_->setToolTip(QStringLiteral("..."));
    QObject::connect(button_, &QAction::triggered, [this] { ClickButton(); });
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
    QLineEdit* line = lineOf(m_hWnd);
    if (!line) return;
    state_ = Validate(Chaine(QtToCp1252(line->text())));
    line->setStyleSheet(state_ == eEditValid ? QString() : QStringLiteral("QLineEdit { color: #c00000; }"));
}
