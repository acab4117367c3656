// ERestorePageDest: where the folder is restored. The page proposes a directory, lets
// the user change it and runs the destination checks before the restore may start.
#pragma once

#include "classlib/core/CComboBox.h"
#include "classlib/ui/CPropertyPage.h"
#include "restore_ui/EButtonEditPathDest.h"

class EWizardRestore;

class ERestorePageDest : public CPropertyPage {
public:
    ERestorePageDest();

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    LRESULT OnWizardNext() override;
    LRESULT OnWizardBack() override;
    BOOL OnWizardFinish() override;
    void DoDataExchange(CDataExchange* dx) override;

    // One showing keeps the typed directory (after a Back from the progress page).
    void SetProposeDefault(bool value) { proposeDefault = value; }

protected:
    void OnBrowse();
    void OnPathChange();
    DECLARE_MESSAGE_MAP()

private:
    EWizardRestore* Sheet() const;
    void SetButtons();
    void ShowExercises(bool show);
    bool CheckDestination();
    bool ConfirmExistingFolder(int existing, class CCryptPassword const& password);
    // A destination other users can write: said, and the user asked whether to go on.
    bool ConfirmWritableByOthers();

    EButtonEditPathDest destinationEdit;
    CComboBox exerciseBox;
    bool exercisesShown = false;
    bool proposeDefault = true;
};
