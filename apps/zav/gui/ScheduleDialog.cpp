/*
 * Shows and changes the backup schedule of one folder or of the complete backup, by running the
 * zav schedule command inside the program. OnSave and OnRemove build the command's words and give
 * them to runSchedule, which runs them on a worker thread while the controls are disabled. The
 * worker touches no control: it leaves its status and lines in members and sets done_ last. A
 * timer on the window's thread sees done_ and calls commandEnded, which joins the worker, loads
 * the stored schedule again and shows what the command said. worker_ being joinable is the mark of
 * a command under way.
 */
#include "ScheduleDialog.h"

#include "HostTemplate.h"
#include "../BackupCatalog.h"
#include "../CommandLine.h"
#include "../Commands.h"
#include "../Console.h"
#include "../ExitCode.h"
#include "../HostPaths.h"
#include "../ScheduleStore.h"
#include "../ScheduleUnits.h"

#include "classlib/ui/CFileDialog.h"
#include "classlib/ui/MessageBox.h"
#include "resources/resource.h"

#include <cstdio>
#include <ctime>

namespace {

constexpr int kDays = 7;
constexpr UINT_PTR kCommandTimer = 1;
// The days as zav schedule set --days takes them, Monday first.
constexpr const char* kDayWords[kDays] = {"lun", "mar", "mer", "jeu", "ven", "sam", "dim"};

// The shown names of the days, Monday first, from the string table.
std::vector<std::string> shownDayNames() {
    std::vector<std::string> names;
    // The added comma closes the last name, so the loop needs no special case for it: "a,b"
    // becomes "a,b," and gives "a" and "b".
    std::string all = HostTemplate::String(IDS_DESK_SCHEDULE_DAY_NAMES) + ",";
    for (std::size_t start = 0, comma; (comma = all.find(',', start)) != std::string::npos; start = comma + 1)
        names.push_back(all.substr(start, comma - start));
    // Callers index seven names, so a shorter list is filled up with empty texts and a longer one
    // is cut.
    names.resize(kDays);
    return names;
}

const DialogTemplate& scheduleTemplate() {
    static const HostTemplate layout = [] {
        using S = ScheduleDialog;
        HostTemplate t(30010, HostTemplate::String(IDS_DESK_SCHEDULE_TITLE), 330, 286);
        t.Label(-1, HostTemplate::String(IDS_DESK_SCHEDULE_TARGET), 7, 9, 90).Combo(S::IDC_TARGET, 100, 7, 223, 80);
        t.Label(-1, HostTemplate::String(IDS_DESK_SCHEDULE_TIME), 7, 27, 90).Edit(S::IDC_TIME, 100, 25, 40);
        t.Label(-1, HostTemplate::String(IDS_DESK_SCHEDULE_DAYS), 7, 45, 90);
        const std::vector<std::string> days = shownDayNames();
        // The day boxes take seven consecutive identifiers from IDC_FIRST_DAY, Monday first, and
        // the rest of the class reaches them by the same sum. The last one starts at 100 + 6 * 32
        // = 292 and ends at 322, just inside the column's edge of 323.
        for (int d = 0; d < kDays; ++d)
            t.Check(S::IDC_FIRST_DAY + d, days[static_cast<std::size_t>(d)], 100 + d * 32, 44, 30);
        t.Label(-1, HostTemplate::String(IDS_DESK_SCHEDULE_KEEP), 7, 63, 250).Edit(S::IDC_KEEP, 263, 61, 30);
        t.Check(S::IDC_ONLINE, HostTemplate::String(IDS_DESK_SCHEDULE_ONLINE), 7, 79, 316);
        t.Check(S::IDC_CRON, HostTemplate::String(IDS_DESK_SCHEDULE_CRON), 7, 92, 316);
        t.Label(-1, HostTemplate::String(IDS_DESK_SCHEDULE_PASSWORD), 7, 108, 316);
        t.Edit(S::IDC_PASSWORD_FILE, 7, 119, 294).Button(S::IDC_PICK_PASSWORD_FILE, "...", 305, 119, 18, 12);
        t.Text(S::IDC_CURRENT, 7, 140, 316, 10);
        t.Text(S::IDC_NEXT, 7, 152, 316, 10);
        t.Text(S::IDC_LAST, 7, 164, 316, 30);
        // What zav schedule said of the last change (paths, how to enable the timer).
        t.Edit(S::IDC_SAID, 7, 198, 316, 62, ES_MULTILINE | ES_READONLY | WS_VSCROLL);
        t.Button(S::IDC_SAVE, HostTemplate::String(IDS_DESK_SCHEDULE_SAVE), 155, 265, 54, 14, true);
        t.Button(S::IDC_REMOVE, HostTemplate::String(IDS_DESK_SCHEDULE_REMOVE), 212, 265, 54, 14);
        t.Button(IDCANCEL, HostTemplate::String(IDS_DESK_CLOSE), 269, 265, 54, 14);
        return t;
    }();
    return layout.Template();
}

std::string twoDigits(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

// The next local time the crontab runs the schedule, "YYYY-MM-DD HH:MM".
std::string nextCronRun(const Schedule& schedule) {
    std::time_t at = std::time(nullptr);
    std::tm parts{};
    localtime_r(&at, &parts);
    parts.tm_sec = 0;
    // Eight days are tried, today included. With Monday as the only day, at 02:00, and the time
    // now Monday 10:00, today's run is past and the next one is found at ahead = 7.
    for (int ahead = 0; ahead <= kDays; ++ahead) {
        std::tm day = parts;
        // mktime brings a day past the month's end into the next month and fills in the weekday.
        // The -1 makes it work out summer time for that day instead of taking over today's.
        day.tm_mday += ahead;
        day.tm_hour = schedule.hour;
        day.tm_min = schedule.minute;
        day.tm_isdst = -1;
        const std::time_t when = std::mktime(&day);
        // tm_wday counts Sunday as 0, while a schedule counts Monday as 1 to Sunday as 7. An empty
        // list of days means every day.
        const int weekday = day.tm_wday == 0 ? 7 : day.tm_wday;
        bool allowed = schedule.days.empty();
        for (const int d : schedule.days) allowed |= d == weekday;
        // The first 16 characters are the date, the hour and the minutes; the seconds are cut off.
        if (allowed && when > at) return BackupCatalog::LocalTime(static_cast<std::int64_t>(when)).substr(0, 16);
    }
    return std::string();
}

}  // namespace

BEGIN_MESSAGE_MAP(ScheduleDialog, CDialog)
ON_CBN_SELCHANGE(IDC_TARGET, OnTargetChange)
ON_BN_CLICKED(IDC_SAVE, OnSave)
ON_BN_CLICKED(IDC_REMOVE, OnRemove)
ON_BN_CLICKED(IDC_PICK_PASSWORD_FILE, OnBrowse)
END_MESSAGE_MAP()

ScheduleDialog::ScheduleDialog(const std::vector<FolderEntry>& folders, int chosen, ZavApplication& app, CWnd* parent)
    : chosen_(chosen), app_(app) {
    // Folders whose directory is absent are left out, so positions here can differ from the
    // caller's.
    for (const FolderEntry& folder : folders)
        if (folder.exists) folders_.push_back(folder);
    if (chosen >= 0 && chosen < static_cast<int>(folders.size())) {
        // The chosen folder is looked up again by marker: with A absent, B and C present and C
        // chosen as 2, it becomes 1. If the chosen folder is itself absent, -1 stays and the
        // dialog opens on the complete backup.
        chosen_ = -1;
        for (std::size_t i = 0; i < folders_.size(); ++i)
            if (folders_[i].marker.EqualsNoCase(folders[static_cast<std::size_t>(chosen)].marker))
                chosen_ = static_cast<int>(i);
    }
    InitModalIndirect(scheduleTemplate(), parent);
}

void ScheduleDialog::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_TARGET, target_);
    DDX_Control(dx, IDC_TIME, time_);
    DDX_Control(dx, IDC_KEEP, keep_);
    DDX_Control(dx, IDC_PASSWORD_FILE, passwordFile_);
    DDX_Control(dx, IDC_SAID, said_);
}

