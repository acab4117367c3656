// ExtractDialog: some files of a backup back without restoring a folder. It opens an
// archive, shows its entries as a tree with their sizes and dates, and extracts the
// ticked ones (a directory ticks its contents) into a new or empty directory, through
// zav extract's own checks. Reading and extracting run on a worker thread: the window
// keeps answering, shows the progress, and Échap or Fermer stops an extraction.
#pragma once

#include "../ExtractCommand.h"

#include "classlib/core/CEdit.h"
#include "classlib/core/CProgressCtrl.h"
#include "classlib/core/CTreeCtrl.h"
#include "classlib/ui/CDialog.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ExtractDialog : public CDialog {
public:
    explicit ExtractDialog(CWnd* parent);
    ~ExtractDialog() override;
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnTimer(UINT_PTR id) override;

    enum : int {
        IDC_ARCHIVE = 1501,
        IDC_ARCHIVE_BROWSE = 1502,
        IDC_SUMMARY = 1503,
        IDC_ENTRIES = 1504,
        IDC_SECRET = 1505,
        IDC_DEST = 1506,
        IDC_DEST_BROWSE = 1507,
        IDC_PROGRESS = 1508,
        IDC_STATUS = 1509,
        IDC_EXTRACT = 1510,
    };

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnArchiveBrowse();
    void OnArchiveLeft();
    void OnDestBrowse();
    void OnExtract();
    void OnEntryChanged(NMHDR* header, LRESULT* result);
    DECLARE_MESSAGE_MAP()

private:
    // What the worker did, read by the window once it has ended.
    struct Outcome {
        int status = 0;
        bool cancelled = false;
        std::vector<std::string> said;  // what the work said on standard error
        std::vector<ArchiveEntry> entries;
        bool isProtected = false;
        Extraction::Result result;
    };
    void startWork(std::function<void(Outcome&)> work, std::function<void()> finished);
    void endWork();
    void setBusy(bool busy);
    void openArchive(const std::string& path);
    void showEntries();
    void addEntry(std::size_t index);
    HTREEITEM directoryItem(const std::string& path);
    // The names of the ticked files.
    std::vector<Chaine> tickedFiles() const;
    void tellFailure();

    CEdit archive_, password_, dest_;
    CTreeCtrl tree_;
    CProgressCtrl progress_;
    std::string opened_;  // the archive whose entries the tree shows
    Outcome outcome_;
    std::vector<ArchiveEntry> entries_;
    std::map<std::string, HTREEITEM> directories_;  // by archive path
    bool upward_ = false;                           // a child cleared its directory's box: the siblings stay

    std::thread worker_;
    std::atomic<bool> done_{false}, cancel_{false};
    std::function<void()> finished_;
    std::mutex progressLock_;
    int percent_ = 0;
    std::string entry_;  // Windows-1252, as the extraction names it
    UINT_PTR timer_ = 0;
};
