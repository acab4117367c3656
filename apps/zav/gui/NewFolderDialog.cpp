/*
 * Collects the data of a new folder and has the installation create it. OnOK checks the fields
 * from top to bottom and stops at the first wrong one, through fail, which shows the message and
 * moves the focus there. Nothing is created until every check has passed. The dialog closes with
 * IDOK only when CreateFolder returns a marker, which the caller then reads from CreatedMarker.
 */
#include "NewFolderDialog.h"

#include "HostTemplate.h"
#include "../HostPaths.h"

#include "classlib/ui/MessageBox.h"
#include "host/installation/Installation.h"
#include "host/ui/SelectFolder.h"
#include "host/utility/SpecialZAVPath.h"

#include <cstdlib>
#include <string>

namespace {

const DialogTemplate& newFolderTemplate() {
    static const HostTemplate layout = [] {
        HostTemplate t(30003, "Nouveau dossier", 300, 150);
        // Labels and fields form two columns, with the right edge at 100 + 193 = 293. The
        // directory field gives up 20 units: it ends at 273, and the browse button fills 275 to
        // 293. A label with a mnemonic is added just before its field, because the mnemonic moves
        // the focus to the next control.
        const int lx = 7, lw = 90, ex = 100, ew = 193;
        t.Label(-1, "&Raison sociale :", lx, 9, lw).Edit(NewFolderDialog::IDC_COMPANY, ex, 7, ew);
        t.Label(-1, "&Application :", lx, 27, lw).Combo(NewFolderDialog::IDC_SOFTWARE, ex, 25, ew);
        t.Label(-1, "&Répertoire :", lx, 45, lw).Edit(NewFolderDialog::IDC_DIRECTORY, ex, 43, ew - 20);
        t.Button(NewFolderDialog::IDC_BROWSE, "...", ex + ew - 18, 43, 18, 12);
        t.Label(-1, "&Exercices :", lx, 63, lw).Edit(NewFolderDialog::IDC_EXERCISES, ex, 61, 30);
        t.Label(-1, "&Mot de passe :", lx, 81, lw).Edit(NewFolderDialog::IDC_PASSWORD, ex, 79, ew, 12, ES_PASSWORD);
        t.Label(-1, "&Confirmation :", lx, 99, lw).Edit(NewFolderDialog::IDC_CONFIRM, ex, 97, ew, 12, ES_PASSWORD);
        t.Label(-1, "Sans mot de passe, le dossier n'est pas protégé.", lx, 115, 286);
        t.Button(IDOK, "Cré&er", 189, 129, 50, 14, true);
        t.Button(IDCANCEL, "Annuler", 243, 129, 50, 14);
        return t;
    }();
    return layout.Template();
}

}  // namespace

BEGIN_MESSAGE_MAP(NewFolderDialog, CDialog)
ON_BN_CLICKED(IDC_BROWSE, OnBrowse)
END_MESSAGE_MAP()

NewFolderDialog::NewFolderDialog(CWnd* parent) { InitModalIndirect(newFolderTemplate(), parent); }

void NewFolderDialog::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_COMPANY, company_);
    DDX_Control(dx, IDC_SOFTWARE, software_);
    DDX_Control(dx, IDC_DIRECTORY, directory_);
    DDX_Control(dx, IDC_EXERCISES, exercises_);
    DDX_Control(dx, IDC_PASSWORD, password_);
    DDX_Control(dx, IDC_CONFIRM, confirm_);
}

BOOL NewFolderDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    // OnOK uses the selected line as an index into Applications(), so the lines must stay in this
    // order.
    for (const Installation::Application& application : Installation::Current()->Applications())
        software_.AddString(application.software + " - " + application.name);
    software_.SetCurSel(0);
    exercises_.SetWindowText("2");
    directory_.SetWindowText(Chaine::FromUtf8(HostPaths::ToPosix(SpecialZAVPath::Get(6, 0)) + "/"));
    GotoDlgCtrl(&company_);
    return FALSE;
}

void NewFolderDialog::OnBrowse() {
    Chaine path;
    // The field shows a POSIX path while the folder picker works with a Windows one, so the path
    // is converted on the way in and back on the way out. Cancelling leaves the field as it was.
    HostPaths::ToWindows(directory_.GetWindowTextChaine().ToUtf8(), path);
    if (SelectFolder(path, Chaine::FromUtf8("Répertoire du nouveau dossier"), Chaine(), this, Chaine(), true))
        directory_.SetWindowText(Chaine::FromUtf8(HostPaths::ToPosix(path)));
}

bool NewFolderDialog::fail(const char* utf8Message, CWnd& control) {
    // The focus moves after the message box has closed, so the person returns straight to the
    // field at fault.
    AfxMessageBox(Chaine::FromUtf8(utf8Message), MB_OK | MB_ICONEXCLAMATION);
    GotoDlgCtrl(&control);
    return false;
}

void NewFolderDialog::OnOK() {
    Installation::NewFolder folder;
    folder.company = company_.GetWindowTextChaine();
    folder.company.Trim();
    // fail returns a bool and OnOK is void; the cast lets one statement report the error and
    // leave.
    if (folder.company.IsEmpty()) return (void)fail("Saisissez la raison sociale du dossier.", company_);
    const int software = software_.GetCurSel();
    const auto& applications = Installation::Current()->Applications();
    if (software < 0 || software >= static_cast<int>(applications.size()))
        return (void)fail("Choisissez l'application du dossier.", software_);
    folder.software = applications[static_cast<std::size_t>(software)].software;
    const std::string count = exercises_.GetWindowTextChaine().Str();
    char* end = nullptr;
    const long years = std::strtol(count.c_str(), &end, 10);
    // strtol stops at the first character that is no digit, so "3a" leaves end on 'a' and is
    // refused. An empty text would parse as 0 and is tested on its own.
    if (count.empty() || *end != '\0' || years < 1 || years > 99)
        return (void)fail("Le nombre d'exercices va de 1 à 99.", exercises_);
    folder.exercises.clear();
    // The exercises are numbered from 0: a count of 3 gives 0, 1, 2.
    for (int n = 0; n < years; ++n) folder.exercises.push_back(n);
    const std::string directory = directory_.GetWindowTextChaine().ToUtf8();
    // The leading '/' is tested before the conversion, which also fills folder.directory when it
    // succeeds.
    if (directory.empty() || directory[0] != '/' || !HostPaths::ToWindows(directory, folder.directory))
        return (void)fail("Saisissez le répertoire du dossier : un chemin complet, tel que /home/moi/Dossiers/Dupont.",
                          directory_);
    const Chaine password = password_.GetWindowTextChaine();
    // Two empty fields are equal and pass, which is how a folder without a password is made.
    if (password != confirm_.GetWindowTextChaine())
        return (void)fail("Le mot de passe et sa confirmation diffèrent.", confirm_);
    folder.password = password;
    Chaine error;
    created_ = Installation::Current()->CreateFolder(folder, &error);
    // An empty marker means failure. The dialog stays open with its fields as typed, and a general
    // message stands in when CreateFolder gave no reason.
    if (created_.IsEmpty()) {
        AfxMessageBox(error.IsEmpty() ? Chaine::FromUtf8("Le dossier n'a pas pu être créé.") : error,
                      MB_OK | MB_ICONSTOP);
        return;
    }
    EndDialog(IDOK);
}
