/*
 * Shows the welcome page with Next as its one wizard button and, when the user leaves it, settles
 * the save type before the type page is reached.
 */
#include "backup_ui/ESavePagePresentation.h"

#include "host/folders/EFolder.h"
#include "resources/resource.h"

ESavePagePresentation::ESavePagePresentation() : ESavePageBase(IDD) { m_psp.dwFlags |= PSP_HIDEHEADER; }

BOOL ESavePagePresentation::OnSetActive() {
    SetButtons(PSWIZB_NEXT);
    return ESavePageBase::OnSetActive();
}

LRESULT ESavePagePresentation::OnWizardNext() {
    ESaveData& data = Data();
    // IsEmpty is tested first, so no EFolder is built from an empty path.
    if (data.PathDossier().IsEmpty() || EFolder(data.PathDossier()).IsDemo()) data.SetSaveType(ESaveData::eSaveTotale);
    return IDD_SAVE_PAGE_TYPE;
}
