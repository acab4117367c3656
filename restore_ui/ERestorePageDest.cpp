/*
 * Takes the destination of a restore, keeps it in the sheet's ERestoreData and lets the wizard go
 * on once a chain of checks has passed. Each showing rebuilds the exercise choice when there is a
 * single folder, and proposes a directory unless told once not to. Typed and browsed paths are
 * both stored before the buttons are refreshed, because the buttons depend on the stored path.
 * Next and Finish share CheckDestination, which stores the choices again and stops at the first
 * check that fails or is declined; Finish then also starts the engine.
 */
#include "restore_ui/ERestorePageDest.h"

#include "classlib/ui/CWaitCursor.h"
#include "classlib/ui/MessageBox.h"
#include "host/tools/EHostedOptions.h"
#include "host/ui/EFolderPasswordDlg.h"
#include "host/ui/SelectFolder.h"
#include "host/utility/CCryptPassword.h"
#include "host/utility/SpecialZAVPath.h"
#include "restore/ERestoreData.h"
#include "restore/ERestoreEngine.h"
#include "restore_ui/EWizardRestore.h"
#include "resources/resource.h"

namespace {
constexpr int kFoldersBase = 6;  // special directory of the data folders
// Results of CheckExistingFolder.
constexpr int kNoFolder = 0;
// Any other result but kNoFolder still asks before overwriting, but never for a password.
constexpr int kProtectedFolder = 2;
}  // namespace

BEGIN_MESSAGE_MAP(ERestorePageDest, CPropertyPage)
ON_BN_CLICKED(IDC_PATH_EDIT, OnBrowse)
ON_EN_CHANGE(IDC_PATH_EDIT, OnPathChange)
END_MESSAGE_MAP()

ERestorePageDest::ERestorePageDest() : CPropertyPage(IDD_RESTORE_DEST, 0, IDS_HDR_RESTORE_DEST, IDS_SUB_RESTORE_DEST) {}

EWizardRestore* ERestorePageDest::Sheet() const { return static_cast<EWizardRestore*>(GetParent()); }

void ERestorePageDest::DoDataExchange(CDataExchange* dx) {
    CPropertyPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_PATH_EDIT, destinationEdit);
    DDX_Control(dx, IDC_EXERCICE, exerciseBox);
}

BOOL ERestorePageDest::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    destinationEdit.SetEngine(Sheet()->Engine());
    destinationEdit.ShowButton(true);
    return TRUE;
}

void ERestorePageDest::ShowExercises(bool show) {
    exercisesShown = show;
    const int command = show ? SW_SHOW : SW_HIDE;
    exerciseBox.ShowWindow(command);
    if (CWnd* label = GetDlgItem(IDC_EXERCICE_LABEL)) label->ShowWindow(command);
}

BOOL ERestorePageDest::OnSetActive() {
    ERestoreEngine* engine = Sheet()->Engine();
    ERestoreData* data = Sheet()->RestoreData();
    // Hidden first, so a list left from an earlier showing does not count when the folder choice
    // has changed since.
    ShowExercises(false);
    if (engine->FolderCount() == 1) {
        // The selection page was skipped: its only folder is the one restored.
        const PTableau<Chaine> keys = engine->GetFolderKeys();
        // The key must be stored before the next test, which reads it back; an empty list gives an
        // empty key rather than an index out of range.
        data->SetFolderKey(keys.GetSize() > 0 ? keys[0] : Chaine());
        if (engine->HasSeveralExercices(data->FolderKey())) {
            ShowExercises(true);
            exerciseBox.ResetContent();
            exerciseBox.AddString(Chaine(static_cast<unsigned>(IDS_ALL_EXERCICES)));
            for (Chaine const& name : engine->GetExerciceNames()) exerciseBox.AddString(name);
            exerciseBox.SetCurSel(0);
        }
    }
    // A false flag holds for one showing only: it is set back here, so the following showing
    // proposes a directory again.
    if (!proposeDefault) {
        proposeDefault = true;
    } else {
        Chaine proposed;
        engine->ProposeDestination(proposed, SpecialZAVPath::Get(kFoldersBase, SpecialZAVPath::eNotExistReturn));
        destinationEdit.SetWindowText(proposed);  // stored by the text-change handler
    }
    SetButtons();
    return CPropertyPage::OnSetActive();
}

