/*
 * Takes the archive password, checks both entries through EPasswordRules and stores it in the
 * shared data. Next and Finish run the same Validate, and the option flags saved by the archive
 * page decide what follows.
 */
#include "backup_ui/ESavePagePassWord.h"

#include "backup_ui/EPasswordRules.h"
#include "backup_ui/ESavePageConfig.h"
#include "resources/resource.h"

ESavePagePassWord::ESavePagePassWord() : ESavePageBase(IDD, 0, IDS_HDR_PASSWORD, IDS_SUB_PASSWORD) {}

void ESavePagePassWord::DoDataExchange(CDataExchange* dx) {
    ESavePageBase::DoDataExchange(dx);
    DDX_Control(dx, IDC_PASSWORD, m_password);
    DDX_Control(dx, IDC_PASSWORD_CONFIRM, m_confirmation);
}

BOOL ESavePagePassWord::OnInitDialog() {
    ESavePageBase::OnInitDialog();
    SetDlgItemText(IDC_PASSWORD_WARNING, Chaine(IDS_PASSWORD_WARNING));
    m_password.LimitText(EPasswordRules::MaxLength);
    m_confirmation.LimitText(EPasswordRules::MaxLength);
    return TRUE;
}

BOOL ESavePagePassWord::OnSetActive() {
    ESaveData const& data = Data();
    // An accepted password is put back into both fields, so a return to this page needs no
    // retyping.
    if (!data.Password().IsEmpty()) {
        m_password.SetWindowText(data.Password());
        m_confirmation.SetWindowText(data.Password());
    }
    // Tells whether a comment or web page still follows this one.
    SetLastOptionButtons(data.UseCommentaire() || data.WebSave());
    return ESavePageBase::OnSetActive();
}

LRESULT ESavePagePassWord::Validate() {
    Chaine const password = m_password.GetWindowTextChaine();
    if (!EPasswordRules::Check(password, m_confirmation.GetWindowTextChaine(), false, m_password, m_confirmation))
        return -1;
    ESaveData& data = Data();
    data.SetPassword(password);
    if (data.UseCommentaire()) return IDD_SAVE_PAGE_COMMENTAIRE;
    if (data.WebSave()) return IDD_SAVE_PAGE_WEB;
    return IDD_SAVE_PAGE_PROGRESS;
}

LRESULT ESavePagePassWord::OnWizardNext() { return Validate(); }

BOOL ESavePagePassWord::OnWizardFinish() { return Validate() != -1 ? TRUE : FALSE; }

LRESULT ESavePagePassWord::OnWizardBack() {
    // Must come before the page change: otherwise the archive page would refill itself and lose
    // the path the user typed.
    Sheet()->PageConfig()->KeepContent();
    return IDD_SAVE_PAGE_CONFIG;
}
