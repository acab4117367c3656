/*
 * Offers the restore types the archive's content allows and sends the user down one of two paths.
 * The content code sets the radio buttons on activation, and Next records the type chosen. A
 * configuration restore goes directly to the progress page once any overwriting is confirmed. A
 * folder restore first has the engine analyse the archive, and the result decides between staying
 * here, returning to the password page and going on.
 */
#include "restore_ui/ERestorePageTypeRestore.h"

#include "classlib/ui/CWaitCursor.h"
#include "classlib/ui/MessageBox.h"
#include "host/ui/EBtrvError.h"
#include "restore/ERestoreData.h"
#include "restore/ERestoreEngine.h"
#include "restore_ui/ERestorePagePassWord.h"
#include "restore_ui/EWizardRestore.h"
#include "resources/resource.h"

namespace {
// The host's wrong-password text: not in this module, found through the resource chain.
constexpr unsigned kWrongPasswordText = 14615;

// Archive content codes (archive analysis).
constexpr int kFoldersAndCommon = 2;
constexpr int kFoldersOnly = 3;
constexpr int kCommonOnly = 4;
constexpr int kConfigurationOnly = 5;

// Results of the archive analysis.
constexpr int kAnalysisFailed = 0;
constexpr int kAnalysisOk = 1;
constexpr int kAnalysisDuplicates = 2;
constexpr int kAnalysisDatabaseError = 4;
}  // namespace

ERestorePageTypeRestore::ERestorePageTypeRestore() : CPropertyPage(IDD_RESTORE_TYPE, 0, IDS_HDR_TYPE, IDS_SUB_TYPE) {}

EWizardRestore* ERestorePageTypeRestore::Sheet() const { return static_cast<EWizardRestore*>(GetParent()); }

void ERestorePageTypeRestore::DoDataExchange(CDataExchange* dx) {
    CPropertyPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_RADIO_DOSSIER, folderButton);
    DDX_Control(dx, IDC_RADIO_CONFIG, configurationButton);
}

// Code 2 enables both choices with the folder one checked, and code 3 the folder one alone. Codes
// 4 and 5 leave only the configuration choice, and 5 also raises configurationOnly, which changes
// the type Next records. Any other code leaves the buttons untouched.
void ERestorePageTypeRestore::SetButtonsFromContent(int content) {
    configurationOnly = false;
    switch (content) {
    case kFoldersAndCommon:
    case kFoldersOnly:
        folderButton.SetCheck(BST_CHECKED);
        configurationButton.SetCheck(BST_UNCHECKED);
        folderButton.EnableWindow(TRUE);
        configurationButton.EnableWindow(content == kFoldersAndCommon);
        break;
    case kCommonOnly:
    case kConfigurationOnly:
        configurationOnly = content == kConfigurationOnly;
        folderButton.SetCheck(BST_UNCHECKED);
        configurationButton.SetCheck(BST_CHECKED);
        folderButton.EnableWindow(FALSE);
        configurationButton.EnableWindow(TRUE);
        break;
    default: break;
    }
}

BOOL ERestorePageTypeRestore::OnSetActive() {
    Sheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    // A kept showing skips the content code entirely, so both the choice and configurationOnly
    // survive from the previous showing.
    if (!resetOnActivate)
        resetOnActivate = true;
    else
        SetButtonsFromContent(Sheet()->RestoreData()->ArchiveContent());
    return CPropertyPage::OnSetActive();
}

LRESULT ERestorePageTypeRestore::OnWizardNext() {
    const bool folder = folderButton.GetCheck() == BST_CHECKED;
    // Type 0 is a folder restore. A configuration restore is 2 for content code 5 and 1 otherwise,
    // so codes 2 and 4 both give 1. The type is recorded before the checks below, and a refused
    // Next simply records it again next time.
    Sheet()->RestoreData()->SetRestoreType(folder ? 0 : configurationOnly ? 2 : 1);
    return folder ? NextFolder() : NextConfiguration();
}

LRESULT ERestorePageTypeRestore::NextConfiguration() {
    // The second button, No, is the default, so pressing Enter without reading does not agree to
    // the overwriting.
    if (Sheet()->Engine()->ConfigurationExists() &&
        AfxMessageBox(IDS_CONFIG_EXISTS, MB_YESNO | MB_ICONSTOP | MB_DEFBUTTON2) == IDNO)
        return -1;
    return IDD_RESTORE_PROGRESS;
}

LRESULT ERestorePageTypeRestore::NextFolder() {
    CWaitCursor wait;
    ERestoreEngine* engine = Sheet()->Engine();
    Chaine error;
    switch (engine->AnalyseArchive(error)) {
    case kAnalysisOk: break;
    case kAnalysisDuplicates: {
        // For duplicates the error text is not a failure message: it is inserted into the
        // question, and Yes carries on as after a clean analysis.
        const Chaine question = Chaine::FormatId(IDS_DUPLICATE_PATHS, error);
        if (AfxMessageBox(question, MB_YESNO | MB_ICONEXCLAMATION) == IDNO) return -1;
        break;
    }
    case kAnalysisFailed:
        if (error.IsEmpty()) error = Chaine(static_cast<unsigned>(IDS_RESTORE_INCOMPATIBLE));
        AfxMessageBox(error, MB_ICONERROR);
        return -1;
    case kAnalysisDatabaseError: EBtrvError(engine->ErrorCode(), -1, error, nullptr); return -1;
    // Every result not listed above ends here, not just one particular code, so a new engine
    // result needs its own case.
    default:
        // A wrong password: back to the password page, which shows what was typed.
        AfxMessageBox(kWrongPasswordText, MB_ICONERROR);
        Sheet()->PagePassWord()->SetClearOnActivate(false);
        return IDD_RESTORE_PASSWORD;
    }
    // A single folder leaves nothing to choose, so the selection page is skipped. A count of 0
    // goes to that page just as 2 or more does.
    return engine->FolderCount() != 1 ? IDD_RESTORE_SELECTION : IDD_RESTORE_RAISON;
}

// The password page is part of the way back only if the archive page found the archive protected;
// the typed password is then kept for that showing.
LRESULT ERestorePageTypeRestore::OnWizardBack() {
    if (Sheet()->RestoreData()->IsProtected()) {
        Sheet()->PagePassWord()->SetClearOnActivate(false);
        return IDD_RESTORE_PASSWORD;
    }
    return IDD_RESTORE_SRC;
}
