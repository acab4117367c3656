// ERestorePageSelection: the folders found in the archive, one of which the user
// checks (the list acts as a set of radio buttons), and the exercise to restore.
#pragma once

#include "classlib/core/CCheckListBox.h"
#include "classlib/core/CComboBox.h"
#include "classlib/ui/CPropertyPage.h"

class EWizardRestore;

class ERestorePageSelection : public CPropertyPage {
public:
    ERestorePageSelection();

    BOOL OnSetActive() override;
    LRESULT OnWizardNext() override;
    LRESULT OnWizardBack() override;
    void DoDataExchange(CDataExchange* dx) override;

    // One showing keeps the list as the user left it (after a Back from the reasons page).
    void SetResetOnActivate(bool value) { resetOnActivate = value; }
    int CheckedIndex() const { return checkedIndex; }
    bool HasExercises() const { return hasExercises; }

protected:
    void OnCheckChange();
    DECLARE_MESSAGE_MAP()

private:
    EWizardRestore* Sheet() const;
    void BuildList();
    void FillExercises();

    CCheckListBox folderList;
    CComboBox exerciseBox;
    int checkedIndex = -1;
    bool resetOnActivate = true;
    bool hasExercises = false;
};