BOOL ScheduleDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    // One line per folder, then the complete backup; the item data is the folder's index.
    for (std::size_t i = 0; i < folders_.size(); ++i) {
        const int line = target_.AddString(folders_[i].company +
                                           Chaine::FromUtf8(" (" + HostPaths::ToPosix(folders_[i].directory) + ")"));
        target_.SetItemData(line, i);
    }
    const int complete = target_.AddString(Chaine(IDS_DESK_SCHEDULE_COMPLETE));
    // The index one past the last folder marks the complete backup; chosenFolder turns it into
    // null.
    target_.SetItemData(complete, folders_.size());
    target_.SetCurSel(chosen_ >= 0 ? chosen_ : complete);
    showSchedule();
    GotoDlgCtrl(&time_);
    return FALSE;
}

const FolderEntry* ScheduleDialog::chosenFolder() const {
    const int line = target_.GetCurSel();
    // No selection is treated like the complete backup, so the callers have just two cases to
    // handle.
    const std::uintptr_t index = line >= 0 ? target_.GetItemData(line) : folders_.size();
    return index < folders_.size() ? &folders_[index] : nullptr;
}

// The store's name for the target: the folder's key as a number, or "complete". It must name the
// same target as targetOption, or the dialog would show one schedule and change another.
std::string ScheduleDialog::chosenId() const {
    const FolderEntry* folder = chosenFolder();
    return folder ? std::to_string(folder->key) : std::string("complete");
}

