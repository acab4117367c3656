/*
 * Shows the outcome of a backup or a restore from values the setters left in the page. The rows
 * are rebuilt at each activation, so the message, source, warnings and mode must be set before the
 * page is shown. A restart is handed to ESaveRestart together with the mode and the restore
 * wizard's handler.
 */
#include "backup_ui/ESavePageError.h"

#include "backup_ui/EResultList.h"
#include "backup_ui/ESaveRestart.h"
#include "classlib/ui/CPropertySheet.h"
#include "resources/resource.h"

BEGIN_MESSAGE_MAP(ESavePageError, CPropertyPage)
ON_BN_CLICKED(IDC_RECOMMENCER, OnRecommencer)
END_MESSAGE_MAP()

namespace {
// The backup engine's error sources, and the restore engine's failure codes 2 and 6.
bool IsArchiveFailure(std::int32_t source) { return source == 0 || source == 1 || source == 2 || source == 6; }
// The source arrives as a plain integer, so these values must match the numbers the engine
// reports.
constexpr std::int32_t kErrorWeb = 3;
constexpr std::int32_t kNoErrorWeb = 5;
}  // namespace

ESavePageError::ESavePageError() : CPropertyPage(IDD, 0, IDS_HDR_ERRORS, IDS_SUB_ERRORS) {
    EResultList::CreateMarks(m_marks);
}

void ESavePageError::DoDataExchange(CDataExchange* dx) {
    CPropertyPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_RESULT_LIST, m_list);
}

BOOL ESavePageError::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    static_cast<CPropertySheet*>(GetParent())->SetWizardButtons(PSWIZB_FINISH);
    EResultList::Prepare(m_list, m_marks);
    return TRUE;
}

BOOL ESavePageError::OnSetActive() {
    static_cast<CPropertySheet*>(GetParent())->SetWizardButtons(PSWIZB_FINISH);
    if (CWnd* text = GetDlgItem(IDC_TEXT_RESTORE_AGAIN)) text->ShowWindow(m_restoreMode ? SW_SHOW : SW_HIDE);
    if (CWnd* text = GetDlgItem(IDC_TEXT_SAVE_AGAIN)) text->ShowWindow(m_restoreMode ? SW_HIDE : SW_SHOW);
    // The list still holds the rows of the previous attempt when the page is shown again after a
    // restart.
    m_list.DeleteAllItems();

    Chaine const task(m_restoreMode ? IDS_TASK_RESTORE_ZIP : IDS_TASK_SAVE_ZIP);
    Chaine const success(IDS_SUCCES);
    // A source outside the failure codes counts as archive success. Source 3 gives an archive
    // success row and an online error; source 4 gives the success row with no online row.
    if (IsArchiveFailure(m_errorSource))
        EResultList::AddLines(m_list, task, EResultList::eMarkError, m_message);
    else
        EResultList::AddLines(m_list, task, EResultList::eMarkSuccess, success);
    // Warnings are for what a backup left out, so restore mode ignores any still stored.
    if (!m_warnings.IsEmpty() && !m_restoreMode)
        EResultList::AddLines(m_list, m_warningsTitle, EResultList::eMarkError, m_warnings);
    // The single message belongs to one step: an archive failure has used it above, and source 3
    // uses it here, never both.
    if (m_errorSource == kErrorWeb)
        EResultList::AddLines(m_list, Chaine(IDS_TASK_WEB), EResultList::eMarkError, m_message);
    else if (m_errorSource == kNoErrorWeb)
        EResultList::AddLines(m_list, Chaine(IDS_TASK_WEB), EResultList::eMarkSuccess, success);
    return CPropertyPage::OnSetActive();
}

void ESavePageError::OnRecommencer() { ESaveRestart::Restart(*this, m_restoreMode, m_restart); }