void ERestorePageDest::SetButtons() {
    DWORD buttons = PSWIZB_BACK;
    // Reads the stored path, not the box, so callers store the text first; with an empty path only
    // Back is offered.
    if (!Sheet()->RestoreData()->DestinationPath().IsEmpty())
        buttons |= Sheet()->UseProgressPage() ? PSWIZB_NEXT : PSWIZB_FINISH;
    Sheet()->SetWizardButtons(buttons);
}

void ERestorePageDest::OnPathChange() {
    Sheet()->RestoreData()->SetDestinationPath(destinationEdit.GetWindowTextChaine());
    SetButtons();
}

void ERestorePageDest::OnBrowse() {
    Chaine path = destinationEdit.GetWindowTextChaine();
    // Cancelling, or choosing nothing, leaves both the box and the stored path as they were.
    if (!SelectFolder(path, Chaine(static_cast<unsigned>(IDS_RESTORE_SELECT_FOLDER)), Chaine(), nullptr, Chaine(),
                      true) ||
        path.IsEmpty())
        return;
    Sheet()->RestoreData()->SetDestinationPath(path);
    destinationEdit.SetWindowText(path);
    SetButtons();
}

LRESULT ERestorePageDest::OnWizardBack() {
    CWaitCursor wait;
    return IDD_RESTORE_RAISON;
}

// In a property sheet 0 moves to the next page and -1 stays on this one.
LRESULT ERestorePageDest::OnWizardNext() { return CheckDestination() ? 0 : -1; }

BOOL ERestorePageDest::OnWizardFinish() {
    // With a host sink the restore starts here and goes on after the sheet closes.
    return CheckDestination() && Sheet()->Engine()->Start() ? TRUE : FALSE;
}

bool ERestorePageDest::CheckDestination() {
    ERestoreEngine* engine = Sheet()->Engine();
    ERestoreData* data = Sheet()->RestoreData();
    if (engine->FolderCount() == 1) {
        const int selected = exerciseBox.GetCurSel();
        // Row 0 is "all exercises", stored as -1, so row 3 becomes exercise 2; no selection (-1)
        // and a hidden list also mean all.
        data->SetExercice(!exercisesShown || selected <= 0 ? -1 : selected - 1);
    }
    data->SetDestinationPath(destinationEdit.GetWindowTextChaine());
    // An interrupted restore there is dealt with on this explicit step, not while typing.
    Chaine recovered;
    // Done before the check that the destination is free, since recovery can change what lies
    // there; its message only informs, and the checks go on.
    if (ERestoreEngine::RecoverDestination(data->DestinationPath(), recovered))
        AfxMessageBox(recovered, MB_OK | MB_ICONINFORMATION);
    if (!engine->IsDestinationFree(Chaine())) {
        AfxMessageBox(IDS_DEST_NOT_EMPTY, MB_ICONERROR);
        destinationEdit.SetFocus();
        return false;
    }
    if (!ConfirmWritableByOthers()) {
        destinationEdit.SetFocus();
        return false;
    }
    CCryptPassword password;
    const int existing = engine->CheckExistingFolder(Sheet()->OpenSociety(), password);
    return existing == kNoFolder || ConfirmExistingFolder(existing, password);
}

bool ERestorePageDest::ConfirmWritableByOthers() {
    const Chaine warning = Sheet()->Engine()->WritableByOthersWarning(Chaine());
    if (warning.IsEmpty()) return true;
    const Chaine question = warning + "\n\n" + Chaine(IDS_DEST_WRITABLE_QUESTION);
    return AfxMessageBox(question.c_str(), MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) == IDYES;
}

bool ERestorePageDest::ConfirmExistingFolder(int existing, CCryptPassword const& password) {
    if (AfxMessageBox(IDS_RESTORE_FOLDER_EXISTS, MB_YESNO | MB_ICONSTOP | MB_DEFBUTTON2) != IDYES) return false;
    const EHostedOptions options = EHostedOptions::Instance();
    // Outside hosted operation, for an exempt user or for a folder without protection, the Yes
    // above is enough.
    if (existing != kProtectedFolder || !options.hosted || options.exempt) return true;
    // Hosted operation: only a user who knows the folder's password may overwrite it.
    EFolderPasswordDlg dialog(this, IDS_FOLDER_PASSWORD);
    dialog.m_password = password;
    return dialog.DoModal() == IDOK;
}
