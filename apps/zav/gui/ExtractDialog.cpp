/*
 * Lets a person open an archive, tick entries in a tree and extract them, with the slow parts run
 * off the window's thread. Both jobs go through startWork, which gives one callback to a worker
 * and keeps a second for the window. The worker fills its own Outcome and hands it over through
 * done_; a timer sees that flag, and endWork joins the thread before it runs the second callback.
 * A joinable worker_ therefore means busy, and startWork needs the previous worker to be joined.
 * Tree items refer to entries_ by index, so both are cleared and refilled together.
 */
#include "ExtractDialog.h"

#include "HostTemplate.h"
#include "../BackupCatalog.h"
#include "../Console.h"
#include "../ExitCode.h"
#include "../HostPaths.h"

#include "classlib/ui/CFileDialog.h"
#include "classlib/ui/MessageBox.h"
#include "host/ui/SelectFolder.h"
#include "host/utility/EUnzipCmd.h"
#include "resources/resource.h"
#include "runtime/FaultPoints.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>

namespace {

constexpr UINT_PTR kWorkTimer = 1;

// The layout is built on the first call and kept for the life of the program, so the reference
// given to InitModalIndirect stays valid.
const DialogTemplate& extractTemplate() {
    static const HostTemplate layout = [] {
        using E = ExtractDialog;
        HostTemplate t(30011, HostTemplate::String(IDS_DESK_EXTRACT_TITLE), 360, 262);
        t.Label(-1, HostTemplate::String(IDS_DESK_EXTRACT_ARCHIVE), 7, 9, 50).Edit(E::IDC_ARCHIVE, 60, 7, 271);
        t.Button(E::IDC_ARCHIVE_BROWSE, "...", 335, 7, 18, 12);
        t.Text(E::IDC_SUMMARY, 7, 22, 346, 10);
        t.Label(-1, HostTemplate::String(IDS_DESK_EXTRACT_ENTRIES), 7, 34, 346);
        t.Tree(E::IDC_ENTRIES, 7, 44, 346, 120);
        t.Label(-1, HostTemplate::String(IDS_DESK_EXTRACT_PASSWORD), 7, 171, 120)
            .Edit(E::IDC_SECRET, 130, 169, 120, 12, ES_PASSWORD);
        t.Label(-1, HostTemplate::String(IDS_DESK_EXTRACT_DEST), 7, 187, 346);
        t.Edit(E::IDC_DEST, 7, 197, 324).Button(E::IDC_DEST_BROWSE, "...", 335, 197, 18, 12);
        t.Progress(E::IDC_PROGRESS, 7, 215, 346, 10);
        t.Text(E::IDC_STATUS, 7, 228, 346, 10);
        t.Button(E::IDC_EXTRACT, HostTemplate::String(IDS_DESK_EXTRACT_RUN), 241, 243, 54, 14, true);
        t.Button(IDCANCEL, HostTemplate::String(IDS_DESK_CLOSE), 299, 243, 54, 14);
        return t;
    }();
    return layout.Template();
}

// "512 octets", "64 Ko", "1,5 Mo": units from the string table, a decimal comma.
Chaine sizeText(std::uint64_t bytes) {
    std::vector<std::string> units;
    // The added comma closes the last unit too, so the loop needs no special case for the text
    // after the final separator.
    const std::string all = Chaine(IDS_DESK_EXTRACT_UNITS).Str() + ",";
    for (std::size_t start = 0, comma; (comma = all.find(',', start)) != std::string::npos; start = comma + 1)
        units.push_back(all.substr(start, comma - start));
    // Exactly four units whatever the string table holds: a short list is padded with empty names,
    // so the index below stays in range.
    units.resize(4);
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    // 1536 is divided once and gives 1.5 with unit 1, shown as "1,5" and the second unit. The last
    // unit takes whatever is left, however large.
    while (value >= 1024 && unit + 1 < units.size()) {
        value /= 1024;
        ++unit;
    }
    char text[64];
    if (unit == 0 || value >= 10)
        std::snprintf(text, sizeof text, "%.0f %s", value, units[unit].c_str());
    else
        std::snprintf(text, sizeof text, "%.1f %s", value, units[unit].c_str());
    std::string shown = text;
    std::replace(shown.begin(), shown.end(), '.', ',');
    return Chaine(shown.c_str());
}

// "dd/mm/yyyy hh:mm" in local time, as the main window shows dates.
Chaine dateText(std::int64_t time) {
    const std::string local = BackupCatalog::LocalTime(time);  // "YYYY-MM-DD HH:MM:SS"
    // Too short to hold the minutes: shown as it came, since substr throws when its start lies
    // past the end.
    if (local.size() < 16) return Chaine(local.c_str());
    return Chaine(
        (local.substr(8, 2) + "/" + local.substr(5, 2) + "/" + local.substr(0, 4) + " " + local.substr(11, 5)).c_str());
}

std::string lastPart(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

BEGIN_MESSAGE_MAP(ExtractDialog, CDialog)
ON_BN_CLICKED(IDC_ARCHIVE_BROWSE, OnArchiveBrowse)
ON_EN_KILLFOCUS(IDC_ARCHIVE, OnArchiveLeft)
ON_BN_CLICKED(IDC_DEST_BROWSE, OnDestBrowse)
ON_BN_CLICKED(IDC_EXTRACT, OnExtract)
ON_NOTIFY(TVN_ITEMCHANGED, IDC_ENTRIES, OnEntryChanged)
END_MESSAGE_MAP()

ExtractDialog::ExtractDialog(CWnd* parent) { InitModalIndirect(extractTemplate(), parent); }

ExtractDialog::~ExtractDialog() {
    // The flag goes first so that a running extraction stops at its next progress call instead of
    // making join wait for the whole of it. The join itself is required: destroying a joinable
    // std::thread ends the program, and the worker uses this object's members.
    cancel_ = true;
    if (worker_.joinable()) worker_.join();
}

void ExtractDialog::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_ARCHIVE, archive_);
    DDX_Control(dx, IDC_SECRET, password_);
    DDX_Control(dx, IDC_DEST, dest_);
    DDX_Control(dx, IDC_ENTRIES, tree_);
    DDX_Control(dx, IDC_PROGRESS, progress_);
}

