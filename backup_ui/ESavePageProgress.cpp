/*
 * Runs the backup and picks the result page. The first OnWizardNext starts the engine and stays
 * here; a later one reads the engine's outcome. In between, the engine reports through the
 * IProgress methods, and a cancel request passes through it to Cancel, which sets the flag that
 * WantCancel returns.
 */
#include "backup_ui/ESavePageProgress.h"

#include "backup_ui/ESavePageConfig.h"
#include "classlib/ui/MessageBox.h"
#include "resources/resource.h"

ESavePageProgress::ESavePageProgress() : ESavePageBase(IDD, 0, IDS_HDR_SAVE_PROGRESS, IDS_SUB_SAVE_PROGRESS) {}

void ESavePageProgress::DoDataExchange(CDataExchange* dx) {
    ESavePageBase::DoDataExchange(dx);
    DDX_Control(dx, IDC_PROGRESS_BAR, m_bar);
    DDX_Control(dx, IDC_MESSAGE, m_message);
}

void ESavePageProgress::EnableBackAndNext(BOOL enable) {
    for (int id : {ID_WIZBACK, ID_WIZNEXT})
        if (CWnd* button = Sheet()->GetDlgItem(id)) button->EnableWindow(enable);
}

void ESavePageProgress::ShowStartTexts(bool show) {
    for (int id : {IDC_LINE_READY, IDC_LINE_NEXT})
        if (CWnd* line = GetDlgItem(id)) line->ShowWindow(show ? SW_SHOW : SW_HIDE);
    m_bar.ShowWindow(show ? SW_HIDE : SW_SHOW);
}

BOOL ESavePageProgress::OnSetActive() {
    // A new run may follow an earlier one: with m_started still set, Next would go straight to a
    // result page without saving anything.
    m_cancelWanted = false;
    m_ended = false;
    m_started = false;
    m_confirm = false;
    m_bar.SetRange32(0, 100);
    m_bar.SetStep(1);
    m_bar.SetPos(0);
    m_message.SetWindowText("");
    EnableBackAndNext(TRUE);
    ShowStartTexts(true);
    SetButtons(PSWIZB_BACK | PSWIZB_NEXT);
    return ESavePageBase::OnSetActive();
}

LRESULT ESavePageProgress::OnWizardNext() {
    if (!m_started) {
        // Set before the start, so that OnQueryCancel already treats the backup as running.
        m_started = true;
        EnableBackAndNext(FALSE);
        ShowStartTexts(false);
        Sheet()->StartBackup();
        return -1;
    }
    ESaveEngine::_eErrorSource const source = Sheet()->Engine()->ErrorSource();
    // Both codes mean success, without or with the online step. With eNoErrorWeb and two warnings
    // the error page is still chosen.
    bool const succeeded = source == ESaveEngine::eNoErrorZip || source == ESaveEngine::eNoErrorWeb;
    // Files left out are listed on the result page, even when the rest was saved.
    return succeeded && Sheet()->Engine()->WarningCount() == 0 ? IDD_SAVE_PAGE_SUCCES : IDD_SAVE_PAGE_ERROR;
}

LRESULT ESavePageProgress::OnWizardBack() {
    ESaveData const& data = Data();
    // Walks the option pages in reverse order: with password and web used, Back leads to the web
    // page first.
    if (data.WebSave()) return IDD_SAVE_PAGE_WEB;
    if (data.UseCommentaire()) return IDD_SAVE_PAGE_COMMENTAIRE;
    if (data.UsePassWord()) return IDD_SAVE_PAGE_PASSWORD;
    Sheet()->PageConfig()->KeepContent();
    return IDD_SAVE_PAGE_CONFIG;
}

// While the backup runs the wizard stays open: the engine asks this page to cancel,
// which asks the user first.
BOOL ESavePageProgress::OnQueryCancel() {
    if (!m_started || m_ended) return TRUE;
    // Set before CancelSave so that Cancel asks the user; RequestCancel sets the wanted flag
    // directly and asks nothing.
    m_confirm = true;
    Sheet()->Engine()->CancelSave();
    return FALSE;
}

void ESavePageProgress::Reset() { m_bar.SetPos(0); }

bool ESavePageProgress::WantCancel() { return m_cancelWanted; }

void ESavePageProgress::Cancel() {
    if (m_confirm)
        m_cancelWanted = AfxMessageBox(IDS_SAVE_CONFIRM_CANCEL, MB_YESNO | MB_ICONQUESTION) == IDYES;
    else
        m_cancelWanted = true;
}

// The new bound is taken as a signed 16-bit value, the other bound kept.
void ESavePageProgress::SetMaxValue(int const& value) {
    int lower = 0, upper = 0;
    m_bar.GetRange(lower, upper);
    // A bound up to 32767 passes unchanged; 40000 becomes -25536.
    m_bar.SetRange32(lower, static_cast<short>(value));
}

void ESavePageProgress::SetMinValue(int const& value) {
    int lower = 0, upper = 0;
    m_bar.GetRange(lower, upper);
    m_bar.SetRange32(static_cast<short>(value), upper);
}

void ESavePageProgress::SetCurrentPercentage(int const& value) { m_bar.SetPos(value); }

void ESavePageProgress::SetCurrentStatusMessage(Chaine const& text) { m_message.SetWindowText(text); }
