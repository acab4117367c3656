/*
 * Runs one backup from a single screen. The options collect in m_config as the user works, and
 * pressing the save button adds the checked path and hands everything to m_engine with a file
 * engine and a progress sink. From then on a timer polls the engine until its worker has ended,
 * and the outcome is shown before the dialog closes. The engine, the file engine and any own
 * progress dialog live as members, so the dialog must outlast the worker.
 */
#include "backup_ui/CDlgSave.h"

#include "backup/ESaveDestinationRules.h"
#include "backup/ESaveFilesEngineFolder.h"
#include "backup_ui/CDlgProgressSave.h"
#include "backup_ui/CDlgSaveError.h"
#include "backup_ui/CDlgSaveOptions.h"
#include "backup_ui/CDlgSavePassword.h"
#include "backup_ui/ESaveDestination.h"
#include "backup_ui/EShownFolder.h"
#include "classlib/ui/CFileDialog.h"
#include "classlib/ui/MessageBox.h"
#include "host/inet/ESaveInetFile.h"
#include "host/tools/WebURL.h"
#include "resources/resource.h"

BEGIN_MESSAGE_MAP(CDlgSave, CDialog)
ON_BN_CLICKED(IDC_USE_PASSWORD, OnUsePassword)
ON_BN_CLICKED(IDC_SAUVEGARDER, OnSauvegarder)
ON_BN_CLICKED(IDC_BROWSE, OnBrowse)
ON_BN_CLICKED(IDC_OPTIONS, OnOptions)
ON_BN_CLICKED(IDC_WEB_SAVE, OnWebSave)
ON_WM_TIMER()
END_MESSAGE_MAP()

CDlgSave::CDlgSave(ESaveData& data, ESavedFiles& files, ESaveFilesEngine* filesEngine, IProgress* progress,
                   CWnd* parent)
    : CDialog(IDD, parent), m_config(data), m_filesEngine(filesEngine), m_progress(progress), m_files(files) {
    // With a host's sink m_ownProgress stays null, which is how DeleteOwnProgress later knows to
    // leave m_progress alone.
    if (!m_progress) {
        m_ownProgress = new CDlgProgressSave;
        m_progress = m_ownProgress;
    }
    if (!m_filesEngine) m_filesEngine = new ESaveFilesEngineFolder;
}

CDlgSave::~CDlgSave() {
    // The worker may still be returning after its final state was written.
    m_engine.WaitForWorker();
    DeleteOwnProgress();
    delete m_filesEngine;
}

void CDlgSave::DeleteOwnProgress() {
    // A host's sink ends here, with m_progress untouched. The same test makes a second call
    // harmless, as when the destructor runs after OnTimer has already cleaned up.
    if (!m_ownProgress) return;
    if (m_ownProgress->m_hWnd) m_ownProgress->DestroyWindow();
    delete m_ownProgress;
    m_ownProgress = nullptr;
    // m_progress pointed at the deleted dialog. Null tells OnSauvegarder to create a new one on
    // the next attempt.
    m_progress = nullptr;
}

void CDlgSave::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_SITE_LINK, m_siteLink);
    DDX_Control(dx, IDC_USE_PASSWORD, m_passwordBox);
    DDX_Control(dx, IDC_DEST_PATH, m_pathEdit);
    DDX_Control(dx, IDC_BROWSE, m_browse);
    DDX_Control(dx, IDC_OPTIONS, m_options);
    DDX_Control(dx, IDC_WEB_SAVE, m_webBox);
    DDX_Control(dx, IDC_LAST_EXERCICE, m_lastYearBox);
}

BOOL CDlgSave::OnInitDialog() {
    // The base call runs the data exchange that attaches the control members, so it precedes their
    // first use.
    CDialog::OnInitDialog();

    Chaine const site = GetZAVWebURL(11);
    m_siteLink.SetURL(site);
    m_siteLink.SetWindowText(site);
    ESaveInetConfig online;
    ESaveInetFile("").Read(online);
    // Without an online account the online box and the link are disabled. OnSauvegarder has to
    // preserve this state when it re-enables the controls.
    if (online.AccountId.IsEmpty()) {
        m_webBox.EnableWindow(FALSE);
        m_siteLink.EnableWindow(FALSE);
    }
    // The boxes show what the host set, so that a disabled box keeps it.
    m_webBox.SetCheck(m_config.WebSave() ? BST_CHECKED : BST_UNCHECKED);
    m_passwordBox.SetCheck(m_config.Password().IsEmpty() ? BST_UNCHECKED : BST_CHECKED);

    m_pathEdit.SetWindowText(ESaveDestinationRules::ProposeDialogArchive(m_config));
    // The rules are asked about earlier years only for a folder backup. In the other cases the box
    // is hidden and unticked, so OnSauvegarder passes false for the last-year choice.
    bool const earlierYears =
        m_config.GetSaveType() == ESaveData::eSaveDossier && ESaveDestinationRules::ExcludeEarlierYears(m_config);
    m_lastYearBox.SetCheck(BST_UNCHECKED);
    m_lastYearBox.ShowWindow(earlierYears ? SW_SHOW : SW_HIDE);
    return TRUE;
}

