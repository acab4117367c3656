/*
 * Edits the reasons for the restore, with the restore data as their store: activation loads the
 * text from it, and both Next and Back write it back. Next leads to the destination page, while
 * Back depends on how many folders the engine has.
 */
#include "restore_ui/ERestorePageRaison.h"

#include "classlib/ui/CWaitCursor.h"
#include "restore/ERestoreData.h"
#include "restore/ERestoreEngine.h"
#include "restore_ui/ERestorePageSelection.h"
#include "restore_ui/EWizardRestore.h"
#include "resources/resource.h"

ERestorePageRaison::ERestorePageRaison() : CPropertyPage(IDD_RESTORE_RAISON, 0, IDS_HDR_RAISON, IDS_SUB_RAISON) {}

EWizardRestore* ERestorePageRaison::Sheet() const { return static_cast<EWizardRestore*>(GetParent()); }

void ERestorePageRaison::DoDataExchange(CDataExchange* dx) {
    CPropertyPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_RAISONS, raisonsEdit);
}

BOOL ERestorePageRaison::OnSetActive() {
    raisonsEdit.SetWindowText(Sheet()->RestoreData()->Raisons());
    Sheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    return CPropertyPage::OnSetActive();
}

LRESULT ERestorePageRaison::OnWizardNext() {
    CWaitCursor wait;
    Sheet()->RestoreData()->SetRaisons(raisonsEdit.GetWindowTextChaine());
    return IDD_RESTORE_DEST;
}

LRESULT ERestorePageRaison::OnWizardBack() {
    CWaitCursor wait;
    // Back keeps the reasons too, so coming back shows them.
    Sheet()->RestoreData()->SetRaisons(raisonsEdit.GetWindowTextChaine());
    // A single folder needs no selection, so Back goes straight to the type page. Otherwise the
    // selection page is told to keep its checked folder for this one showing.
    if (Sheet()->Engine()->FolderCount() != 1) {
        Sheet()->PageSelection()->SetResetOnActivate(false);
        return IDD_RESTORE_SELECTION;
    }
    return IDD_RESTORE_TYPE;
}
