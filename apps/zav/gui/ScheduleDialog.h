// ScheduleDialog: a folder's or the complete backup's schedule: its time, days, how
// many backups are kept, the online send and the password file; the next run and
// the outcome of the last one. Set and removed by zav schedule set and remove
// themselves, so the desktop writes the same store, units and crontab line; they run on
// a worker thread (systemctl may take its time), the window answering meanwhile.
#pragma once

#include "../FolderLookup.h"

#include "classlib/core/CButton.h"
#include "classlib/core/CComboBox.h"
#include "classlib/core/CEdit.h"
#include "classlib/ui/CDialog.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

class ZavApplication;

class ScheduleDialog : public CDialog {
public:
    // folders: the registered folders; chosen: the one proposed (-1: the complete backup).
    ScheduleDialog(const std::vector<FolderEntry>& folders, int chosen, ZavApplication& app, CWnd* parent);
    ~ScheduleDialog() override;
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnTimer(UINT_PTR id) override;

    enum : int {
        IDC_TARGET = 1401,
        IDC_TIME = 1402,
        IDC_KEEP = 1403,
        IDC_ONLINE = 1404,
        IDC_CRON = 1405,
        IDC_PASSWORD_FILE = 1406,
        IDC_PICK_PASSWORD_FILE = 1407,
        IDC_CURRENT = 1408,
        IDC_NEXT = 1409,
        IDC_LAST = 1410,
        IDC_SAVE = 1411,
        IDC_REMOVE = 1412,
        IDC_SAID = 1413,
        IDC_FIRST_DAY = 1420,  // Monday; the six days after it follow
    };

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnTargetChange();
    void OnSave();
    void OnRemove();
    void OnBrowse();
    DECLARE_MESSAGE_MAP()

private:
    // The folder of the chosen line; null for the complete backup.
    const FolderEntry* chosenFolder() const;
    std::string chosenId() const;
    // --folder=DIR or --all, as zav schedule names the target.
    std::string targetOption() const;
    // The chosen target's schedule in the fields, with its next and last runs.
    void showSchedule();
    // Starts zav schedule with the words after it; what it said shows once it ends.
    void runSchedule(const std::vector<std::string>& words);
    void commandEnded();
    void setBusy(bool busy);

    std::vector<FolderEntry> folders_;
    int chosen_;
    ZavApplication& app_;
    std::string outDir_;  // kept as stored: the window does not change it
    CComboBox target_;
    CEdit time_, keep_, passwordFile_, said_;

    std::thread worker_;
    std::atomic<bool> done_{false};
    int status_ = 0;
    std::vector<std::string> saidLines_;
    UINT_PTR timer_ = 0;
};
