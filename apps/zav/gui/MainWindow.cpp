/*
 * Keeps a list of the registered folders and treats the selected row as the open folder. A row's
 * number is also its index in folders_, and open_ holds that number or -1; Refresh rebuilds list
 * and vector together to keep them in step. A timer makes open_ follow the selection, and the
 * button handlers that act on the open folder follow it once more before they start. While
 * released_ is set, OpenFolder answers null although open_ still names the row; Reopen clears the
 * flag after a component window has closed, then Refresh reads the folders again.
 */
#include "MainWindow.h"

#include "ExtractDialog.h"
#include "FolderActions.h"
#include "HostTemplate.h"
#include "JournalDialog.h"
#include "NewFolderDialog.h"
#include "OnlineSettingsDialog.h"
#include "ScheduleDialog.h"
#include "../HostPaths.h"
#include "../ScheduleCommand.h"

#include "classlib/ui/MessageBox.h"
#include "resources/resource.h"

namespace {

constexpr UINT_PTR kSelectionTimer = 1;
constexpr int kMainTemplateId = 30001;

const DialogTemplate& mainTemplate() {
    static const HostTemplate layout = [] {
        HostTemplate t(kMainTemplateId, "Sauvegarde et restauration des dossiers", 590, 222);
        t.Label(-1, "&Dossiers inscrits (le dossier sélectionné est le dossier ouvert) :", 7, 7, 340);
        t.List(MainWindow::IDC_FOLDERS, 7, 18, 460, 180);
        t.Text(MainWindow::IDC_OPEN_STATUS, 7, 204, 460, 10);
        // The button column ends at 475 + 108 = 583, which leaves the same margin of 7 in the
        // width of 590 as on the left.
        const int x = 475, w = 108;
        t.Button(MainWindow::IDC_QUICK_BACKUP, "Sauvegarde &rapide", x, 18, w, 14, true);
        t.Button(MainWindow::IDC_WIZARD_BACKUP, "&Assistant de sauvegarde", x, 36, w);
        t.Button(MainWindow::IDC_RESTORE, "Res&tauration", x, 54, w);
        t.Button(MainWindow::IDC_JOURNAL, "&Journal", x, 80, w);
        t.Button(MainWindow::IDC_NEW_FOLDER, "&Nouveau dossier", x, 98, w);
        t.Button(MainWindow::IDC_ONLINE, "Sauvegarde en &ligne...", x, 116, w);
        t.Button(MainWindow::IDC_SCHEDULE, HostTemplate::String(IDS_DESK_SCHEDULE_BUTTON), x, 134, w);
        t.Button(MainWindow::IDC_EXTRACT, HostTemplate::String(IDS_DESK_EXTRACT_BUTTON), x, 152, w);
        t.Button(IDCANCEL, "&Quitter", x, 184, w);
        return t;
    }();
    return layout.Template();
}

// "YYYYMMDD" as "dd/mm/yyyy"; never backed up says so.
Chaine shownDate(const Chaine& yyyymmdd) {
    // "20240315" becomes "15/03/2024"; a text of any other length counts as no backup.
    const std::string d = yyyymmdd.Str();
    if (d.size() != 8) return Chaine::FromUtf8("jamais");
    return Chaine((d.substr(6, 2) + "/" + d.substr(4, 2) + "/" + d.substr(0, 4)).c_str());
}

// The last backup's age in days, marked when the folder is overdue (the same
// judgement as zav folders --json).
Chaine shownAge(const FolderEntry& folder) {
    // A negative age means there is no age to show. The overdue mark wraps whichever text was
    // chosen, so a folder without an age can be marked too.
    const int age = BackupAgeDays(folder.lastBackup);
    const Chaine days = age < 0 ? Chaine(IDS_DESK_AGE_NONE) : Chaine::FormatId(IDS_DESK_AGE_DAYS, age);
    return IsBackupOverdue(folder) ? Chaine::FormatId(IDS_DESK_OVERDUE, days) : days;
}

}  // namespace

BEGIN_MESSAGE_MAP(MainWindow, CDialog)
ON_BN_CLICKED(IDC_QUICK_BACKUP, OnQuickBackup)
ON_BN_CLICKED(IDC_WIZARD_BACKUP, OnWizardBackup)
ON_BN_CLICKED(IDC_RESTORE, OnRestore)
ON_BN_CLICKED(IDC_JOURNAL, OnJournal)
ON_BN_CLICKED(IDC_NEW_FOLDER, OnNewFolder)
ON_BN_CLICKED(IDC_ONLINE, OnOnline)
ON_BN_CLICKED(IDC_SCHEDULE, OnSchedule)
ON_BN_CLICKED(IDC_EXTRACT, OnExtract)
END_MESSAGE_MAP()

