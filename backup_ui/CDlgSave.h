// CDlgSave: the one-screen backup. The user confirms or changes the archive path, sets
// the password, online and last-year options and presses "&Sauvegarder"; the dialog
// runs the backup engine in its worker thread, polls its end every 200 ms and then
// shows the success message or the result dialog.
//
// Ownership: the dialog owns the file-selection engine (given or its own) and deletes
// it. It shows progress in the host's sink when one is given, else in a progress
// dialog of its own. A host's sink is not deleted: IProgress cannot be deleted through
// (its destructor is protected), so the host keeps it alive while the dialog lives.
#pragma once

#include "backup/ESaveData.h"
#include "backup/ESaveEngine.h"
#include "backup/ESavedFiles.h"
#include "classlib/core/CButton.h"
#include "classlib/core/CEdit.h"
#include "classlib/ui/CDialog.h"
#include "foundation/IProgress.h"
#include "foundation/ZAVSaveRestoreExport.h"
#include "host/ui/CURLButton.h"

class CDlgProgressSave;
class ESaveFilesEngine;

class ZAVSR_API CDlgSave : public CDialog {
public:
    enum { IDD = 10715 };
    static constexpr UINT_PTR kTimerId = 1;
    static constexpr UINT kTimerPeriod = 200;

    CDlgSave(ESaveData& data, ESavedFiles& files, ESaveFilesEngine* filesEngine, IProgress* progress, CWnd* parent);
    ~CDlgSave() override;

    // The configuration as the dialog completed it.
    ESaveData const& SaveData() const { return m_config; }
    ESaveEngine& Engine() { return m_engine; }

    void OnTimer(UINT_PTR id) override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;

    void OnBrowse();
    void OnOptions();
    void OnUsePassword();
    void OnWebSave();
    void OnSauvegarder();

    DECLARE_MESSAGE_MAP()

private:
    ZAVSR_LOCAL void EnableControls(BOOL enable);
    ZAVSR_LOCAL void DeleteOwnProgress();

    CURLButton m_siteLink;
    CButton m_passwordBox;
    CButton m_webBox;
    CEdit m_pathEdit;
    CButton m_browse;
    CButton m_options;
    CButton m_lastYearBox;
    CDlgProgressSave* m_ownProgress = nullptr;
    ESaveEngine m_engine;
    UINT_PTR m_timer = 0;
    ESaveData m_config;
    ESaveFilesEngine* m_filesEngine;
    IProgress* m_progress;
    ESavedFiles m_files;
    bool m_running = false;
};
