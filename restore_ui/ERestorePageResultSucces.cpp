/*
 * Closes a successful run, offering Finish or a restart from the archive page. One mode flag
 * chooses between the restore and the backup wording and controls.
 */
#include "restore_ui/ERestorePageResultSucces.h"

#include "restore/ERestoreEngine.h"
#include "restore_ui/EWizardRestore.h"
#include "resources/resource.h"

BEGIN_MESSAGE_MAP(ERestorePageResultSucces, CPropertyPage)
    ON_BN_CLICKED(IDC_RECOMMENCER, OnRecommencer)
END_MESSAGE_MAP()

ERestorePageResultSucces::ERestorePageResultSucces() : CPropertyPage(IDD_SAVE_PAGE_SUCCES) {
    m_psp.dwFlags |= PSP_HIDEHEADER;
}

void ERestorePageResultSucces::DoDataExchange(CDataExchange* dx) {
    CPropertyPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_SUCCES_TEXT, resultText);
}

BOOL ERestorePageResultSucces::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    // The text is chosen once, when the window is created, so SetRestoreMode must have been called
    // by then. A later change of mode would reach only the controls switched in OnSetActive.
    resultText.SetWindowText(Chaine(static_cast<unsigned>(restoreMode ? IDS_RESTORE_SUCCEEDED : IDS_SAVE_SUCCEEDED)));
    return TRUE;
}

BOOL ERestorePageResultSucces::OnSetActive() {
    static_cast<CPropertySheet*>(GetParent())->SetWizardButtons(PSWIZB_FINISH);
    const int restore = restoreMode ? SW_SHOW : SW_HIDE;
    const int backup = restoreMode ? SW_HIDE : SW_SHOW;
    if (CWnd* item = GetDlgItem(IDC_TEXT_RESTORE_AGAIN)) item->ShowWindow(restore);
    for (int id : {IDC_TEXT_SAVE_AGAIN, IDC_DETAILS, IDC_NOTICE})
        if (CWnd* item = GetDlgItem(id)) item->ShowWindow(backup);
    return CPropertyPage::OnSetActive();
}

void ERestorePageResultSucces::OnRecommencer() {
    auto* sheet = static_cast<EWizardRestore*>(GetParent());
    // The ended state of the last run is cleared before the archive page is activated.
    sheet->Engine()->SetThreadState(ERestoreEngine::eThreadIdle);
    sheet->SetActivePage(EWizardRestore::eSrc);
}
