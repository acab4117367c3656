/*
 * Runs template dialogs on Qt widgets, modal through DoModal and modeless through Create. Both
 * make a DialogWidget, have Build register the window handle and fill the widget from the
 * template, then call OnInitDialog. Escape, Enter and the close box do not end the dialog by
 * themselves: they come back as commands, and the dialog ends when a handler calls EndDialog.
 * EndDialog records the result and stops a running loop, while the teardown is left to
 * DestroyNative.
 */
#include "classlib/qt/DialogWindow.h"

#include "classlib/qt/DialogFont.h"
#include "classlib/qt/FocusReturn.h"
#include "classlib/qt/QtControls.h"
#include "classlib/qt/QtText.h"
#include "classlib/qt/QtWindow.h"
#include "classlib/qt/TextFit.h"
#include "classlib/ui/UiThread.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>

struct CDialog::Native {
    // Turns null by itself if Qt deletes the widget first, for instance with its parent, so
    // methods test it before use.
    QPointer<QWidget> widget;
    std::vector<std::unique_ptr<CWnd>> controls;
};

namespace {

// The command goes out even when the template has no Cancel button; lParam is 0 because no control
// sent it.
void escapePressed(CDialog& dialog) { ::SendMessage(dialog.m_hWnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); }

}  // namespace

// The top-level widget of a dialog: its keys and close box become the dialog's commands.
class DialogWidget : public QDialog {
public:
    explicit DialogWidget(CDialog* owner) : owner_(owner) {}
    // EndDialog calls this before done(), so that a close event from then on is accepted instead
    // of becoming one more IDCANCEL.
    void allowClose() { closing_ = true; }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            escapePressed(*owner_);
            return;
        }
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            DialogWindow::PressEnter(*owner_);
            return;
        }
        QDialog::keyPressEvent(event);
    }
    // QDialog's own reject() would hide the dialog and end exec() at once. Sending the command
    // instead leaves the decision to the dialog's IDCANCEL handler.
    void reject() override { escapePressed(*owner_); }
    void closeEvent(QCloseEvent* event) override {
        if (closing_) {
            event->accept();
            return;
        }
        event->ignore();
        escapePressed(*owner_);
    }

private:
    CDialog* owner_;
    bool closing_ = false;
};

CDialog::Native* CDialog::NewNative() { return new Native; }

void CDialog::NativeDelete::operator()(Native* native) const { delete native; }

// Fills container from the dialog's template. Without a template it returns false before any
// handle is registered, and the caller must delete the container. It serves top-level dialogs and
// also the plain child widgets that hold property pages.
bool DialogWindow::Build(CDialog& dialog, QWidget* container, CWnd* parent) {
    dialog.template_ = dialog.findTemplate();
    const DialogTemplate* dialogTemplate = dialog.template_;
    if (!dialogTemplate) return false;
    dialog.native_->widget = container;
    const DialogFont font(*dialogTemplate);
    container->setFont(font.Font());
    container->setFixedSize(font.X(dialogTemplate->cx), font.Y(dialogTemplate->cy));
    if (!dialogTemplate->caption.empty()) container->setWindowTitle(QtFromUtf8(dialogTemplate->caption));
    // The handle must exist before the loop below, since each control's window is created as a
    // child of this dialog.
    dialog.RegisterHandle(parent, 0);
    QtSetWidget(dialog.m_hWnd, container);
    for (const DialogControl& control : dialogTemplate->controls)
        dialog.native_->controls.push_back(CreateQtControl(control, &dialog, container, font));
    TextFit::FitAll(container);
    return true;
}

QWidget* DialogWindow::Widget(const CDialog& dialog) { return dialog.native_->widget; }