std::string ScheduleDialog::targetOption() const {
    const FolderEntry* folder = chosenFolder();
    return folder ? "--folder=" + HostPaths::ToPosix(folder->directory) : std::string("--all");
}

void ScheduleDialog::OnTargetChange() { showSchedule(); }

void ScheduleDialog::showSchedule() {
    Schedule schedule;
    const bool known = ScheduleStore::Load(chosenId(), schedule);
    // Without a stored schedule, the fields still get a proposal that can be saved as it stands.
    if (!known) schedule.hour = 2;  // a proposal: at night, every day
    time_.SetWindowText((twoDigits(schedule.hour) + ":" + twoDigits(schedule.minute)).c_str());
    for (int d = 0; d < kDays; ++d) {
        // No listed day means every day, so all the boxes are ticked then. Box d stands for day d
        // + 1.
        bool on = schedule.days.empty();
        for (const int day : schedule.days) on |= day == d + 1;
        CheckDlgButton(IDC_FIRST_DAY + d, on ? BST_CHECKED : BST_UNCHECKED);
    }
    keep_.SetWindowText(std::to_string(schedule.keep).c_str());
    CheckDlgButton(IDC_ONLINE, schedule.online ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_CRON, schedule.cron ? BST_CHECKED : BST_UNCHECKED);
    passwordFile_.SetWindowText(Chaine::FromUtf8(schedule.passwordFile));
    // No control shows this value; it is kept so that OnSave can pass it on and a save does not
    // lose it.
    outDir_ = schedule.outDir;

    if (!known) {
        SetDlgItemText(IDC_CURRENT, Chaine(IDS_DESK_SCHEDULE_NONE));
        SetDlgItemText(IDC_NEXT, Chaine());
        SetDlgItemText(IDC_LAST, Chaine());
        return;
    }
    SetDlgItemText(IDC_CURRENT,
                   Chaine::FormatId(IDS_DESK_SCHEDULE_CURRENT, Chaine::FromUtf8(ScheduleStore::Describe(schedule))));
    const std::string base = ScheduleStore::UnitBase(schedule.id);
    // A cron schedule has its next run computed here; for the others the user manager is asked,
    // and only if it answers. An empty result is shown as unknown.
    std::string next;
    if (schedule.cron)
        next = nextCronRun(schedule);
    else if (ScheduleUnits::UserManagerAnswers())
        next = ScheduleUnits::NextRun(base);
    SetDlgItemText(IDC_NEXT, Chaine::FormatId(IDS_DESK_SCHEDULE_NEXT,
                                              next.empty() ? Chaine(IDS_DESK_UNKNOWN) : Chaine::FromUtf8(next)));
    ScheduleOutcome outcome;
    Chaine last(IDS_DESK_SCHEDULE_NEVER_RUN);
    if (ScheduleStore::LoadOutcome(schedule.id, outcome))
        last = Chaine::FromUtf8(BackupCatalog::LocalTime(outcome.time) + " " + outcome.result + " — " +
                                outcome.message + (outcome.archive.empty() ? "" : " (" + outcome.archive + ")"));
    SetDlgItemText(IDC_LAST, Chaine::FormatId(IDS_DESK_SCHEDULE_LAST, last));
}

void ScheduleDialog::runSchedule(const std::vector<std::string>& words) {
    // One command at a time: assigning to a std::thread that is still joinable would end the
    // program.
    if (worker_.joinable()) return;
    setBusy(true);
    // done_ must be cleared before the thread starts, or the first tick could take the last
    // command's end for this one's.
    done_ = false;
    worker_ = std::thread([this, words] {
        // argv holds pointers into words, which the lambda has captured by value, so the texts
        // live as long as the command runs.
        std::vector<const char*> argv = {"zav", "schedule"};
        for (const std::string& word : words) argv.push_back(word.c_str());
        CommandLine args;
        int status = kExitUsage;
        // The capture starts before Parse, so the lines of a refused command line are caught too;
        // status then remains kExitUsage.
        Console::Capture said;  // the command's lines, for the window to show
        if (args.Parse(static_cast<int>(argv.size()), argv.data())) status = RunSchedule(args, app_);
        status_ = status;
        saidLines_ = status == kExitOk ? said.Out() : said.Err();
        // Set last, after the status and the lines, because the timer acts on it at once.
        done_ = true;
    });
    timer_ = SetTimer(kCommandTimer, 100);
}

