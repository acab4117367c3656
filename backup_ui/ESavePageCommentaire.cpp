/*
 * Wizard page for the backup's comment, which also chooses the neighbouring pages: the online page
 * follows only for an online save, and the password page precedes only when a password is used.
 */
#include "backup_ui/ESavePageCommentaire.h"

#include "backup_ui/ESavePageConfig.h"
#include "resources/resource.h"

ESavePageCommentaire::ESavePageCommentaire() : ESavePageBase(IDD, 0, IDS_HDR_COMMENTAIRE, IDS_SUB_COMMENTAIRE) {}

void ESavePageCommentaire::DoDataExchange(CDataExchange* dx) {
    ESavePageBase::DoDataExchange(dx);
    DDX_Control(dx, IDC_COMMENTAIRE, m_comment);
}

BOOL ESavePageCommentaire::OnSetActive() {
    ESaveData const& data = Data();
    if (!data.Commentaire().IsEmpty()) m_comment.SetWindowText(data.Commentaire());
    // An online save has a further page, so Finish is not offered for it here.
    SetLastOptionButtons(data.WebSave());
    return ESavePageBase::OnSetActive();
}

LRESULT ESavePageCommentaire::OnWizardNext() {
    ESaveData& data = Data();
    // An emptied field is stored as well, which removes an earlier comment.
    data.SetCommentaire(m_comment.GetWindowTextChaine());
    return data.WebSave() ? IDD_SAVE_PAGE_WEB : IDD_SAVE_PAGE_PROGRESS;
}

BOOL ESavePageCommentaire::OnWizardFinish() {
    // Finish does not pass through OnWizardNext, so the text is stored here too.
    Data().SetCommentaire(m_comment.GetWindowTextChaine());
    return TRUE;
}

LRESULT ESavePageCommentaire::OnWizardBack() {
    if (Data().UsePassWord()) return IDD_SAVE_PAGE_PASSWORD;
    Sheet()->PageConfig()->KeepContent();
    return IDD_SAVE_PAGE_CONFIG;
}
