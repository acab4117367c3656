/*
 * Builds the wizard's pages and runs the backup on the engine's worker thread. StartBackup hands
 * the configuration, the file lists and the progress sink to the engine and sets a timer; OnTimer
 * polls until the engine has ended, copies the outcome into the result pages and presses Next. The
 * destructor must settle a worker that is still running before it deletes what that worker uses,
 * and the way it does so depends on who owns the progress sink.
 */
#include "backup_ui/EWizardSave.h"

#include "backup/ESaveFilesEngineFolder.h"
#include "backup_ui/ESavePageCommentaire.h"
#include "backup_ui/ESavePageConfig.h"
#include "backup_ui/ESavePageError.h"
#include "backup_ui/ESavePagePassWord.h"
#include "backup_ui/ESavePagePresentation.h"
#include "backup_ui/ESavePageProgress.h"
#include "backup_ui/ESavePageSucces.h"
#include "backup_ui/ESavePageTypeSave.h"
#include "backup_ui/ESavePageWeb.h"
#include "classlib/core/ResourceChain.h"
#include "classlib/core/WinMessages.h"
#include "platform/Win32.h"
#include "foundation/ZAVSaveRestoreApp.h"
#include "resources/resource.h"

BEGIN_MESSAGE_MAP(EWizardSave, CPropertySheet)
ON_WM_TIMER()
END_MESSAGE_MAP()

EWizardSave::EWizardSave(UINT captionId, ESaveData const& data, ESavedFiles const& files, ESaveFilesEngine* filesEngine,
                         IProgress* progress, CWnd* parent, UINT firstPage, HBITMAP watermark, HPALETTE palette,
                         HBITMAP header)
    : CPropertySheet(captionId, parent, firstPage, watermark, palette, header),
      m_config(data),
      m_files(files),
      m_filesEngine(filesEngine ? filesEngine : new ESaveFilesEngineFolder),
      m_progress(progress),
      m_engine(new ESaveEngine),
      m_pagePresentation(new ESavePagePresentation),
      m_pageTypeSave(new ESavePageTypeSave),
      m_pageConfig(new ESavePageConfig),
      m_pageWeb(new ESavePageWeb),
      m_pagePassWord(new ESavePagePassWord),
      m_pageCommentaire(new ESavePageCommentaire),
      m_pageProgress(new ESavePageProgress),
      m_pageError(new ESavePageError),
      m_pageSucces(new ESavePageSucces),
      m_ownProgressPage(progress == nullptr) {
    // The casts give the braced list a single element type, and the order of the list is the order
    // in which the pages are added to the sheet.
    for (CPropertyPage* page :
         {static_cast<CPropertyPage*>(m_pagePresentation), static_cast<CPropertyPage*>(m_pageTypeSave),
          static_cast<CPropertyPage*>(m_pageConfig), static_cast<CPropertyPage*>(m_pageWeb),
          static_cast<CPropertyPage*>(m_pagePassWord), static_cast<CPropertyPage*>(m_pageCommentaire),
          static_cast<CPropertyPage*>(m_pageProgress), static_cast<CPropertyPage*>(m_pageError),
          static_cast<CPropertyPage*>(m_pageSucces)})
        AddPage(page);
    m_psh.dwFlags |= PSH_WIZARD97 | PSH_WIZARD;
    // Without a sink from the caller the progress page takes that role, so m_ownProgressPage is
    // true exactly when the sink is deleted together with the sheet.
    if (!m_progress) m_progress = m_pageProgress;
}

EWizardSave::~EWizardSave() {
    // The window is destroyed while the page objects behind it still exist.
    if (m_hWnd) DestroyWindow();
    ESaveEngine::_eThreadState const state = m_engine->GetThreadState();
    bool const running = state == ESaveEngine::eThreadRunning || state == ESaveEngine::eThreadCancel;
    if (running && m_ownProgressPage) {
        // The worker reports to the progress page, which goes with the sheet: it is
        // stopped at its next report and waited for. A report sent before the windows
        // went may still wait for this thread, so its messages are served meanwhile.
        m_pageProgress->RequestCancel();
        while (!m_engine->IsEnded()) {
            PumpWaitingMessages();
            Sleep(5);
        }
        m_engine->WaitForWorker();
    } else if (running) {
        // A host's sink outlives the sheet: the engine finishes and deletes itself and
        // the file-selection engine.
        m_engine->SetAutoKill(true);
        // Both pointers are cleared so that the deletions at the end skip what the engine now
        // disposes of itself.
        m_engine = nullptr;
        m_filesEngine = nullptr;
    }
    delete m_pagePresentation;
    delete m_pageTypeSave;
    delete m_pageConfig;
    delete m_pageWeb;
    delete m_pagePassWord;
    delete m_pageCommentaire;
    delete m_pageProgress;
    delete m_pageError;
    delete m_pageSucces;
    // This also covers an engine that has ended or was not started. The worker is waited for
    // before the file-selection engine goes, since it was started with that object. After
    // DetachFilesEngine the pointer is null, and deleting null does nothing.
    if (m_engine) {
        m_engine->WaitForWorker();
        delete m_engine;
        delete m_filesEngine;
    }
}

// Clearing the member is what passes the ownership on; a second call returns null.
ESaveFilesEngine* EWizardSave::DetachFilesEngine() {
    ESaveFilesEngine* engine = m_filesEngine;
    m_filesEngine = nullptr;
    return engine;
}

BOOL EWizardSave::OnInitDialog() {
    CPropertySheet::OnInitDialog();
    // When the template is not found, the title made from captionId stays.
    if (DialogTemplate const* welcome = AfxFindDialogTemplate(IDD_SAVE_PAGE_PRESENTATION))
        SetTitle(Chaine::FromUtf8(welcome->caption));
    return TRUE;
}

void EWizardSave::StartBackup() {
    // The release comes before the engine starts, and just when the backup covers the open folder:
    // either that folder is the one being saved, compared without regard to case, or the backup is
    // complete. A backup of another folder leaves the open data alone.
    if (!m_openFolder.IsEmpty() &&
        (m_openFolder.EqualsNoCase(m_config.PathDossier()) || m_config.GetSaveType() == ESaveData::eSaveTotale))
        ReleaseHostOpenData();
    m_progress->Start();
    m_progress->SetCurrentStatusMessage(Chaine(IDS_PREPARATION));
    // A refused start ends the engine in a final state, which the timer reports.
    m_engine->Start(m_config, m_files, m_filesEngine, m_progress);
    m_timer = SetTimer(kTimerId, kTimerPeriod);
}

void EWizardSave::OnTimer(UINT_PTR id) {
    if (id == kTimerId && m_engine->IsEnded()) {
        m_pageProgress->SetEnded(true);
        // The timer is stopped before Next is pressed, so that a further tick cannot repeat this
        // block, and the result pages are filled first because the press moves the wizard on.
        KillTimer(m_timer);
        m_timer = 0;
        m_pageError->SetMessage(m_engine->LastErrorMsg());
        m_pageError->SetErrorSource(m_engine->ErrorSource());
        m_pageError->SetWarnings(m_engine->WarningsTitle(), m_engine->WarningsText());
        m_pageError->SetRestoreMode(false);
        m_pageSucces->SetRestoreMode(false);
        if (CWnd* next = GetDlgItem(ID_WIZNEXT)) next->EnableWindow(TRUE);
        PressButton(PSBTN_NEXT);
    }
    CPropertySheet::OnTimer(id);
}
