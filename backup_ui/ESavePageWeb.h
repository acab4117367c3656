// ESavePageWeb: the partner password of an online backup, typed twice; empty clears it.
#pragma once

#include "backup_ui/ESavePageBase.h"
#include "classlib/core/CEdit.h"

class ESavePageWeb : public ESavePageBase {
public:
    enum { IDD = 10717 };
    ESavePageWeb();

    BOOL OnSetActive() override;
    LRESULT OnWizardBack() override;
    LRESULT OnWizardNext() override;
    BOOL OnWizardFinish() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;

private:
    LRESULT Validate();

    CEdit m_partner;
    CEdit m_confirmation;
};
