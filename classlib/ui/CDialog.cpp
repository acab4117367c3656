/*
 * Holds the parts of a dialog that do not touch its native window: template choice, data exchange
 * and the default OK and Cancel. OnInitDialog fills the controls through UpdateData(FALSE); OnOK
 * reads them back through UpdateData(TRUE) and calls EndDialog only if no exchange failed, so a
 * refused value keeps the dialog open.
 */
#include "classlib/ui/CDialog.h"

#include "classlib/core/ResourceChain.h"

namespace {
CDialog::ShownHook shownHook = nullptr;
}

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent) : templateId_(templateId), parent_(parent), native_(NewNative()) {}

CDialog::CDialog() : native_(NewNative()) {}

CDialog::~CDialog() {
    // Done here because in CWnd's destructor the CDialog overrides and native_ would already be
    // gone.
    if (m_hWnd) DestroyWindow();
}

void CDialog::SetShownHook(ShownHook hook) { shownHook = hook; }

void CDialog::NotifyShown(CWnd* window) {
    if (shownHook) shownHook(window);
}

const DialogTemplate* CDialog::findTemplate() const {
    return indirect_ ? indirect_.get() : AfxFindDialogTemplate(templateId_);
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
    // Keeps its own copy, which findTemplate then prefers to any template found by id.
    indirect_ = std::make_unique<DialogTemplate>(dialogTemplate);
    templateId_ = static_cast<UINT>(dialogTemplate.id);
    if (parent) parent_ = parent;
}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    CDataExchange exchange(this, saveAndValidate);
    DoDataExchange(&exchange);
    return exchange.m_bFailed ? FALSE : TRUE;
}

void CDialog::GotoDlgCtrl(CWnd* control) {
    if (control) control->SetFocus();
}

int CDialog::defaultButtonId() const {
    if (template_)
        for (const DialogControl& control : template_->controls)
            if (control.className == "Button" && (control.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) return control.id;
    return IDOK;
}
