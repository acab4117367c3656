#include "backup_ui/CDlgSaveOptions.h"

#include "backup_ui/EPasswordRules.h"
#include "classlib/ui/WindowPlacement.h"
#include "resources/resource.h"

namespace {
// The reduced window (515 x 300 pixels with its frame) and the buttons' places in it
// ((340, 230) and (422, 230)), given for the template's font on Windows (dialog base
// units 6 x 13), here in dialog units so that they hold for this machine's font: the
// client area keeps the comment group and the buttons, the partner part lies below.
constexpr int kReducedWidth = 338;
constexpr int kReducedHeight = 167;
constexpr int kOkX = 227;
constexpr int kCancelX = 281;
constexpr int kButtonsY = 141;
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
    RECT size{0, 0, kReducedWidth, kReducedHeight};
    MapDialogRect(m_hWnd, &size);
    SetWindowPos(m_hWnd, nullptr, 0, 0, size.right, size.bottom, SWP_NOMOVE | SWP_NOZORDER);
    for (auto [id, x] : {std::pair{IDCANCEL, kCancelX}, std::pair{IDOK, kOkX}}) {
        RECT place{x, kButtonsY, 0, 0};
        MapDialogRect(m_hWnd, &place);
        if (CWnd* button = GetDlgItem(id))
            SetWindowPos(button->m_hWnd, nullptr, place.left, place.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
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
