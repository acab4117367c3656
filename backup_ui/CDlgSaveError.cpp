/*
 * Turns the state of a finished or refused engine into rows of a result list. The rows follow the
 * order of the work: the archive, what was left out of it, then the online send. The engine is
 * only read, through a pointer that must stay valid while the dialog is open.
 */
#include "backup_ui/CDlgSaveError.h"

#include "backup_ui/EResultList.h"
#include "resources/resource.h"

CDlgSaveError::CDlgSaveError(ESaveEngine* engine) : CDialog(IDD, nullptr), m_engine(engine) {
    EResultList::CreateMarks(m_marks);
}

void CDlgSaveError::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_RESULT_LIST, m_list);
}

BOOL CDlgSaveError::OnInitDialog() {
    CDialog::OnInitDialog();
    EResultList::Prepare(m_list, m_marks);
    ESaveEngine::_eErrorSource const source = m_engine->ErrorSource();
    Chaine const success(IDS_SUCCES);
    // Either source means there is no archive, so the single error row is all there is to show.
    bool const archiveFailed = source == ESaveEngine::eErrorZip || source == ESaveEngine::eErrorLock;
    if (archiveFailed) {
        EResultList::AddRow(m_list, Chaine(IDS_TASK_SAVE_ZIP), EResultList::eMarkError, m_engine->LastErrorMsg());
        return TRUE;
    }
    EResultList::AddRow(m_list, Chaine(IDS_TASK_SAVE_ZIP), EResultList::eMarkSuccess, success);
    if (m_engine->WarningCount() > 0)
        EResultList::AddLines(m_list, m_engine->WarningsTitle(), EResultList::eMarkError, m_engine->WarningsText());
    // This source gets no online row. With eErrorWeb and two warnings, by contrast, the list shows
    // archive success, the warning lines, then the online error.
    if (source == ESaveEngine::eNoErrorZip) return TRUE;
    if (source == ESaveEngine::eErrorWeb)
        EResultList::AddRow(m_list, Chaine(IDS_TASK_WEB), EResultList::eMarkError, m_engine->LastErrorMsg());
    else
        EResultList::AddRow(m_list, Chaine(IDS_TASK_WEB), EResultList::eMarkSuccess, success);
    return TRUE;
}
