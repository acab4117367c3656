#include "restore_ui/ERestorePageProgress.h"

#include "backup_ui/ESavePageError.h"
#include "backup_ui/ESavePageSucces.h"
#include "classlib/ui/MessageBox.h"
#include "foundation/ZAVSaveRestoreApp.h"
#include "restore/ERestoreData.h"
#include "restore/ERestoreEngine.h"
#include "restore_ui/ERestorePageDest.h"
#include "restore_ui/ERestorePageTypeRestore.h"
#include "restore_ui/EWizardRestore.h"
#include "resources/resource.h"

BEGIN_MESSAGE_MAP(ERestorePageProgress, CPropertyPage)
ON_WM_TIMER()
END_MESSAGE_MAP()

ERestorePageProgress::ERestorePageProgress()
    : CPropertyPage(IDD_RESTORE_PROGRESS, 0, IDS_HDR_RESTORE_PROGRESS, IDS_SUB_RESTORE_PROGRESS) {}

EWizardRestore* ERestorePageProgress::Sheet() const { return static_cast<EWizardRestore*>(GetParent()); }

void ERestorePageProgress::DoDataExchange(CDataExchange* dx) {
    CPropertyPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_RESTORE_BAR, progressBar);
    DDX_Control(dx, IDC_RESTORE_STATUS, statusText);
}

BOOL ERestorePageProgress::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    EWizardRestore* sheet = Sheet();
    // These pointers are cached from the sheet, so the methods that use them must not run before
    // the page has been initialised.
    engine = sheet->Engine();
    errorPage = sheet->PageError();
    successPage = sheet->PageSucces();
    restoreData = sheet->RestoreData();
    return TRUE;
}

// Restore type 0 is the folder restore; every other value is handled as a configuration restore.
bool ERestorePageProgress::IsConfigurationRestore() const { return restoreData->RestoreType() != 0; }

void ERestorePageProgress::ShowLine(int id, bool show) {
    if (CWnd* line = GetDlgItem(id)) line->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

BOOL ERestorePageProgress::OnSetActive() {
    // Clears the answer of an earlier run; a leftover Yes would make OnQueryCancel refuse to close
    // the sheet.
    wantCancel = false;
    minValue = 0;
    maxValue = 0;
    const bool configuration = IsConfigurationRestore();
    ShowLine(IDC_LINE_READY, !configuration);
    ShowLine(IDC_LINE_NEXT, !configuration);
    ShowLine(IDC_LINE_NEXT_CONFIG, configuration);
    ShowLine(IDC_LINE_READY_CONFIG, configuration);
    Sheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    return CPropertyPage::OnSetActive();
}

LRESULT ERestorePageProgress::OnWizardNext() {
    // The host lets go of its open data before the configuration is touched, and again
    // at the automatic Next once the restore has ended.
    if (IsConfigurationRestore()) ReleaseHostOpenData();
    if (engine->Start()) {
        // The run has begun even while it still waits (for another folder operation, for
        // the destination's files) before the sink's Start: no going back or on meanwhile.
        EnableSheetButtons(FALSE);
        // A host's sink is told the end, not this page: the page watches the engine.
        if (!Sheet()->UseProgressPage()) SetTimer(kEndTimer, kEndTimerPeriod);
        return -1;
    }
    return engine->ResultCode() == ERestoreEngine::eResultSuccess ? IDD_SAVE_PAGE_SUCCES : IDD_SAVE_PAGE_ERROR;
}

LRESULT ERestorePageProgress::OnWizardBack() {
    const int state = engine->GetThreadState();
    if (state == ERestoreEngine::eThreadRunning || state == ERestoreEngine::eThreadFinishing) return -1;
    if (IsConfigurationRestore()) {
        Sheet()->PageTypeRestore()->SetResetOnActivate(false);
        return IDD_RESTORE_TYPE;
    }
    Sheet()->PageDest()->SetProposeDefault(false);
    return IDD_RESTORE_DEST;
}

BOOL ERestorePageProgress::OnQueryCancel() {
    // After a confirmed cancel further requests are refused; the flag stays set until the page is
    // activated again or a new question is answered No.
    if (wantCancel) return FALSE;
    // While the restore runs the engine asks this page's Cancel and keeps the sheet open.
    if (engine->QueryCancel()) return FALSE;
    return TRUE;
}

void ERestorePageProgress::Reset() {
    if (HasBar()) progressBar.SetPos(0);
}

void ERestorePageProgress::Cancel() {
    if (!m_hWnd) return;
    // The calling thread waits for the answer, which WantCancel then reports. Answering No also
    // withdraws an earlier Yes.
    wantCancel = AfxMessageBox(IDS_RESTORE_CONFIRM_CANCEL, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void ERestorePageProgress::SetCurrentPercentage(int const& value) {
    if (HasBar()) progressBar.SetPos(value);
}

void ERestorePageProgress::SetCurrentStatusMessage(Chaine const& text) {
    if (HasStatus()) statusText.SetWindowText(text);
}

void ERestorePageProgress::EnableSheetButtons(BOOL enable) {
    CWnd* sheet = GetParent();
    if (!sheet) return;
    // Looks the buttons up as children of the sheet and skips one that is not there.
    for (int id : {ID_WIZBACK, ID_WIZNEXT})
        if (CWnd* button = sheet->GetDlgItem(id)) button->EnableWindow(enable);
}

void ERestorePageProgress::Start() {
    if (!m_hWnd) return;
    EnableSheetButtons(FALSE);
    if (HasBar()) {
        // The limits arrive through SetMinValue and SetMaxValue, so both must be called before
        // Start for the bar to use them.
        progressBar.SetRange32(minValue, maxValue);
        progressBar.SetPos(0);
        progressBar.ShowWindow(SW_SHOW);
    }
    if (HasStatus()) statusText.ShowWindow(SW_SHOW);
    for (int id : {IDC_LINE_READY, IDC_LINE_NEXT, IDC_LINE_NEXT_CONFIG, IDC_LINE_READY_CONFIG}) ShowLine(id, false);
}

void ERestorePageProgress::ShowOutcome() {
    errorPage->SetMessage(engine->ResultMessage());
    errorPage->SetErrorSource(engine->ResultCode());
    errorPage->SetRestoreMode(true);
    successPage->SetRestoreMode(true);
    successPage->SetRestoredDestination(restoreData->DestinationPath());
}

void ERestorePageProgress::OnTimer(UINT_PTR id) {
    if (id != kEndTimer) return CPropertyPage::OnTimer(id);
    if (engine->GetThreadState() != ERestoreEngine::eThreadEnded) return;
    // Stopped before the press, so that no later tick presses Next a second time.
    KillTimer(kEndTimer);
    ShowOutcome();
    if (CPropertySheet* sheet = dynamic_cast<CPropertySheet*>(GetParent())) sheet->PressButton(PSBTN_NEXT);
}

void ERestorePageProgress::End() {
    if (!m_hWnd) return;
    ShowOutcome();
    // Undoes the disabling done in Start.
    EnableSheetButtons(TRUE);
    if (HasBar()) progressBar.ShowWindow(SW_HIDE);
    if (HasStatus()) statusText.ShowWindow(SW_HIDE);
    // Waits until the user-interface thread has handled the press: Next finds the
    // restore ended and moves to a result page.
    if (CWnd* sheet = GetParent()) sheet->SendMessage(PSM_PRESSBUTTON, PSBTN_NEXT);
}
