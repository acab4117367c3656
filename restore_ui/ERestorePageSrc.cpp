/*
 * Keeps the archive path in the restore data in step with the edit box, whether it is typed or
 * picked in a file dialog. Next becomes available as soon as that path is not empty; whether it
 * names a usable archive is only found out when Next has the engine read it. The outcome keeps the
 * user here, or leads to the password page or straight to the restore type page.
 */
#include "restore_ui/ERestorePageSrc.h"

#include "classlib/core/CWinApp.h"
#include "classlib/ui/CFileDialog.h"
#include "classlib/ui/CWaitCursor.h"
#include "classlib/ui/MessageBox.h"
#include "host/utility/FileTests.h"
#include "host/utility/SpecialZAVPath.h"
#include "restore/ERestoreData.h"
#include "restore/ERestoreEngine.h"
#include "restore_ui/EWizardRestore.h"
#include "resources/resource.h"

namespace {
constexpr int kDefaultBackupDirectory = 21;
}  // namespace

BEGIN_MESSAGE_MAP(ERestorePageSrc, CPropertyPage)
// The box's button sends notification code 0, the code of a button click.
ON_BN_CLICKED(IDC_PATH_EDIT, OnBrowse)
ON_EN_CHANGE(IDC_PATH_EDIT, OnPathChange)
END_MESSAGE_MAP()

ERestorePageSrc::ERestorePageSrc() : CPropertyPage(IDD_RESTORE_SRC, 0, IDS_HDR_ARCHIVE, IDS_SUB_TO_RESTORE) {}

EWizardRestore* ERestorePageSrc::Sheet() const { return static_cast<EWizardRestore*>(GetParent()); }

void ERestorePageSrc::DoDataExchange(CDataExchange* dx) {
    CPropertyPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_PATH_EDIT, pathEdit);
}

BOOL ERestorePageSrc::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    // The last archive the backup wizard wrote, when it is still there.
    const Chaine last = AfxGetApp() ? AfxGetApp()->GetProfileString("Restauration", "Chemin") : Chaine();
    if (!last.IsEmpty() && IsFileExist(last)) pathEdit.SetWindowText(last);
    pathEdit.ShowButton(true);
    return TRUE;
}

// Looks at the stored path, not at the box, so callers must store a new path before calling this.
void ERestorePageSrc::SetButtons() {
    Sheet()->SetWizardButtons(Sheet()->RestoreData()->ArchivePath().IsEmpty() ? PSWIZB_BACK
                                                                              : PSWIZB_BACK | PSWIZB_NEXT);
}

void ERestorePageSrc::OnPathChange() {
    Sheet()->RestoreData()->SetArchivePath(pathEdit.GetWindowTextChaine());
    SetButtons();
}

BOOL ERestorePageSrc::OnSetActive() {
    SetButtons();
    return CPropertyPage::OnSetActive();
}

void ERestorePageSrc::OnBrowse() {
    Chaine initial = pathEdit.GetWindowTextChaine();
    // With an empty box the dialog starts in the default folder, with a wildcard in place of a
    // file name.
    if (initial.IsEmpty()) initial = Chaine::JoinPath(SpecialZAVPath::Get(kDefaultBackupDirectory, 0), "*.zip");
    const Chaine filter(static_cast<unsigned>(IDS_ZIP_FILTER));
    CFileDialog dialog(TRUE, "zip", initial, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, filter, this, 0, TRUE);
    // Cancelling leaves both the box and the stored path as they were.
    if (dialog.DoModal() != IDOK) return;
    ERestoreData* data = Sheet()->RestoreData();
    data->SetArchivePath(dialog.GetPathName());
    pathEdit.SetWindowText(data->ArchivePath());
    SetButtons();
}

LRESULT ERestorePageSrc::OnWizardNext() {
    CWaitCursor wait;
    ERestoreData* data = Sheet()->RestoreData();
    // ReadArchive takes no path argument, so the box's current text is stored before the call.
    data->SetArchivePath(pathEdit.GetWindowTextChaine());
    bool isProtected = false;
    Chaine error;
    const int content = Sheet()->Engine()->ReadArchive(isProtected, error);
    // Stored even when the archive is refused; the restore type page later reads it to decide
    // where its Back leads.
    data->SetProtected(isProtected);
    // Only content code 1 refuses the archive. The engine's own text is preferred, with a general
    // one when it gave none, and -1 keeps this page showing.
    if (content == 1) {
        if (error.IsEmpty()) error = Chaine(static_cast<unsigned>(IDS_RESTORE_INCOMPATIBLE));
        AfxMessageBox(error, MB_ICONERROR);
        return -1;
    }
    return isProtected ? IDD_RESTORE_PASSWORD : IDD_RESTORE_TYPE;
}
