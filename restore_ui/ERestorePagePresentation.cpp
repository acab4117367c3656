/*
 * Offers Next as the only wizard button, and hides the header band that the interior pages carry.
 */
#include "restore_ui/ERestorePagePresentation.h"

#include "classlib/ui/CPropertySheet.h"
#include "resources/resource.h"

ERestorePagePresentation::ERestorePagePresentation() : CPropertyPage(IDD_RESTORE_PRESENTATION) {
    m_psp.dwFlags |= PSP_HIDEHEADER;
}

BOOL ERestorePagePresentation::OnSetActive() {
    static_cast<CPropertySheet*>(GetParent())->SetWizardButtons(PSWIZB_NEXT);
    return CPropertyPage::OnSetActive();
}
