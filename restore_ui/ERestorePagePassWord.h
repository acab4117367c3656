// ERestorePagePassWord: the password of a protected archive. It is stored here and
// checked later by the restore type page's archive analysis.
#pragma once

#include "classlib/core/CEdit.h"
#include "classlib/ui/CPropertyPage.h"

class EWizardRestore;

class ERestorePagePassWord : public CPropertyPage {
public:
    ERestorePagePassWord();

    BOOL OnSetActive() override;
    LRESULT OnWizardNext() override;
    LRESULT OnWizardBack() override;
    void DoDataExchange(CDataExchange* dx) override;

    // One showing keeps the typed password when a page sending the user back clears it.
    void SetClearOnActivate(bool value) { clearOnActivate = value; }
    bool ClearOnActivate() const { return clearOnActivate; }

protected:
    void OnPasswordChange();
    DECLARE_MESSAGE_MAP()

private:
    EWizardRestore* Sheet() const;
    void SetButtons();

    CEdit passwordEdit;
    bool clearOnActivate = true;
};
