/*
 * Shared by both result pages: the engine is reset before the sheet changes page, and nothing
 * happens if the parent is not a property sheet.
 */
#include "backup_ui/ESaveRestart.h"

#include "backup_ui/EWizardSave.h"

void ESaveRestart::Restart(CPropertyPage& page, bool restoreMode, std::function<void()> const& restoreHandler) {
    CPropertySheet* sheet = dynamic_cast<CPropertySheet*>(page.GetParent());
    if (!sheet) return;
    if (restoreMode) {
        if (restoreHandler) restoreHandler();
    } else if (auto* wizard = dynamic_cast<EWizardSave*>(sheet)) {
        wizard->Engine()->SetThreadState(ESaveEngine::eThreadIdle);
    }
    sheet->SetActivePage(1);
}
