// MainWindow: the desktop host's main window. It lists the registered folders, keeps
// one of them open (the folder the component is told about, and whose data the host
// lets go of when the component asks), and runs the component's backup dialog, backup
// wizard and restore wizard, the open folder's event log, a new folder and the
// online-backup settings, the schedules and the extraction of some files of a backup.
// Each folder shows its last backup's age, marked when older than its schedule allows.
// A dialog of the class library built from a template in code.
#pragma once

#include "../FolderLookup.h"

#include "classlib/core/CListCtrl.h"
#include "classlib/core/CStatic.h"
#include "classlib/ui/CDialog.h"

#include <vector>

class ZavApplication;

class MainWindow : public CDialog {
public:
    explicit MainWindow(ZavApplication& app);
    ~MainWindow() override;

    // The folder the host has open; null when none.
    const FolderEntry* OpenFolder() const;
    // The component asked the host to let go of its open data.
    void ReleaseOpenData();

    BOOL OnInitDialog() override;
    void OnTimer(UINT_PTR id) override;

    enum : int {
        IDC_FOLDERS = 1001,
        IDC_OPEN_STATUS = 1002,
        IDC_QUICK_BACKUP = 1011,
        IDC_WIZARD_BACKUP = 1012,
        IDC_RESTORE = 1013,
        IDC_JOURNAL = 1014,
        IDC_NEW_FOLDER = 1015,
        IDC_ONLINE = 1016,
        IDC_SCHEDULE = 1017,
        IDC_EXTRACT = 1018,
    };

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnQuickBackup();
    void OnWizardBackup();
    void OnRestore();
    void OnJournal();
    void OnNewFolder();
    void OnOnline();
    void OnSchedule();
    void OnExtract();
    DECLARE_MESSAGE_MAP()

private:
    // Reads the registered folders again; the open folder stays open (or becomes selectMarker).
    void Refresh(const Chaine& selectMarker = Chaine());
    void FollowSelection();
    void ShowOpenFolder();
    Chaine OpenFolderName() const;
    bool RequireOpenFolder();
    // The host takes its open folder back after a window of the component.
    void Reopen();

    ZavApplication& app_;
    CListCtrl list_;
    CStatic status_;
    std::vector<FolderEntry> folders_;
    int open_ = -1;
    bool released_ = false;
    UINT_PTR timer_ = 0;
};
