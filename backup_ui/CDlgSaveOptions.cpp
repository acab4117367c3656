#include "backup_ui/CDlgSaveOptions.h"

#include "backup_ui/EPasswordRules.h"
#include "classlib/ui/WindowPlacement.h"
#include "resources/resource.h"

namespace {
// The reduced window and the buttons' places in it, in pixels.
constexpr int kReducedWidth = 515;
constexpr int kReducedHeight = 300;
constexpr int kOkX = 340;
constexpr int kCancelX = 422;
constexpr int kButtonsY = 230;
}  // namespace

CDlgSaveOptions::CDlgSaveOptions(ESaveData* data, CWnd* parent) : CDialog(IDD, parent), m_data(data) {}

void CDlgSaveOptions::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_PARTNER_PASSWORD, m_partnerPassword);
    DDX_Control(dx, IDC_PARTNER_CONFIRM, m_partnerConfirmation);
    DDX_Control(dx, IDC_COMMENTAIRE, m_comment);
}

BOOL CDlgSaveOptions::OnInitDialog() {
    CDialog::OnInitDialog();
    if (!m_data->PasswordPartenaire().IsEmpty()) {
        m_partnerPassword.SetWindowText(m_data->PasswordPartenaire());
        m_partnerConfirmation.SetWindowText(m_data->PasswordPartenaire());
    }
    if (!m_data->Commentaire().IsEmpty()) m_comment.SetWindowText(m_data->Commentaire());
    if (!m_data->WebSave()) HidePartnerPart();
    return TRUE;
}

void CDlgSaveOptions::HidePartnerPart() {
    SetWindowPos(m_hWnd, nullptr, 0, 0, kReducedWidth, kReducedHeight, SWP_NOMOVE | SWP_NOZORDER);
    for (auto [id, x] : {std::pair{IDCANCEL, kCancelX}, std::pair{IDOK, kOkX}}) {
        if (CWnd* button = GetDlgItem(id)) {
            RECT place{};
            GetWindowRect(button->m_hWnd, &place);
            SetWindowPos(button->m_hWnd, nullptr, x, kButtonsY, place.right - place.left, place.bottom - place.top,
                         SWP_NOSIZE | SWP_NOZORDER);
        }
    }
    if (CWnd* group = GetDlgItem(IDC_PARTNER_GROUP)) group->ShowWindow(SW_HIDE);
    if (CWnd* text = GetDlgItem(IDC_PARTNER_TEXT)) text->ShowWindow(SW_HIDE);
}

void CDlgSaveOptions::OnOK() {
    Chaine const partner = m_partnerPassword.GetWindowTextChaine();
    if (!EPasswordRules::Check(partner, m_partnerConfirmation.GetWindowTextChaine(), true, m_partnerPassword,
                               m_partnerConfirmation))
        return;
    if (!partner.IsEmpty()) m_data->SetPasswordPartenaire(partner);
    Chaine const comment = m_comment.GetWindowTextChaine();
    if (!comment.IsEmpty()) m_data->SetCommentaire(comment);
    EndDialog(IDOK);
}
