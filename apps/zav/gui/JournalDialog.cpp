/*
 * Shows one folder's backup and restore events in a modal list. BackupEvents does the work that
 * needs no window: it reads the folder's event log, filters it and puts it in order. OnInitDialog
 * calls it once, then fills the title line and the rows from the result. The dialog holds its own
 * copy of the folder entry, so the caller's list may change meanwhile.
 */
#include "JournalDialog.h"

#include "HostTemplate.h"
#include "../HostPaths.h"

#include <algorithm>

namespace {

// The static layout is built at the first call and lives until the program ends, so the reference
// given to InitModalIndirect stays valid.
const DialogTemplate& journalTemplate() {
    static const HostTemplate layout = [] {
        HostTemplate t(30002, "Journal des sauvegardes et restaurations", 420, 200);
        t.Text(JournalDialog::IDC_TITLE, 7, 7, 406, 10);
        t.List(JournalDialog::IDC_EVENTS, 7, 20, 406, 152);
        t.Button(IDOK, "&Fermer", 363, 179, 50, 14, true);
        return t;
    }();
    return layout.Template();
}

}  // namespace

JournalDialog::JournalDialog(const FolderEntry& folder, CWnd* parent) : folder_(folder) {
    InitModalIndirect(journalTemplate(), parent);
}

void JournalDialog::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_EVENTS, list_);
}

bool JournalDialog::BackupEvents(const FolderEntry& folder, std::vector<EEventLog::Event>& events) {
    PTableau<EEventLog::Event> all;
    // A failed read returns before the clear, so events is then left as the caller passed it.
    if (!EEventLog(Chaine::JoinPath(folder.directory, "EventLog.btr")).ReadEvents(all)) return false;
    events.clear();
    for (int i = 0; i < all.GetSize(); ++i) {
        const EEventLog::Event& e = all[static_cast<std::size_t>(i)];
        if (e.code.EqualsNoCase("SAV") || e.code.EqualsNoCase("RES")) events.push_back(e);
    }
    // The log keeps its order of writing; equal stamps keep it, newest written first.
    std::reverse(events.begin(), events.end());
    // Date and time join into one text key, compared downwards. With the reversal done first, two
    // events written as A then B with the same stamp come out as B, A.
    std::stable_sort(events.begin(), events.end(), [](const EEventLog::Event& a, const EEventLog::Event& b) {
        return (a.date + " " + a.time).Str() > (b.date + " " + b.time).Str();
    });
    return true;
}

namespace {

// The log stores its dates as YYYY-MM-DD (which sorts); a person here reads them as
// the main window shows the last backup, DD/MM/YYYY. Any other text is shown as stored.
Chaine ShownDate(const Chaine& stored) {
    // "2024-03-15" becomes "15/03/2024". Only the shape is tested, not the calendar.
    const std::string date = stored.Str();
    const bool iso = date.size() == 10 && date[4] == '-' && date[7] == '-' &&
                     std::all_of(date.begin(), date.end(), [](char c) { return c == '-' || (c >= '0' && c <= '9'); });
    if (!iso) return stored;
    return Chaine((date.substr(8, 2) + "/" + date.substr(5, 2) + "/" + date.substr(0, 4)).c_str());
}

}  // namespace

BOOL JournalDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    list_.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    const struct {
        const char* heading;
        int width;
    } columns[] = {{"Date", 90}, {"Heure", 70}, {"Code", 50}, {"Détail", 300}, {"Complément", 200}};
    for (int i = 0; i < 5; ++i)
        list_.InsertColumn(i, Chaine::FromUtf8(columns[i].heading), LVCFMT_LEFT, columns[i].width);
    std::vector<EEventLog::Event> events;
    const bool read = BackupEvents(folder_, events);
    Chaine title = Chaine::FromUtf8("Dossier ") + folder_.company +
                   Chaine::FromUtf8(" (" + HostPaths::ToPosix(folder_.directory) + ")");
    // An unreadable log also leaves events empty, so read has to be tested first; the title is
    // what tells the two cases apart.
    if (!read)
        title = Chaine::FromUtf8("Journal des événements illisible : ") + title;
    else if (events.empty())
        title = title + Chaine::FromUtf8(" : aucune sauvegarde ni restauration.");
    SetDlgItemText(IDC_TITLE, title);
    for (std::size_t i = 0; i < events.size(); ++i) {
        const EEventLog::Event& e = events[i];
        const int row = list_.InsertItem(static_cast<int>(i), ShownDate(e.date));
        list_.SetItemText(row, 1, e.time);
        list_.SetItemText(row, 2, e.code);
        list_.SetItemText(row, 3, e.text1);
        list_.SetItemText(row, 4, e.text2);
    }
    return TRUE;
}
