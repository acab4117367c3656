// ESavePageTypeSave: the choice between the complete backup and the backup of the open
// folder (named after its company).
#pragma once

#include "backup_ui/ESavePageBase.h"
#include "classlib/core/CButton.h"

class ESavePageTypeSave : public ESavePageBase {
public:
    enum { IDD = 10719 };
    ESavePageTypeSave();

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    LRESULT OnWizardNext() override;
    LRESULT OnWizardBack() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;

private:
    CButton m_complete;
    CButton m_folder;
};