void ScheduleDialog::OnTimer(UINT_PTR id) {
    if (id == kCommandTimer && done_) commandEnded();
}

void ScheduleDialog::commandEnded() {
    // The timer stops first: done_ stays true, and the message box below handles messages, so
    // another tick would enter here again.
    KillTimer(timer_);
    worker_.join();
    setBusy(false);
    std::string text;
    for (const std::string& line : saidLines_) text += (text.empty() ? "" : "\r\n") + line;
    // The fields are filled again from the store, after a failure as well, so they show what is in
    // force and not what was typed.
    showSchedule();
    said_.SetWindowText(Chaine::FromUtf8(text));
    if (status_ != kExitOk) {
        AfxMessageBox(Chaine::FromUtf8(text), MB_OK | MB_ICONEXCLAMATION);
        // A disabled control cannot take the focus, so this has to come after setBusy(false).
        GotoDlgCtrl(&time_);
    }
}

void ScheduleDialog::setBusy(bool busy) {
    // The loop covers the whole range of identifiers, and a number without a control is skipped.
    // The day boxes and the close button are switched separately.
    for (int id = IDC_TARGET; id <= IDC_REMOVE; ++id)
        if (CWnd* control = GetDlgItem(id)) control->EnableWindow(!busy);
    for (int d = 0; d < kDays; ++d) GetDlgItem(IDC_FIRST_DAY + d)->EnableWindow(!busy);
    GetDlgItem(IDCANCEL)->EnableWindow(!busy);
}

// The window closes once the command under way has ended.
void ScheduleDialog::OnCancel() {
    // Escape and the title bar can arrive here although the button is disabled. The thread stays
    // joinable until commandEnded has joined it, so the result is shown before the window can
    // close.
    if (!worker_.joinable()) CDialog::OnCancel();
}

ScheduleDialog::~ScheduleDialog() {
    // Destroying a joinable std::thread ends the program, and the worker uses this object's
    // members, so the destructor waits for it.
    if (worker_.joinable()) worker_.join();
}

void ScheduleDialog::OnSave() {
    // The time goes to the command as typed; the dialog does not check it, and a refusal comes
    // back through commandEnded.
    std::vector<std::string> words = {"set", targetOption(), "--at=" + time_.GetWindowTextChaine().ToUtf8()};
    std::string days;
    int ticked = 0;
    for (int d = 0; d < kDays; ++d) {
        if (IsDlgButtonChecked(IDC_FIRST_DAY + d) != BST_CHECKED) continue;
        days += (days.empty() ? "" : ",") + std::string(kDayWords[d]);
        ++ticked;
    }
    // No day must be refused here, because an empty list of days means every day in a schedule.
    if (ticked == 0) {
        AfxMessageBox(Chaine(IDS_DESK_SCHEDULE_NO_DAY), MB_OK | MB_ICONEXCLAMATION);
        GotoDlgCtrl(GetDlgItem(IDC_FIRST_DAY));
        return;
    }
    // Monday and Wednesday give "--days=lun,mer"; all seven boxes give "--daily".
    words.push_back(ticked == kDays ? std::string("--daily") : "--days=" + days);
    const std::string keep = keep_.GetWindowTextChaine().ToUtf8();
    // An empty count and 0 are both expressed by leaving the option out.
    if (!keep.empty() && keep != "0") words.push_back("--keep=" + keep);
    if (IsDlgButtonChecked(IDC_ONLINE) == BST_CHECKED) words.push_back("--online");
    if (IsDlgButtonChecked(IDC_CRON) == BST_CHECKED) words.push_back("--cron");
    const std::string passwordFile = passwordFile_.GetWindowTextChaine().ToUtf8();
    // The command receives the file's path; the password itself does not pass through this dialog.
    if (!passwordFile.empty()) words.push_back("--password-file=" + passwordFile);
    if (!outDir_.empty()) words.push_back("--out-dir=" + outDir_);
    runSchedule(words);
}

// A removal takes the same path as a save, so its lines and errors are shown in the same way.
void ScheduleDialog::OnRemove() { runSchedule({"remove", targetOption()}); }

void ScheduleDialog::OnBrowse() {
    CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, nullptr, this);
    // The file dialog returns a Windows path, while the field and the command's option hold a
    // POSIX one.
    if (dialog.DoModal() == IDOK)
        passwordFile_.SetWindowText(Chaine::FromUtf8(HostPaths::ToPosix(dialog.GetPathName())));
}
