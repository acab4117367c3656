// EWizardSave: the property sheet of the backup wizard. It owns the nine pages, the
// configuration that they fill, the backup engine and (given or its own) the
// file-selection engine; it starts the backup for the progress page and polls the
// engine's end every 200 ms.
#pragma once

#include "backup/ESaveData.h"
#include "backup/ESaveEngine.h"
#include "backup/ESavedFiles.h"
#include "classlib/ui/CPropertySheet.h"
#include "foundation/IProgress.h"
#include "foundation/ZAVSaveRestoreExport.h"

class ESaveFilesEngine;
class ESavePagePresentation;
class ESavePageTypeSave;
class ESavePageConfig;
class ESavePageWeb;
class ESavePagePassWord;
class ESavePageCommentaire;
class ESavePageProgress;
class ESavePageError;
class ESavePageSucces;

class ZAVSR_API EWizardSave : public CPropertySheet {
public:
    static constexpr UINT_PTR kTimerId = 1;
    static constexpr UINT kTimerPeriod = 200;

    EWizardSave(UINT captionId, ESaveData const& data, ESavedFiles const& files, ESaveFilesEngine* filesEngine,
                IProgress* progress, CWnd* parent, UINT firstPage, HBITMAP watermark, HPALETTE palette, HBITMAP header);
    ~EWizardSave() override;

    // Called by the progress page's Next: releases the host's open data when the backup
    // concerns it, shows "Préparation..." and starts the engine and the polling timer.
    void StartBackup();
    void OnTimer(UINT_PTR id) override;
    // The title bar shows the backup's caption (the welcome page's), not the restore
    // wizard's caption string the sheet is created with.
    BOOL OnInitDialog() override;

    ESaveData& SaveData() { return m_config; }
    ESaveEngine* Engine() { return m_engine; }
    IProgress* Progress() { return m_progress; }
    bool HasOwnProgressPage() const { return m_ownProgressPage; }
    bool SaveDone() const { return m_saveDone; }
    void SetSaveDone(bool done) { m_saveDone = done; }
    Chaine const& OpenFolder() const { return m_openFolder; }
    void SetOpenFolder(Chaine const& name) { m_openFolder = name; }
    // Hands the file-selection engine over to the caller: the sheet no longer deletes it.
    ESaveFilesEngine* DetachFilesEngine();

    ESavePagePresentation* PagePresentation() { return m_pagePresentation; }
    ESavePageTypeSave* PageTypeSave() { return m_pageTypeSave; }
    ESavePageConfig* PageConfig() { return m_pageConfig; }
    ESavePageWeb* PageWeb() { return m_pageWeb; }
    ESavePagePassWord* PagePassWord() { return m_pagePassWord; }
    ESavePageCommentaire* PageCommentaire() { return m_pageCommentaire; }
    ESavePageProgress* PageProgress() { return m_pageProgress; }
    ESavePageError* PageError() { return m_pageError; }
    ESavePageSucces* PageSucces() { return m_pageSucces; }

    DECLARE_MESSAGE_MAP()

private:
    ESaveData m_config;
    ESavedFiles m_files;
    ESaveFilesEngine* m_filesEngine;
    IProgress* m_progress;
    ESaveEngine* m_engine;
    UINT_PTR m_timer = 0;
    bool m_saveDone = false;
    ESavePagePresentation* m_pagePresentation;
    ESavePageTypeSave* m_pageTypeSave;
    ESavePageConfig* m_pageConfig;
    ESavePageWeb* m_pageWeb;
    ESavePagePassWord* m_pagePassWord;
    ESavePageCommentaire* m_pageCommentaire;
    ESavePageProgress* m_pageProgress;
    ESavePageError* m_pageError;
    ESavePageSucces* m_pageSucces;
    Chaine m_openFolder;
    bool m_ownProgressPage;
};
