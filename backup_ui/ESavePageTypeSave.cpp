/*
 * Lets the user choose the kind of backup and writes the choice to the shared data on Next. The
 * buttons are set once, in OnInitDialog, from the type already held there.
 */
#include "backup_ui/ESavePageTypeSave.h"

#include "host/folders/EFolder.h"
#include "resources/resource.h"

ESavePageTypeSave::ESavePageTypeSave() : ESavePageBase(IDD, 0, IDS_HDR_TYPE, IDS_SUB_TYPE) {}

void ESavePageTypeSave::DoDataExchange(CDataExchange* dx) {
    ESavePageBase::DoDataExchange(dx);
    DDX_Control(dx, IDC_SAVE_TOTALE, m_complete);
    DDX_Control(dx, IDC_SAVE_DOSSIER, m_folder);
}

BOOL ESavePageTypeSave::OnInitDialog() {
    ESavePageBase::OnInitDialog();
    ESaveData const& data = Data();
    // Only the complete backup is possible without an open folder; returning here also avoids
    // building an EFolder on an empty path.
    if (data.PathDossier().IsEmpty()) {
        m_complete.SetCheck(BST_CHECKED);
        m_folder.EnableWindow(FALSE);
        return TRUE;
    }
    EFolder folder(data.PathDossier());
    Chaine company;
    folder.GetRaisonSociale(company);
    // A button text takes '&' for a mnemonic: a company's own '&' is doubled to show as itself.
    company.Replace("&", "&&");
    // Appended to the label's existing text, so this belongs in OnInitDialog: on every activation
    // the name would be added again.
    m_folder.SetWindowText(m_folder.GetWindowTextChaine() + company);
    bool const complete = data.GetSaveType() == ESaveData::eSaveTotale;
    m_complete.SetCheck(complete ? BST_CHECKED : BST_UNCHECKED);
    m_folder.SetCheck(complete ? BST_UNCHECKED : BST_CHECKED);
    if (folder.IsDemo()) m_folder.EnableWindow(FALSE);
    return TRUE;
}

BOOL ESavePageTypeSave::OnSetActive() {
    SetButtons(PSWIZB_BACK | PSWIZB_NEXT);
    return ESavePageBase::OnSetActive();
}

LRESULT ESavePageTypeSave::OnWizardNext() {
    // Anything but a ticked folder button means the complete backup.
    Data().SetSaveType(m_folder.GetCheck() == BST_CHECKED ? ESaveData::eSaveDossier : ESaveData::eSaveTotale);
    return IDD_SAVE_PAGE_CONFIG;
}

LRESULT ESavePageTypeSave::OnWizardBack() { return IDD_SAVE_PAGE_PRESENTATION; }
