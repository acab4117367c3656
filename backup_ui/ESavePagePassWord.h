// ESavePagePassWord: the archive password of the backup wizard, typed twice.
#pragma once

#include "backup_ui/ESavePageBase.h"
#include "classlib/core/CEdit.h"

// Keeps no copy of the password beyond its two fields: an accepted one goes into the wizard's
// ESaveData.
class ESavePagePassWord : public ESavePageBase {
public:
    enum { IDD = 10711 };
    ESavePagePassWord();

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    LRESULT OnWizardBack() override;
    LRESULT OnWizardNext() override;
    BOOL OnWizardFinish() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;

private:
    // The page after an accepted password, or -1 to stay.
    LRESULT Validate();

    CEdit m_password;
    CEdit m_confirmation;
};
