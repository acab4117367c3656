// JournalDialog: the event log of one folder, its backups ("SAV") and restores
// ("RES"), newest first.
#pragma once

#include "../FolderLookup.h"

#include "classlib/core/CListCtrl.h"
#include "classlib/ui/CDialog.h"
#include "host/eventlog/EEventLog.h"

#include <vector>

class JournalDialog : public CDialog {
public:
    JournalDialog(const FolderEntry& folder, CWnd* parent);
    BOOL OnInitDialog() override;

    // The folder's SAV and RES events, newest first; false when the log cannot be read.
    static bool BackupEvents(const FolderEntry& folder, std::vector<EEventLog::Event>& events);

    enum : int { IDC_EVENTS = 1101, IDC_TITLE = 1102 };

protected:
    void DoDataExchange(CDataExchange* dx) override;

private:
    FolderEntry folder_;
    CListCtrl list_;
};
