#include "restore_ui/EWizardRestore.h"

#include "backup_ui/ESavePageError.h"
#include "backup_ui/ESavePageSucces.h"
#include "restore/ERestoreData.h"
#include "restore/ERestoreEngine.h"
#include "restore_ui/ERestorePageDest.h"
#include "restore_ui/ERestorePagePassWord.h"
#include "restore_ui/ERestorePagePresentation.h"
#include "restore_ui/ERestorePageProgress.h"
#include "restore_ui/ERestorePageRaison.h"
#include "restore_ui/ERestorePageSelection.h"
#include "restore_ui/ERestorePageSrc.h"
#include "restore_ui/ERestorePageTypeRestore.h"

EWizardRestore::EWizardRestore(UINT captionId, CWnd* parent, UINT selectPage, HBITMAP watermark, HPALETTE palette,
                               HBITMAP header, IProgress* progress)
    : CPropertySheet(captionId, parent, selectPage, watermark, palette, header),
      pagePresentation(new ERestorePagePresentation),
      pageSrc(new ERestorePageSrc),
      pagePassWord(new ERestorePagePassWord),
      pageTypeRestore(new ERestorePageTypeRestore),
      pageSelection(new ERestorePageSelection),
      pageRaison(new ERestorePageRaison),
      pageDest(new ERestorePageDest),
      pageProgress(new ERestorePageProgress),
      pageError(new ESavePageError),
      pageSucces(new ESavePageSucces),
      restoreData(new ERestoreData),
      // Without a host sink the engine reports to the wizard's own progress page.
      engine(new ERestoreEngine(progress ? progress : static_cast<IProgress*>(pageProgress), restoreData)) {
    CPropertyPage* const pages[ePageCount] = {pagePresentation, pageSrc,  pagePassWord, pageTypeRestore, pageSelection,
                                              pageRaison,       pageDest, pageProgress, pageError,       pageSucces};
    for (CPropertyPage* page : pages) AddPage(page);
    // "&Recommencer" of the result pages puts this wizard's engine back to idle.
    const auto restart = [this] { engine->SetThreadState(ERestoreEngine::eThreadIdle); };
    pageError->SetRestartHandler(restart);
    pageSucces->SetRestartHandler(restart);
    // This sheet's result pages tell of a restore, whichever sink the engine reports to.
    pageError->SetRestoreMode(true);
    pageSucces->SetRestoreMode(true);
    m_psh.dwFlags |= PSH_WIZARD | PSH_WIZARD97;
    useProgressPage = progress == nullptr;
}

EWizardRestore::~EWizardRestore() {
    // The sheet's window goes first: the pages' windows must not outlive the pages.
    if (m_hWnd) DestroyWindow();
    switch (engine->GetThreadState()) {
    case ERestoreEngine::eThreadRunning:
    case ERestoreEngine::eThreadCancelled:
    case ERestoreEngine::eThreadFinishing:
        // Its thread still runs: the engine deletes itself (and the data) at its end.
        engine->SetAutoDelete(true);
        break;
    default: delete engine; break;
    }
    engine = nullptr;
    restoreData = nullptr;
    delete pagePresentation;
    delete pageSrc;
    delete pagePassWord;
    delete pageTypeRestore;
    delete pageSelection;
    delete pageRaison;
    delete pageDest;
    delete pageProgress;
    delete pageError;
    delete pageSucces;
}

BOOL EWizardRestore::OnInitDialog() {
    const BOOL result = CPropertySheet::OnInitDialog();
    engine->SetThreadState(ERestoreEngine::eThreadIdle);
    return result;
}
