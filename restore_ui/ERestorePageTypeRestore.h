// ERestorePageTypeRestore: folder or configuration restore. Next analyses the archive's
// folders, or checks for configuration data that the restore would overwrite.
#pragma once

#include "classlib/core/CButton.h"
#include "classlib/ui/CPropertyPage.h"

class EWizardRestore;

class ERestorePageTypeRestore : public CPropertyPage {
public:
    ERestorePageTypeRestore();

    BOOL OnSetActive() override;
    LRESULT OnWizardNext() override;
    LRESULT OnWizardBack() override;
    void DoDataExchange(CDataExchange* dx) override;

    // One showing keeps the user's choice (after a Back from the progress page).
    void SetResetOnActivate(bool value) { resetOnActivate = value; }
    bool ConfigurationOnly() const { return configurationOnly; }

private:
    EWizardRestore* Sheet() const;
    void SetButtonsFromContent(int content);
    LRESULT NextConfiguration();
    LRESULT NextFolder();

    CButton folderButton;
    CButton configurationButton;
    bool configurationOnly = false;
    bool resetOnActivate = true;
};
