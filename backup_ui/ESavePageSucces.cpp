/*
 * Ends a backup or a restore with a page that names the result and offers its folder. An
 * activation picks the visible controls for the mode, then ShowWhere works out the path text and
 * m_folder, which the folder button reads when it is clicked. In backup mode the data comes from
 * the parent sheet, reached through a dynamic_cast that gives null when the parent is another kind
 * of window.
 */
#include "backup_ui/ESavePageSucces.h"

#include "backup/ESaveRapportHtml.h"
#include "backup_ui/ESaveRestart.h"
#include "backup_ui/EShownFolder.h"
#include "backup_ui/EWizardSave.h"
#include "classlib/core/CWinApp.h"
#include "classlib/ui/CWaitCursor.h"
#include "classlib/ui/MessageBox.h"
#include "resources/resource.h"

BEGIN_MESSAGE_MAP(ESavePageSucces, CPropertyPage)
ON_BN_CLICKED(IDC_RECOMMENCER, OnRecommencer)
ON_BN_CLICKED(IDC_DETAILS, OnDetails)
ON_BN_CLICKED(IDC_OPEN_FOLDER, OnOpenFolder)
END_MESSAGE_MAP()

ESavePageSucces::ESavePageSucces() : CPropertyPage(IDD) { m_psp.dwFlags |= PSP_HIDEHEADER; }

void ESavePageSucces::DoDataExchange(CDataExchange* dx) {
    CPropertyPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_SUCCES_TEXT, m_result);
}

BOOL ESavePageSucces::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    // The text is chosen once, when the dialog is created, so the mode must be set before the page
    // is first shown; a later change would switch the controls in OnSetActive but not this text.
    m_result.SetWindowText(Chaine(m_restoreMode ? IDS_RESTORE_SUCCEEDED : IDS_SAVE_SUCCEEDED));
    return TRUE;
}

BOOL ESavePageSucces::OnSetActive() {
    static_cast<CPropertySheet*>(GetParent())->SetWizardButtons(PSWIZB_FINISH);
    if (!m_restoreMode) {
        // Under a parent of another class nothing is recorded and the page still shows.
        if (auto* wizard = dynamic_cast<EWizardSave*>(GetParent())) {
            if (CWinApp* app = AfxGetApp())
                app->WriteProfileString("Restauration", "Chemin", wizard->SaveData().DestinationPath());
            wizard->SetSaveDone(true);
        }
    }
    if (CWnd* text = GetDlgItem(IDC_TEXT_RESTORE_AGAIN)) text->ShowWindow(m_restoreMode ? SW_SHOW : SW_HIDE);
    for (int id : {IDC_TEXT_SAVE_AGAIN, IDC_DETAILS, IDC_NOTICE})
        if (CWnd* control = GetDlgItem(id)) control->ShowWindow(m_restoreMode ? SW_HIDE : SW_SHOW);
    ShowWhere();
    return CPropertyPage::OnSetActive();
}

void ESavePageSucces::ShowWhere() {
    Chaine text;
    if (m_restoreMode) {
        // An empty destination leaves the text empty and hides the folder button below.
        m_folder = m_destination;
        if (!m_destination.IsEmpty()) text = Chaine::FormatId(IDS_SUCCES_DESTINATION, m_destination);
    } else if (auto* wizard = dynamic_cast<EWizardSave*>(GetParent())) {
        Chaine const archive = wizard->SaveData().DestinationPath();
        // The button opens the directory, while the text shows the archive's whole path.
        m_folder = archive.GetDirectory();
        if (!archive.IsEmpty()) text = Chaine::FormatId(IDS_SUCCES_ARCHIVE, archive);
    }
    if (CWnd* where = GetDlgItem(IDC_SUCCES_PATH)) where->SetWindowText(text);
    if (CWnd* open = GetDlgItem(IDC_OPEN_FOLDER)) open->ShowWindow(m_folder.IsEmpty() ? SW_HIDE : SW_SHOW);
}

void ESavePageSucces::OnOpenFolder() {
    if (!m_folder.IsEmpty()) EShownFolder::Open(m_folder);
}

void ESavePageSucces::OnRecommencer() { ESaveRestart::Restart(*this, m_restoreMode, m_restart); }

void ESavePageSucces::OnDetails() {
    auto* wizard = dynamic_cast<EWizardSave*>(GetParent());
    if (!wizard) return;
    CWaitCursor wait;
    // The engine can still be asked here because the sheet keeps it until its own destructor runs.
    ESavedFiles files = wizard->Engine()->SaveFiles();
    PTableau<Chaine> configuration, folders;
    files.GetListRepSauvegardes(configuration, folders);
    ESaveRapportHtml report(configuration, folders, wizard->SaveData().GetSaveType() == ESaveData::eSaveTotale);
    // No browser could start: the page is there all the same, and the person is told where.
    if (!report.Generate())
        AfxMessageBox(Chaine::FormatId(IDS_REPORT_NOT_OPENED, ESaveRapportHtml::ReportPath()),
                      MB_OK | MB_ICONEXCLAMATION);
}
