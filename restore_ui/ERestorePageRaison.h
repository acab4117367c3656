// ERestorePageRaison: why the restore is being done; stored with the restore data.
#pragma once

#include "classlib/core/CEdit.h"
#include "classlib/ui/CPropertyPage.h"

class EWizardRestore;

class ERestorePageRaison : public CPropertyPage {
public:
    ERestorePageRaison();

    BOOL OnSetActive() override;
    LRESULT OnWizardNext() override;
    LRESULT OnWizardBack() override;
    void DoDataExchange(CDataExchange* dx) override;

private:
    EWizardRestore* Sheet() const;

    CEdit raisonsEdit;
};