BOOL ExtractDialog::OnInitDialog() {
    // The base call comes first: the lines below use the control members that DoDataExchange
    // binds.
    CDialog::OnInitDialog();
    progress_.SetRange32(0, 100);
    password_.EnableWindow(FALSE);
    GetDlgItem(IDC_EXTRACT)->EnableWindow(FALSE);
    GotoDlgCtrl(&archive_);
    // FALSE tells the dialog manager that the focus has been set here, so it does not move it to
    // the first control.
    return FALSE;
}

void ExtractDialog::startWork(std::function<void(Outcome&)> work, std::function<void()> finished) {
    // The previous outcome is lost here, so a caller that still needs part of it must copy it
    // beforehand, as OnExtract does with isProtected. No worker runs yet, which is why percent_
    // and entry_ can be reset without the lock.
    outcome_ = Outcome();
    done_ = false;
    cancel_ = false;
    percent_ = 0;
    entry_.clear();
    finished_ = std::move(finished);
    setBusy(true);
    worker_ = std::thread([this, work = std::move(work)] {
        // The work fills a local Outcome, so the window never sees one half written.
        Outcome outcome;
        {
            Console::Capture said;  // the work's refusals, for the window to show
            work(outcome);
            outcome.said = said.Err();
        }
        // The order matters: outcome_ is complete before done_ is set, and the window reads it
        // after seeing done_ and joining the thread.
        outcome_ = std::move(outcome);
        done_ = true;
    });
    timer_ = SetTimer(kWorkTimer, 100);
}

void ExtractDialog::OnTimer(UINT_PTR id) {
    if (id != kWorkTimer) return;
    // The end of the work is handled here, on the window's thread, where the controls can be
    // updated. Up to 100 ms may pass between the worker's last step and this check.
    if (done_) return endWork();
    // percent_ and entry_ are written together by the worker's progress callback; the lock keeps a
    // position from being shown with another entry's name.
    std::lock_guard<std::mutex> hold(progressLock_);
    progress_.SetPos(percent_);
    if (!entry_.empty()) SetDlgItemText(IDC_STATUS, Chaine::FormatId(IDS_DESK_EXTRACT_RUNNING, Chaine(entry_.c_str())));
}

