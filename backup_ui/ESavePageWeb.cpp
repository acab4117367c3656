/*
 * Takes the partner password for the online backup, the last option before the progress page. Next
 * and Finish share Validate, which stores the value only once both entries pass the check.
 */
#include "backup_ui/ESavePageWeb.h"

#include "backup_ui/EPasswordRules.h"
#include "backup_ui/ESavePageConfig.h"
#include "resources/resource.h"

ESavePageWeb::ESavePageWeb() : ESavePageBase(IDD, 0, IDS_HDR_WEB, IDS_SUB_WEB) {}

void ESavePageWeb::DoDataExchange(CDataExchange* dx) {
    ESavePageBase::DoDataExchange(dx);
    DDX_Control(dx, IDC_PARTNER_PASSWORD, m_partner);
    DDX_Control(dx, IDC_PARTNER_CONFIRM, m_confirmation);
}

BOOL ESavePageWeb::OnSetActive() {
    ESaveData const& data = Data();
    // Refills both fields from an earlier visit; an empty stored value leaves them untouched.
    if (!data.PasswordPartenaire().IsEmpty()) {
        m_partner.SetWindowText(data.PasswordPartenaire());
        m_confirmation.SetWindowText(data.PasswordPartenaire());
    }
    // No option page follows this one.
    SetLastOptionButtons(false);
    return ESavePageBase::OnSetActive();
}

LRESULT ESavePageWeb::Validate() {
    Chaine const partner = m_partner.GetWindowTextChaine();
    if (!EPasswordRules::Check(partner, m_confirmation.GetWindowTextChaine(), true, m_partner, m_confirmation))
        return -1;
    Data().SetPasswordPartenaire(partner);
    return IDD_SAVE_PAGE_PROGRESS;
}

LRESULT ESavePageWeb::OnWizardNext() { return Validate(); }

BOOL ESavePageWeb::OnWizardFinish() { return Validate() != -1 ? TRUE : FALSE; }

LRESULT ESavePageWeb::OnWizardBack() {
    ESaveData const& data = Data();
    // Back returns to the nearest option page in use, or else to the archive page, whose typed
    // path KeepContent preserves.
    if (data.UseCommentaire()) return IDD_SAVE_PAGE_COMMENTAIRE;
    if (data.UsePassWord()) return IDD_SAVE_PAGE_PASSWORD;
    Sheet()->PageConfig()->KeepContent();
    return IDD_SAVE_PAGE_CONFIG;
}
