/*
 * Edits the archive password in two fields, filled from the configuration, which changes only
 * after EPasswordRules accepts both texts.
 */
#include "backup_ui/CDlgSavePassword.h"

#include "backup_ui/EPasswordRules.h"
#include "resources/resource.h"

CDlgSavePassword::CDlgSavePassword(ESaveData* data, CWnd* parent) : CDialog(IDD, parent), m_data(data) {}

void CDlgSavePassword::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_PASSWORD, m_password);
    DDX_Control(dx, IDC_PASSWORD_CONFIRM, m_confirmation);
}

BOOL CDlgSavePassword::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_PASSWORD_WARNING, Chaine(IDS_PASSWORD_WARNING));
    // The limit applies to typing, not to text set by SetWindowText, so a longer stored password
    // still appears whole and is caught by the check in OnOK.
    m_password.LimitText(EPasswordRules::MaxLength);
    m_confirmation.LimitText(EPasswordRules::MaxLength);
    if (!m_data->Password().IsEmpty()) {
        m_password.SetWindowText(m_data->Password());
        m_confirmation.SetWindowText(m_data->Password());
    }
    return TRUE;
}

void CDlgSavePassword::OnOK() {
    Chaine const password = m_password.GetWindowTextChaine();
    // Here an empty password is refused. Returning without EndDialog keeps the window open for a
    // correction.
    if (!EPasswordRules::Check(password, m_confirmation.GetWindowTextChaine(), false, m_password, m_confirmation))
        return;
    m_data->SetPassword(password);
    EndDialog(IDOK);
}