void CDlgSave::OnBrowse() {
    CFileDialog dialog(FALSE, "zip", m_pathEdit.GetWindowTextChaine(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       Chaine(IDS_ZIP_FILTER), nullptr, 0, TRUE);
    // Cancel keeps the typed path. A chosen path is only put in the edit; ESaveDestination::Check
    // judges it when the backup is started.
    if (dialog.DoModal() == IDOK) m_pathEdit.SetWindowText(dialog.GetPathName());
}

void CDlgSave::OnOptions() {
    // The dialog gets m_config itself and writes to it on OK, so its result needs no handling
    // here.
    CDlgSaveOptions options(&m_config, nullptr);
    options.DoModal();
}

void CDlgSave::OnUsePassword() {
    // The box and the stored password are kept in step: unticking clears the password, and so does
    // cancelling the password dialog, even if one had been set before.
    if (m_passwordBox.GetCheck() != BST_CHECKED) {
        m_passwordBox.SetCheck(BST_UNCHECKED);
        m_config.SetPassword("");
        return;
    }
    CDlgSavePassword password(&m_config, this);
    if (password.DoModal() != IDOK) {
        m_passwordBox.SetCheck(BST_UNCHECKED);
        m_config.SetPassword("");
    }
}

// Stored at each click and not just at the start, because CDlgSaveOptions reads WebSave() to
// decide whether to show the partner password.
void CDlgSave::OnWebSave() { m_config.SetWebSave(m_webBox.GetCheck() == BST_CHECKED); }

void CDlgSave::EnableControls(BOOL enable) {
    for (CWnd* control :
         {static_cast<CWnd*>(&m_siteLink), static_cast<CWnd*>(&m_passwordBox), static_cast<CWnd*>(&m_webBox),
          static_cast<CWnd*>(&m_pathEdit), static_cast<CWnd*>(&m_browse), static_cast<CWnd*>(&m_options)})
        control->EnableWindow(enable);
    for (int id : {IDCANCEL, IDC_SAUVEGARDER})
        if (CWnd* button = GetDlgItem(id)) button->EnableWindow(enable);
}

void CDlgSave::OnSauvegarder() {
    // An empty result means the path was refused or the user declined to overwrite. The user has
    // been told, and nothing has been changed yet.
    Chaine const path = ESaveDestination::Check(m_pathEdit.GetWindowTextChaine(), &m_pathEdit);
    if (path.IsEmpty()) return;

    // Read before EnableControls(FALSE), which would overwrite them. With no online account both
    // are false, and the restore after a refused start keeps the link and the box disabled.
    bool const siteEnabled = m_siteLink.IsWindowEnabled() != FALSE;
    bool const webEnabled = m_webBox.IsWindowEnabled() != FALSE;
    EnableControls(FALSE);
    m_config.SetDestinationPath(path);
    m_config.SetWebSave(m_webBox.GetCheck() == BST_CHECKED);
    ESaveDestinationRules::ApplyLastYearChoice(m_config, m_lastYearBox.GetCheck() == BST_CHECKED);

    if (!m_progress) {  // the own progress dialog of a refused start went with it
        m_ownProgress = new CDlgProgressSave;
        m_progress = m_ownProgress;
    }
    // The sink is started before the engine, whose worker may report to it as soon as it runs.
    m_progress->Start();
    ESavedFiles gathered;  // the engine gathers the files itself
    // Success means only that the worker has started. The function returns with the controls
    // disabled, and OnTimer takes over.
    if (m_engine.Start(m_config, gathered, m_filesEngine, m_progress)) {
        m_running = true;
        m_timer = SetTimer(kTimerId, kTimerPeriod);
        return;
    }
    // Refused: the progress dialog goes, the user reads why and may try again.
    DeleteOwnProgress();
    CDlgSaveError result(&m_engine);
    result.DoModal();
    // This enables the link and the online box too, so their earlier states are put back
    // afterwards.
    EnableControls(TRUE);
    m_siteLink.EnableWindow(siteEnabled);
    m_webBox.EnableWindow(webEnabled);
}

// While the backup runs, the close box and Escape must not end the dialog: the engine
// and its worker belong to it.
void CDlgSave::OnCancel() {
    if (!m_running) CDialog::OnCancel();
}

void CDlgSave::OnTimer(UINT_PTR id) {
    // The worker's end is noticed here, on the dialog's own thread, up to about one 200 ms period
    // late.
    if (id == kTimerId && m_engine.IsEnded()) {
        DeleteOwnProgress();
        // The timer is stopped before a result is shown: a modal box dispatches messages, and a
        // further tick would find the engine still ended and enter this branch again.
        KillTimer(m_timer);
        m_timer = 0;
        m_running = false;
        // Files left out are shown in the result rows, even when the rest was saved.
        if (m_engine.GetThreadState() == ESaveEngine::eThreadSucceeded && m_engine.WarningCount() == 0) {
            EShownFolder::TellSavedArchive(m_engine.SaveConfig().DestinationPath());
        } else {
            CDlgSaveError result(&m_engine);
            result.DoModal();
        }
        // IDOK is returned after a failed backup as well. A caller that needs the outcome must ask
        // Engine().
        EndDialog(IDOK);
    }
    CDialog::OnTimer(id);
}
