/*
 * Fills a list with the folder keys the engine reports and turns the user's ticks into a single
 * folder key in the restore data. Activation either rebuilds the list or, for one showing, leaves
 * it alone. Each tick stores the new key and then refills the exercise box from the engine, and
 * Next finally stores the exercise index. The checked index, the stored key and the Next button
 * are changed together, so Next is offered only with a folder ticked.
 */
#include "restore_ui/ERestorePageSelection.h"

#include "classlib/ui/ListBoxExtent.h"
#include "restore/ERestoreData.h"
#include "restore/ERestoreEngine.h"
#include "restore_ui/EWizardRestore.h"
#include "resources/resource.h"

#include <algorithm>

BEGIN_MESSAGE_MAP(ERestorePageSelection, CPropertyPage)
ON_CLBN_CHKCHANGE(IDC_FOLDER_LIST, OnCheckChange)
END_MESSAGE_MAP()

ERestorePageSelection::ERestorePageSelection()
    : CPropertyPage(IDD_RESTORE_SELECTION, 0, IDS_HDR_RESTORE_SELECTION, IDS_SUB_TO_RESTORE) {}

EWizardRestore* ERestorePageSelection::Sheet() const { return static_cast<EWizardRestore*>(GetParent()); }

void ERestorePageSelection::DoDataExchange(CDataExchange* dx) {
    CPropertyPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_FOLDER_LIST, folderList);
    DDX_Control(dx, IDC_EXERCICE, exerciseBox);
}

BOOL ERestorePageSelection::OnSetActive() {
    // The flag lasts one showing: it is set back here, so the activation after this one rebuilds
    // the list. Next can be given at once because the user could only have left forwards with a
    // folder ticked.
    if (!resetOnActivate) {
        resetOnActivate = true;
        Sheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    } else {
        BuildList();
    }
    return CPropertyPage::OnSetActive();
}

void ERestorePageSelection::BuildList() {
    ERestoreEngine* engine = Sheet()->Engine();
    folderList.ResetContent();
    hasExercises = false;
    int widest = 0;
    int position = 0;
    for (Chaine const& key : engine->GetFolderKeys()) {
        if (engine->HasSeveralExercices(key)) hasExercises = true;
        // Explicit positions keep the engine's order whatever the list's sorted style.
        folderList.InsertString(position, key);
        folderList.SetCheck(position, BST_UNCHECKED);
        widest = std::max(widest, ListBoxTextExtent(folderList, key));
        ++position;
    }
    if (widest > 0) SetListBoxHorizontalExtent(folderList, widest);
    // The rebuilt list has no tick, so the stored key is emptied as well; otherwise the data would
    // still name a folder from the previous list.
    checkedIndex = -1;
    Sheet()->RestoreData()->SetFolderKey(Chaine());
    const int show = hasExercises ? SW_SHOW : SW_HIDE;
    if (CWnd* label = GetDlgItem(IDC_EXERCICE_LABEL)) label->ShowWindow(show);
    exerciseBox.ShowWindow(show);
    // A shown box starts disabled, until a folder with several exercises is checked.
    exerciseBox.EnableWindow(!hasExercises);
    Sheet()->SetWizardButtons(PSWIZB_BACK);
    // Runs after the index became -1, so the box receives only its "all" entry.
    FillExercises();
}

// Keeps at most one tick by looking for a ticked row other than the previous one. With row 1
// ticked before and row 3 ticked now, the scan skips 1, finds 3, and row 1 is cleared. If row 1
// itself was unticked, the scan finds nothing and the index stays -1.
void ERestorePageSelection::OnCheckChange() {
    const int old = checkedIndex;
    checkedIndex = -1;
    const int count = folderList.GetCount();
    for (int i = 0; i < count && checkedIndex == -1; ++i)
        if (i != old && folderList.GetCheck(i) == BST_CHECKED) checkedIndex = i;
    if (old >= 0 && old < count) {
        if (checkedIndex == -1)
            checkedIndex = folderList.GetCheck(old) == BST_CHECKED ? old : -1;
        else
            folderList.SetCheck(old, BST_UNCHECKED);
    }
    ERestoreData* data = Sheet()->RestoreData();
    if (checkedIndex >= 0) {
        Sheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
        Chaine key;
        folderList.GetText(checkedIndex, key);
        data->SetFolderKey(key);
        // The engine is asked with an empty key and, for the names, with none, so the folder key
        // has to be stored before these two calls.
        if (hasExercises) exerciseBox.EnableWindow(Sheet()->Engine()->HasSeveralExercices(Chaine()));
        FillExercises();
    } else {
        data->SetFolderKey(Chaine());
        if (hasExercises) exerciseBox.EnableWindow(FALSE);
        exerciseBox.SetCurSel(0);
        Sheet()->SetWizardButtons(PSWIZB_BACK);
    }
}

void ERestorePageSelection::FillExercises() {
    exerciseBox.ResetContent();
    // The "all" entry always takes position 0, which puts the engine's exercise n at position n +
    // 1.
    exerciseBox.AddString(Chaine(static_cast<unsigned>(IDS_ALL_EXERCICES)));
    if (checkedIndex != -1)
        for (Chaine const& name : Sheet()->Engine()->GetExerciceNames()) exerciseBox.AddString(name);
    exerciseBox.SetCurSel(0);
}

LRESULT ERestorePageSelection::OnWizardNext() {
    const int selected = exerciseBox.GetCurSel();
    // A hidden or disabled box, the "all" entry and no selection (-1) all store -1. Otherwise the
    // "all" entry is discounted: position 3 stores exercise 2.
    const bool usable = exerciseBox.IsWindowVisible() && exerciseBox.IsWindowEnabled() && selected > 0;
    Sheet()->RestoreData()->SetExercice(usable ? selected - 1 : -1);
    return IDD_RESTORE_RAISON;
}

LRESULT ERestorePageSelection::OnWizardBack() { return IDD_RESTORE_TYPE; }