MainWindow::MainWindow(ZavApplication& app) : app_(app) { InitModalIndirect(mainTemplate()); }

MainWindow::~MainWindow() = default;

void MainWindow::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_FOLDERS, list_);
    DDX_Control(dx, IDC_OPEN_STATUS, status_);
}

BOOL MainWindow::OnInitDialog() {
    CDialog::OnInitDialog();
    list_.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    const struct {
        Chaine heading;
        int width;
    } columns[] = {{Chaine::FromUtf8("Société"), 140},    {Chaine::FromUtf8("Application"), 80},
                   {Chaine::FromUtf8("Répertoire"), 230}, {Chaine::FromUtf8("Dernière sauvegarde"), 120},
                   {Chaine(IDS_DESK_AGE_COLUMN), 130},    {Chaine::FromUtf8("Protégé"), 60}};
    for (int i = 0; i < 6; ++i) list_.InsertColumn(i, columns[i].heading, LVCFMT_LEFT, columns[i].width);
    Refresh();
    if (!folders_.empty()) {
        open_ = 0;
        Refresh(folders_[0].marker);
    }
    // The selection is polled five times a second instead of being followed through list
    // notifications.
    timer_ = SetTimer(kSelectionTimer, 200);
    GotoDlgCtrl(&list_);
    // FALSE tells the dialog manager that the focus has already been set, here on the list; TRUE
    // would move it to the first control.
    return FALSE;
}

// The pointer goes into folders_, so it is good only until the next Refresh replaces that vector.
const FolderEntry* MainWindow::OpenFolder() const {
    return open_ >= 0 && open_ < static_cast<int>(folders_.size()) && !released_
               ? &folders_[static_cast<std::size_t>(open_)]
               : nullptr;
}

void MainWindow::ReleaseOpenData() {
    // open_ is left alone, so the status line can still name the folder and Reopen can give it
    // back.
    released_ = true;
    ShowOpenFolder();
}

void MainWindow::Reopen() {
    released_ = false;
    ShowOpenFolder();
}

void MainWindow::Refresh(const Chaine& selectMarker) {
    // keep is a copy, made before folders_ is replaced: selectMarker may itself refer to a marker
    // inside folders_, as in the call from OnInitDialog. Without a marker from the caller, the
    // open folder's own marker is kept, since its row number may change.
    const Chaine keep = !selectMarker.IsEmpty() ? selectMarker
                        : open_ >= 0 && open_ < static_cast<int>(folders_.size())
                            ? folders_[static_cast<std::size_t>(open_)].marker
                            : Chaine();
    folders_ = FolderLookup::Registered();
    list_.DeleteAllItems();
    open_ = -1;
    for (std::size_t i = 0; i < folders_.size(); ++i) {
        const FolderEntry& f = folders_[i];
        const int row =
            list_.InsertItem(static_cast<int>(i), f.exists ? f.company : Chaine::FromUtf8("(dossier absent)"));
        list_.SetItemText(row, 1, f.software);
        list_.SetItemText(row, 2, Chaine::FromUtf8(HostPaths::ToPosix(f.directory)));
        list_.SetItemText(row, 3, shownDate(f.lastBackup));
        list_.SetItemText(row, 4, shownAge(f));
        list_.SetItemText(row, 5, Chaine::FromUtf8(f.isProtected ? "oui" : "non"));
        // The open folder is found again by marker, not by position: if a new folder is listed
        // before it, open_ moves from 2 to 3.
        if (!keep.IsEmpty() && f.marker.EqualsNoCase(keep)) open_ = static_cast<int>(i);
    }
    // When the kept marker is no longer registered, the first row becomes the open folder; open_
    // stays -1 only for an empty list.
    if (open_ < 0 && !folders_.empty()) open_ = 0;
    if (open_ >= 0) {
        // Only the selection bit is in the state mask, so the row's other states are untouched.
        // The row must be selected here, or the next timer tick could find another selection and
        // change open_.
        LVITEM it{LVIF_STATE, open_, 0, LVIS_SELECTED, LVIS_SELECTED, nullptr, 0, -1, 0};
        list_.SendMessage(LVM_SETITEM, 0, reinterpret_cast<LPARAM>(&it));
    }
    ShowOpenFolder();
}