void ExtractDialog::endWork() {
    // The timer stops before the callback runs, because the callback may show a message box that
    // keeps dispatching messages: another tick would come back here and join a thread already
    // joined.
    KillTimer(timer_);
    worker_.join();
    setBusy(false);
    // Moved out and cleared first, so finished_ is already free if new work starts while the
    // callback runs.
    std::function<void()> finished = std::move(finished_);
    finished_ = nullptr;
    if (finished) finished();
}

void ExtractDialog::setBusy(bool busy) {
    for (int id : {IDC_ARCHIVE, IDC_ARCHIVE_BROWSE, IDC_ENTRIES, IDC_DEST, IDC_DEST_BROWSE})
        GetDlgItem(id)->EnableWindow(!busy);
    // The password box opens just for a protected archive. outcome_ must therefore carry
    // isProtected after an extraction as well as after an opening.
    password_.EnableWindow(!busy && outcome_.isProtected);
    // With no entries there is nothing to extract, so the button stays off after a failed opening.
    GetDlgItem(IDC_EXTRACT)->EnableWindow(!busy && !entries_.empty());
}

// Échap, Fermer or the close box: stops a running extraction (the window stays to
// say so), else closes.
void ExtractDialog::OnCancel() {
    // The worker stays joinable until endWork joins it, even when its work is over. A cancel in
    // that short gap sets a flag that the next startWork clears, and the window stays open.
    if (worker_.joinable()) {
        cancel_ = true;
        return;
    }
    CDialog::OnCancel();
}

void ExtractDialog::tellFailure() {
    std::string text;
    for (const std::string& line : outcome_.said) text += (text.empty() ? "" : "\n") + line;
    const Chaine message = outcome_.cancelled ? Chaine(IDS_DESK_EXTRACT_CANCELLED) : Chaine::FromUtf8(text);
    // The status line is one line: a refusal, often long, is the message's alone.
    SetDlgItemText(IDC_STATUS, outcome_.cancelled ? message : Chaine());
    AfxMessageBox(message, MB_OK | (outcome_.cancelled ? MB_ICONINFORMATION : MB_ICONSTOP));
}

void ExtractDialog::OnArchiveBrowse() {
    CFileDialog dialog(TRUE, "zip", nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, Chaine(IDS_DESK_EXTRACT_FILTER),
                       this);
    if (dialog.DoModal() != IDOK) return;
    const std::string path = HostPaths::ToPosix(dialog.GetPathName());
    archive_.SetWindowText(Chaine::FromUtf8(path));
    openArchive(path);
}

// A path typed in the archive box is opened once the box is left.
void ExtractDialog::OnArchiveLeft() {
    const std::string path = archive_.GetWindowTextChaine().ToUtf8();
    // opened_ is set even when the opening fails, so leaving the box again with the same path does
    // not repeat the error. A path typed while work is running is not opened.
    if (!path.empty() && path != opened_ && !worker_.joinable()) openArchive(path);
}

void ExtractDialog::openArchive(const std::string& path) {
    opened_ = path;
    // Emptied before the work starts: if the reading fails, no entries of the former archive can
    // be extracted under the new path. The directory handles go with the items they point to.
    entries_.clear();
    tree_.DeleteAllItems();
    directories_.clear();
    SetDlgItemText(IDC_SUMMARY, Chaine());
    SetDlgItemText(IDC_STATUS, Chaine());
    progress_.SetPos(0);
    startWork(
        [path](Outcome& outcome) {
            outcome.status = Extraction::ReadEntries(path, outcome.entries, outcome.isProtected);
        },
        [this] {
            if (outcome_.status != kExitOk) {
                tellFailure();
                GotoDlgCtrl(&archive_);  // another archive, then
                return;
            }
            // Copied on the window's thread, after the join. endWork called setBusy while entries_
            // was still empty, so it is called again below to enable the extract button.
            entries_ = outcome_.entries;
            showEntries();
            setBusy(false);
            GotoDlgCtrl(&tree_);
        });
}