std::intptr_t CDialog::DoModal() {
    UiThread::Init();
    const FocusReturn focusReturn;
    auto* dialog = new DialogWidget(this);
    if (!DialogWindow::Build(*this, dialog, parent_)) {
        delete dialog;
        native_->widget = nullptr;
        return -1;
    }
    modal_ = true;
    // Cleared before OnInitDialog, which may itself call EndDialog. IDCANCEL is the answer if the
    // loop ends without EndDialog.
    ending_ = false;
    result_ = IDCANCEL;
    dialog->setModal(true);
    OnInitDialog();
    NotifyShown(this);
    // An EndDialog called before the loop finds inModalLoop_ false and only sets ending_; without
    // this test exec() would show a dialog that has already ended.
    if (!ending_) {
        inModalLoop_ = true;
        dialog->exec();
        inModalLoop_ = false;
    }
    // Read before the window goes, so that code run by the destruction cannot change what is
    // returned.
    const int result = result_;
    DestroyWindow();
    return result;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    // An object holds one window at a time; a second Create is refused and leaves the first as it
    // is.
    if (m_hWnd) return FALSE;
    UiThread::Init();
    templateId_ = templateId;
    parent_ = parent;
    auto* dialog = new DialogWidget(this);
    // A modeless window made while a modal one runs (a progress window over the dialog
    // that started the work) belongs to the modal one, so that it is not blocked with the rest.
    if (QWidget* modal = QApplication::activeModalWidget()) dialog->setParent(modal, dialog->windowFlags());
    if (!DialogWindow::Build(*this, dialog, parent)) {
        delete dialog;
        native_->widget = nullptr;
        return FALSE;
    }
    modal_ = false;
    ending_ = false;
    OnInitDialog();
    // Without WS_VISIBLE the dialog stays hidden until a later request shows it.
    if (template_->style & WS_VISIBLE) DialogWindow::ShowActive(*this);
    NotifyShown(this);
    return TRUE;
}

// A modal dialog leaves exec() through done(); a modeless one is just hidden and keeps its window
// and controls until it is destroyed. For a property page the widget is no DialogWidget, so only
// the result and the flag are stored.
void CDialog::EndDialog(int result) {
    result_ = result;
    ending_ = true;
    auto* dialog = dynamic_cast<DialogWidget*>(native_->widget.data());
    if (!dialog) return;
    if (modal_) {
        dialog->allowClose();
        if (inModalLoop_) dialog->done(result);
    } else {
        dialog->hide();
    }
}

void CDialog::NextDlgCtrl() {
    QWidget* widget = native_->widget;
    if (QWidget* focused = widget ? widget->focusWidget() : nullptr)
        focused->nextInFocusChain()->setFocus(Qt::TabFocusReason);
}

// Enter presses the focused push button, else the default button.
void DialogWindow::PressEnter(CDialog& dialog) {
    QWidget* widget = dialog.native_->widget;
    if (auto* focused = qobject_cast<QPushButton*>(widget ? widget->focusWidget() : nullptr)) {
        focused->click();
        return;
    }
    // With no focused push button the default id is used. A disabled default button swallows
    // Enter, while an id without a control still sends its command.
    const int id = dialog.defaultButtonId();
    if (CWnd* button = dialog.GetDlgItem(id)) {
        if (button->IsWindowEnabled()) button->SendMessage(BM_CLICK);
        return;
    }
    ::SendMessage(dialog.m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SETTEXT) {
        if (native_->widget) native_->widget->setWindowTitle(QtFromCp1252(reinterpret_cast<const char*>(lParam)));
        return TRUE;
    }
    if (message == WM_GETTEXT || message == WM_GETTEXTLENGTH)
        return AnswerTextRequest(native_->widget ? QtToCp1252(native_->widget->windowTitle()) : std::string(), message,
                                 wParam, lParam);
    // A dialog window shown (SW_SHOW and the like, not SW_SHOWNA) becomes the active
    // window and takes the keyboard, as the system makes it.
    if (message == WM_SHOWWINDOW && wParam && lParam != SW_SHOWNA && native_->widget && native_->widget->isWindow()) {
        DialogWindow::ShowActive(*this);
        return 0;
    }
    LRESULT result = 0;
    if (HandleWidgetMessage(native_->widget, template_ ? template_->style : 0, message, wParam, lParam, result))
        return result;
    return CWnd::DefWindowProc(message, wParam, lParam);
}

// The widget must exist: Create calls this after a successful Build, and DefWindowProc tests the
// pointer first.
void DialogWindow::ShowActive(CDialog& dialog) {
    QWidget* widget = dialog.native_->widget;
    widget->show();
    widget->raise();
    widget->activateWindow();
}

// The controls go first, because their widgets are children of the container and would be deleted
// with it while the control windows still refer to them.
void CDialog::DestroyNative() {
    native_->controls.clear();
    QtSetWidget(m_hWnd, nullptr);
    if (QWidget* widget = native_->widget.data()) {
        native_->widget = nullptr;
        widget->hide();
        // exec() is still running on this widget when a handler destroys the dialog inside the
        // loop, so the deletion waits for the event loop.
        if (inModalLoop_)
            widget->deleteLater();
        else
            delete widget;
    }
    template_ = nullptr;
}