void MainWindow::FollowSelection() {
    const int selected = list_.GetNextItem(-1, LVNI_SELECTED);
    // A click that leaves no row selected does not close the open folder. Leaving early for an
    // unchanged row also keeps released_ set during an operation.
    if (selected < 0 || selected == open_) return;
    open_ = selected;
    released_ = false;
    ShowOpenFolder();
}

// The open folder's company, with its directory when another registered folder has the
// same company name (a folder and its restored copy): the person sees which is open.
Chaine MainWindow::OpenFolderName() const {
    if (open_ < 0 || open_ >= static_cast<int>(folders_.size())) return Chaine();
    const FolderEntry& open = folders_[static_cast<std::size_t>(open_)];
    // The comparison ignores case and skips the open row itself; one other folder of the same name
    // is enough to add the directory.
    for (std::size_t i = 0; i < folders_.size(); ++i)
        if (static_cast<int>(i) != open_ && folders_[i].company.EqualsNoCase(open.company))
            return open.company + Chaine::FromUtf8(" — " + HostPaths::ToPosix(open.directory));
    return open.company;
}

void MainWindow::ShowOpenFolder() {
    const Chaine company = OpenFolderName();
    Chaine text;
    if (open_ < 0 || open_ >= static_cast<int>(folders_.size()))
        text = Chaine::FromUtf8("Aucun dossier ouvert.");
    else if (released_)
        text = Chaine::FromUtf8("Dossier fermé pendant l'opération : ") + company;
    else
        text = Chaine::FromUtf8("Dossier ouvert : ") + company;
    status_.SetWindowText(text);
}

void MainWindow::OnTimer(UINT_PTR id) {
    if (id == kSelectionTimer) FollowSelection();
}

bool MainWindow::RequireOpenFolder() {
    // The last click may be newer than the last timer tick, so the selection is read again before
    // it is judged.
    FollowSelection();
    if (OpenFolder() && OpenFolder()->exists) return true;
    AfxMessageBox(Chaine::FromUtf8("Sélectionnez d'abord un dossier existant dans la liste."),
                  MB_OK | MB_ICONINFORMATION);
    return false;
}

void MainWindow::OnQuickBackup() {
    if (!RequireOpenFolder()) return;
    // The action gets a reference into folders_, so Refresh may run only after it has returned.
    // Reopen is needed as well, because Refresh does not clear released_.
    FolderActions::QuickBackup(*OpenFolder(), this);
    Reopen();
    Refresh();
}

void MainWindow::OnWizardBackup() {
    FollowSelection();
    // No folder is required here: the wizard is given null when none is open.
    FolderActions::WizardBackup(OpenFolder(), this);
    Reopen();
    Refresh();
}

void MainWindow::OnRestore() {
    FollowSelection();
    const FolderEntry* open = OpenFolder();
    // The restore works on a copy, which stays valid whatever happens to folders_ meanwhile; the
    // null test on open still decides whether a folder is passed at all.
    const FolderEntry copy = open ? *open : FolderEntry();
    const Chaine restored = FolderActions::Restore(open ? &copy : nullptr, this);
    Reopen();
    // The marker returned by the restore becomes the open folder; an empty one keeps the present
    // folder.
    Refresh(restored);
}

void MainWindow::OnJournal() {
    if (!RequireOpenFolder()) return;
    JournalDialog journal(*OpenFolder(), this);
    journal.DoModal();
}

void MainWindow::OnNewFolder() {
    NewFolderDialog dialog(this);
    if (dialog.DoModal() == IDOK) Refresh(dialog.CreatedMarker());
}

void MainWindow::OnOnline() {
    OnlineSettingsDialog dialog(this);
    dialog.DoModal();
}

void MainWindow::OnSchedule() {
    FollowSelection();
    // The dialog gets the whole list with the open row's index; -1 means that no folder is chosen
    // beforehand.
    ScheduleDialog dialog(folders_, open_, app_, this);
    dialog.DoModal();
    Refresh();  // a schedule sets how old a backup may be
}

void MainWindow::OnExtract() {
    ExtractDialog dialog(this);
    dialog.DoModal();
}