void ExtractDialog::showEntries() {
    // Indexes are sorted rather than the entries, because each file item stores its entry's index.
    // Sorting by full name puts the items in name order as they are inserted.
    std::vector<std::size_t> order(entries_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [this](std::size_t a, std::size_t b) { return entries_[a].name.Str() < entries_[b].name.Str(); });
    int files = 0;
    for (const std::size_t i : order) {
        addEntry(i);
        files += entries_[i].isDirectory ? 0 : 1;
    }
    for (const auto& directory : directories_) tree_.Expand(directory.second, TVE_EXPAND);
    SetDlgItemText(IDC_SUMMARY, Chaine::FormatId(IDS_DESK_EXTRACT_OPENED, files));
}

// The tree item of a directory of the archive, made with its parents when first met.
HTREEITEM ExtractDialog::directoryItem(const std::string& path) {
    if (path.empty()) return TVI_ROOT;
    // Keyed by the full path, so "a/doc" and "b/doc" get separate items although both show "doc".
    if (const auto known = directories_.find(path); known != directories_.end()) return known->second;
    const std::size_t slash = path.rfind('/');
    // Recurses up to the empty path, which is the root: for "a/b/c" it makes "a", then "a/b", then
    // "a/b/c", skipping those already known. Archives that list files without their directories
    // still get a full tree this way.
    const HTREEITEM parent = directoryItem(slash == std::string::npos ? std::string() : path.substr(0, slash));
    const HTREEITEM item = tree_.InsertItem(Chaine(lastPart(path).c_str()), parent);
    tree_.SetItemData(item, 0);
    directories_.emplace(path, item);
    return item;
}

void ExtractDialog::addEntry(std::size_t index) {
    const ArchiveEntry& entry = entries_[index];
    std::string name = entry.name.Str();
    if (entry.isDirectory) {
        while (!name.empty() && name.back() == '/') name.pop_back();
        // A directory entry such as "docs/2024/" has lost its slash by now, so it shares the item
        // that "docs/2024/x.txt" would make, whichever comes first.
        directoryItem(name);
        return;
    }
    const std::size_t slash = name.rfind('/');
    const HTREEITEM parent = directoryItem(slash == std::string::npos ? std::string() : name.substr(0, slash));
    const Chaine text = Chaine::FormatId(IDS_DESK_EXTRACT_ITEM, Chaine(lastPart(name).c_str()), sizeText(entry.size),
                                         dateText(entry.modified));
    const HTREEITEM item = tree_.InsertItem(text, parent);
    tree_.SetItemData(item, index + 1);  // 0 is a directory
}

// A directory's box ticks or clears everything below it; a file cleared clears the
// boxes of the directories above it, which no longer take all their contents, and the
// last one ticked of a directory ticks the directory.
void ExtractDialog::OnEntryChanged(NMHDR* header, LRESULT*) {
    const auto* change = reinterpret_cast<const NMTVITEMCHANGE*>(header);
    // Other item changes, such as selection or expansion, leave the check box image alone and are
    // ignored.
    if (!(change->uChanged & TVIF_STATE) || !((change->uStateNew ^ change->uStateOld) & TVIS_STATEIMAGEMASK)) return;
    // The state image number sits in bits 12 to 15: 1 is a clear box, 2 a ticked one. 0x2000
    // shifted by 12 gives 2.
    const bool checked = ((change->uStateNew & TVIS_STATEIMAGEMASK) >> 12) == 2;
    // Each SetCheck on a child raises this notification again for that child, which carries the
    // change down level by level. It is skipped while a clearing climbs, or one cleared file would
    // clear its siblings too.
    if (!upward_)
        for (HTREEITEM child = tree_.GetChildItem(change->hItem); child; child = tree_.GetNextSiblingItem(child))
            tree_.SetCheck(child, checked);
    const HTREEITEM parent = tree_.GetParentItem(change->hItem);
    // Stops at the top level, and also when the parent already agrees, as it does when the change
    // came down from it.
    if (!parent || tree_.GetCheck(parent) == checked) return;
    if (checked) {
        for (HTREEITEM child = tree_.GetChildItem(parent); child; child = tree_.GetNextSiblingItem(child))
            if (!tree_.GetCheck(child)) return;
        tree_.SetCheck(parent, TRUE);  // its children are all ticked already: nothing changes below
        return;
    }
    const bool was = upward_;
    // Set around this one call, which re-enters this handler for the parent and climbs from there.
    // The former value is put back, since the calls nest.
    upward_ = true;
    tree_.SetCheck(parent, FALSE);
    upward_ = was;
}

