// ESavePageBase: what every page of the backup wizard shares: its sheet (through the
// parent window) and the posted button request.
#pragma once

#include "backup_ui/EWizardSave.h"
#include "classlib/ui/CPropertyPage.h"

class ESavePageBase : public CPropertyPage {
public:
    using CPropertyPage::CPropertyPage;

protected:
    EWizardSave* Sheet() const { return static_cast<EWizardSave*>(GetParent()); }
    ESaveData& Data() const { return Sheet()->SaveData(); }
    void SetButtons(DWORD buttons) const { Sheet()->SetWizardButtons(buttons); }
    // Back and Finish when the host shows the progress and nothing follows, else Back and Next.
    void SetLastOptionButtons(bool morePages) const {
        SetButtons(!Sheet()->HasOwnProgressPage() && !morePages ? PSWIZB_BACK | PSWIZB_FINISH
                                                                : PSWIZB_BACK | PSWIZB_NEXT);
    }
};
