// ESavePagePresentation: the welcome page of the backup wizard (header hidden, beside
// the watermark). Without an open folder, or with a demonstration folder, it selects
// the complete backup.
#pragma once

#include "backup_ui/ESavePageBase.h"

class ESavePagePresentation : public ESavePageBase {
public:
    enum { IDD = 10720 };
    ESavePagePresentation();

    BOOL OnSetActive() override;
    LRESULT OnWizardNext() override;
};