std::vector<Chaine> ExtractDialog::tickedFiles() const {
    std::vector<Chaine> names;
    std::vector<HTREEITEM> pending;
    for (HTREEITEM top = tree_.GetRootItem(); top; top = tree_.GetNextSiblingItem(top)) pending.push_back(top);
    while (!pending.empty()) {
        const HTREEITEM item = pending.back();
        pending.pop_back();
        const std::uintptr_t data = tree_.GetItemData(item);
        // Directory items hold 0 and are passed over; the files below them are found by their own
        // boxes. An item holding 3 stands for entries_[2].
        if (data > 0 && data <= entries_.size() && tree_.GetCheck(item)) names.push_back(entries_[data - 1].name);
        // Children are visited whether or not their directory is ticked, because a clear directory
        // can still hold ticked files.
        for (HTREEITEM child = tree_.GetChildItem(item); child; child = tree_.GetNextSiblingItem(child))
            pending.push_back(child);
    }
    return names;
}

void ExtractDialog::OnDestBrowse() {
    Chaine path;
    HostPaths::ToWindows(dest_.GetWindowTextChaine().ToUtf8(), path);
    if (SelectFolder(path, Chaine(IDS_DESK_EXTRACT_TITLE), Chaine(), this, Chaine(), true))
        dest_.SetWindowText(Chaine::FromUtf8(HostPaths::ToPosix(path)));
}

void ExtractDialog::OnExtract() {
    if (worker_.joinable() || entries_.empty()) return;
    const std::vector<Chaine> ticked = tickedFiles();
    if (ticked.empty()) {
        AfxMessageBox(Chaine(IDS_DESK_EXTRACT_NONE_TICKED), MB_OK | MB_ICONEXCLAMATION);
        GotoDlgCtrl(&tree_);
        return;
    }
    // The request is used on the worker after this method has returned, so its callbacks own
    // copies of the names and the password. The controls are read here, on the window's thread.
    const std::set<std::string> chosen = [&ticked] {
        std::set<std::string> names;
        for (const Chaine& name : ticked) names.insert(name.Str());
        return names;
    }();
    Extraction::Request request;
    request.archive = opened_;
    request.destination = dest_.GetWindowTextChaine().ToUtf8();
    request.chosen = [chosen](const Chaine& name) { return chosen.count(name.Str()) > 0; };
    // An empty box counts as no password: the callback returns false with the matching message.
    request.password = [secret = password_.GetWindowTextChaine().ToUtf8()](std::string& password, Chaine& error) {
        if (secret.empty()) error = EUnzipCmd::GetErrorMessage(EUnzipCmd::eNoPassword);
        password = secret;
        return !secret.empty();
    };
    // Called on the worker. The inner block frees the lock before the test pause, so the window's
    // timer is not held up, and a false result asks the extraction to stop.
    request.progress = [this](const char* entry, int percent) {
        {
            std::lock_guard<std::mutex> hold(progressLock_);
            percent_ = percent;
            entry_ = entry;
        }
        // A test slows the extraction down to see its progress and stop it.
        if (const int pause = FaultPoints::Number("ZAV_TEST_EXTRACT_PAUSE_MS", 0); pause > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        return !cancel_;
    };
    // Kept aside because startWork resets outcome_. The work puts it back, so the password box is
    // enabled again when the extraction ends.
    const bool isProtected = outcome_.isProtected;
    progress_.SetPos(0);
    SetDlgItemText(IDC_STATUS, Chaine());
    startWork(
        [request, isProtected](Outcome& outcome) {
            outcome.isProtected = isProtected;
            outcome.status = Extraction::Run(request, outcome.result, &outcome.cancelled);
        },
        [this] {
            if (outcome_.status != kExitOk) {
                tellFailure();
            } else {
                progress_.SetPos(100);
                const Chaine done = Chaine::FormatId(IDS_DESK_EXTRACT_DONE, outcome_.result.extracted,
                                                     Chaine::FromUtf8(outcome_.result.destination));
                SetDlgItemText(IDC_STATUS, done);
                AfxMessageBox(done, MB_OK | MB_ICONINFORMATION);
            }
            GotoDlgCtrl(&dest_);  // the next extraction goes elsewhere
        });
}
