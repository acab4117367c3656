/*
 * Collects the archive's password, offers Next only while the box holds text, and on Next stores
 * it in the sheet's ERestoreData before going to the type page.
 */
#include "restore_ui/ERestorePagePassWord.h"

#include "classlib/ui/CWaitCursor.h"
#include "restore/ERestoreData.h"
#include "restore_ui/EWizardRestore.h"
#include "resources/resource.h"

BEGIN_MESSAGE_MAP(ERestorePagePassWord, CPropertyPage)
ON_EN_CHANGE(IDC_ARCHIVE_PASSWORD, OnPasswordChange)
END_MESSAGE_MAP()

ERestorePagePassWord::ERestorePagePassWord()
    : CPropertyPage(IDD_RESTORE_PASSWORD, 0, IDS_HDR_PASSWORD, IDS_SUB_PASSWORD) {}

EWizardRestore* ERestorePagePassWord::Sheet() const { return static_cast<EWizardRestore*>(GetParent()); }

void ERestorePagePassWord::DoDataExchange(CDataExchange* dx) {
    CPropertyPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_ARCHIVE_PASSWORD, passwordEdit);
}

void ERestorePagePassWord::SetButtons() {
    Sheet()->SetWizardButtons(passwordEdit.GetWindowTextLength() == 0 ? PSWIZB_BACK : PSWIZB_BACK | PSWIZB_NEXT);
}

BOOL ERestorePagePassWord::OnSetActive() {
    // A false clearOnActivate keeps the typed password for one showing, then is set back so that
    // later showings start blank.
    if (clearOnActivate)
        passwordEdit.SetWindowText("");
    else
        clearOnActivate = true;
    // Called explicitly because a kept password changes no text, so no change notification would
    // refresh the buttons.
    SetButtons();
    return CPropertyPage::OnSetActive();
}

void ERestorePagePassWord::OnPasswordChange() { SetButtons(); }

LRESULT ERestorePagePassWord::OnWizardBack() { return IDD_RESTORE_SRC; }

LRESULT ERestorePagePassWord::OnWizardNext() {
    CWaitCursor wait;
    Sheet()->RestoreData()->SetPassword(passwordEdit.GetWindowTextChaine());
    return IDD_RESTORE_TYPE;
}
