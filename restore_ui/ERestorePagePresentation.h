// ERestorePagePresentation: the restore wizard's welcome page (exterior page, beside
// the watermark).
#pragma once

#include "classlib/ui/CPropertyPage.h"

class ERestorePagePresentation : public CPropertyPage {
public:
    ERestorePagePresentation();

    BOOL OnSetActive() override;
};
