#include "classlib/ui/CDialog.h"

#include "classlib/core/ResourceChain.h"
#include "classlib/ui/DialogFont.h"
#include "classlib/ui/FocusReturn.h"
#include "classlib/ui/QtControls.h"
#include "classlib/ui/QtText.h"
#include "classlib/ui/TextFit.h"
#include "classlib/ui/UiThread.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>

namespace {
CDialog::ShownHook shownHook = nullptr;
}

// The top-level widget of a dialog: its keys and close box become the dialog's commands.
class DialogWidget : public QDialog {
public:
    explicit DialogWidget(CDialog* owner) : owner_(owner) {}
    void allowClose() { closing_ = true; }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            owner_->escapePressed();
            return;
        }
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            owner_->enterPressed();
            return;
        }
        QDialog::keyPressEvent(event);
    }
    void reject() override { owner_->escapePressed(); }
    void closeEvent(QCloseEvent* event) override {
        if (closing_) {
            event->accept();
            return;
        }
        event->ignore();
        owner_->escapePressed();
    }

private:
    CDialog* owner_;
    bool closing_ = false;
};

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent) : templateId_(templateId), parent_(parent) {}

CDialog::CDialog() = default;

CDialog::~CDialog() {
    if (m_hWnd) DestroyWindow();
}

void CDialog::SetShownHook(ShownHook hook) { shownHook = hook; }

void CDialog::NotifyShown(CWnd* window) {
    if (shownHook) shownHook(window);
}

bool CDialog::BuildWidgets(QWidget* container, CWnd* parent) {
    template_ = indirect_ ? indirect_.get() : AfxFindDialogTemplate(templateId_);
    if (!template_) return false;
    widget_ = container;
    const DialogFont font(*template_);
    container->setFont(font.Font());
    container->setFixedSize(font.X(template_->cx), font.Y(template_->cy));
    if (!template_->caption.empty()) container->setWindowTitle(QtFromUtf8(template_->caption));
    RegisterHandle(parent, 0);
    UiThread::SetWidget(m_hWnd, container);
    for (const DialogControl& control : template_->controls)
        controls_.push_back(CreateQtControl(control, this, container, font));
    TextFit::FitAll(container);
    return true;
}

std::intptr_t CDialog::DoModal() {
    UiThread::Init();
    const FocusReturn focusReturn;
    auto* dialog = new DialogWidget(this);
    if (!BuildWidgets(dialog, parent_)) {
        delete dialog;
        widget_ = nullptr;
        return -1;
    }
    modal_ = true;
    ending_ = false;
    result_ = IDCANCEL;
    dialog->setModal(true);
    OnInitDialog();
    NotifyShown(this);
    if (!ending_) {
        inModalLoop_ = true;
        dialog->exec();
        inModalLoop_ = false;
    }
    const int result = result_;
    DestroyWindow();
    return result;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    if (m_hWnd) return FALSE;
    UiThread::Init();
    templateId_ = templateId;
    parent_ = parent;
    auto* dialog = new DialogWidget(this);
    // A modeless window made while a modal one runs (a progress window over the dialog
    // that started the work) belongs to the modal one, so that it is not blocked with the rest.
    if (QWidget* modal = QApplication::activeModalWidget()) dialog->setParent(modal, dialog->windowFlags());
    if (!BuildWidgets(dialog, parent)) {
        delete dialog;
        widget_ = nullptr;
        return FALSE;
    }
    modal_ = false;
    ending_ = false;
    OnInitDialog();
    if (template_->style & WS_VISIBLE) showActive();
    NotifyShown(this);
    return TRUE;
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::InitModalIndirect(const DialogTemplate& dialogTemplate, CWnd* parent) {
    indirect_ = std::make_unique<DialogTemplate>(dialogTemplate);
    templateId_ = static_cast<UINT>(dialogTemplate.id);
    if (parent) parent_ = parent;
}

void CDialog::EndDialog(int result) {
    result_ = result;
    ending_ = true;
    auto* dialog = dynamic_cast<DialogWidget*>(widget_.data());
    if (!dialog) return;
    if (modal_) {
        dialog->allowClose();
        if (inModalLoop_) dialog->done(result);
    } else {
        dialog->hide();
    }
}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    CDataExchange exchange(this, saveAndValidate);
    DoDataExchange(&exchange);
    return exchange.m_bFailed ? FALSE : TRUE;
}

void CDialog::GotoDlgCtrl(CWnd* control) {
    if (control) control->SetFocus();
}

void CDialog::NextDlgCtrl() {
    if (QWidget* focused = widget_ ? widget_->focusWidget() : nullptr)
        focused->nextInFocusChain()->setFocus(Qt::TabFocusReason);
}

void CDialog::escapePressed() { ::SendMessage(m_hWnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); }

int CDialog::defaultButtonId() const {
    if (template_)
        for (const DialogControl& control : template_->controls)
            if (control.className == "Button" && (control.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) return control.id;
    return IDOK;
}

// Enter presses the focused push button, else the default button.
void CDialog::enterPressed() {
    if (auto* focused = qobject_cast<QPushButton*>(widget_ ? widget_->focusWidget() : nullptr)) {
        focused->click();
        return;
    }
    const int id = defaultButtonId();
    if (CWnd* button = GetDlgItem(id)) {
        if (button->IsWindowEnabled()) button->SendMessage(BM_CLICK);
        return;
    }
    ::SendMessage(m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SETTEXT) {
        if (widget_) widget_->setWindowTitle(QtFromCp1252(reinterpret_cast<const char*>(lParam)));
        return TRUE;
    }
    if (message == WM_GETTEXT || message == WM_GETTEXTLENGTH)
        return AnswerTextRequest(widget_ ? QtToCp1252(widget_->windowTitle()) : std::string(), message, wParam, lParam);
    // A dialog window shown (SW_SHOW and the like, not SW_SHOWNA) becomes the active
    // window and takes the keyboard, as the system makes it.
    if (message == WM_SHOWWINDOW && wParam && lParam != SW_SHOWNA && widget_ && widget_->isWindow()) {
        showActive();
        return 0;
    }
    LRESULT result = 0;
    if (HandleWidgetMessage(widget_, template_ ? template_->style : 0, message, wParam, lParam, result)) return result;
    return CWnd::DefWindowProc(message, wParam, lParam);
}

void CDialog::showActive() {
    widget_->show();
    widget_->raise();
    widget_->activateWindow();
}

void CDialog::DestroyNative() {
    controls_.clear();
    UiThread::SetWidget(m_hWnd, nullptr);
    if (QWidget* widget = widget_.data()) {
        widget_ = nullptr;
        widget->hide();
        if (inModalLoop_)
            widget->deleteLater();
        else
            delete widget;
    }
    template_ = nullptr;
}
