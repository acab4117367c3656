/*
 * Edits two separate stores in one dialog: the site and account, through OnlineSettings, and the
 * HTTP proxy, through its own file. OnInitDialog fills the fields from both but leaves the
 * password fields empty. OnOK checks the port before it writes anything, then saves the account
 * and after it the proxy; a failure at either step keeps the dialog open. An empty password field
 * means no change, so each save has to tell an empty text from a new secret.
 */
#include "OnlineSettingsDialog.h"

#include "HostTemplate.h"
#include "../ExitCode.h"
#include "../OnlineSettings.h"

#include "classlib/ui/MessageBox.h"
#include "host/inet/EHTTPProxy.h"
#include "host/inet/EProxyFileHTTP.h"

#include <cstdlib>
#include <string>

namespace {

const DialogTemplate& onlineTemplate() {
    static const HostTemplate layout = [] {
        HostTemplate t(30004, "Sauvegarde en ligne", 300, 178);
        const int lx = 7, lw = 100, ex = 110, ew = 183;
        t.Label(-1, "Adresse du &site :", lx, 9, lw).Edit(OnlineSettingsDialog::IDC_SITE, ex, 7, ew);
        t.Label(-1, "&Compte :", lx, 27, lw).Edit(OnlineSettingsDialog::IDC_ACCOUNT, ex, 25, ew);
        t.Label(-1, "Mot de passe du c&ompte :", lx, 45, lw)
            .Edit(OnlineSettingsDialog::IDC_ACCOUNT_DATA, ex, 43, ew, 12, ES_PASSWORD);
        // Proxy and port share one row: the host field ends at 110 + 133 = 243, the port label
        // starts at 247, and the port field fills 269 to 293, level with the right edge of the
        // other fields.
        t.Label(-1, "&Proxy HTTP :", lx, 67, lw).Edit(OnlineSettingsDialog::IDC_PROXY_HOST, ex, 65, ew - 50);
        t.Label(-1, "Po&rt :", ex + ew - 46, 67, 20).Edit(OnlineSettingsDialog::IDC_PROXY_PORT, ex + ew - 24, 65, 24);
        t.Label(-1, "&Utilisateur du proxy :", lx, 85, lw).Edit(OnlineSettingsDialog::IDC_PROXY_USER, ex, 83, ew);
        t.Label(-1, "Mot de passe du pro&xy :", lx, 103, lw)
            .Edit(OnlineSettingsDialog::IDC_PROXY_PASSWORD, ex, 101, ew, 12, ES_PASSWORD);
        t.Label(-1,
                "Les secrets déjà enregistrés ne sont jamais réaffichés : laissez leur champ vide pour les "
                "conserver.",
                lx, 121, 286, 20);
        t.Button(IDOK, "&Enregistrer", 189, 157, 50, 14, true);
        t.Button(IDCANCEL, "Annuler", 243, 157, 50, 14);
        return t;
    }();
    return layout.Template();
}

}  // namespace

OnlineSettingsDialog::OnlineSettingsDialog(CWnd* parent) { InitModalIndirect(onlineTemplate(), parent); }

void OnlineSettingsDialog::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_SITE, site_);
    DDX_Control(dx, IDC_ACCOUNT, account_);
    DDX_Control(dx, IDC_ACCOUNT_DATA, accountData_);
    DDX_Control(dx, IDC_PROXY_HOST, proxyHost_);
    DDX_Control(dx, IDC_PROXY_PORT, proxyPort_);
    DDX_Control(dx, IDC_PROXY_USER, proxyUser_);
    DDX_Control(dx, IDC_PROXY_PASSWORD, proxyPassword_);
}

BOOL OnlineSettingsDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    const OnlineSettings::Stored stored = OnlineSettings::Current();
    site_.SetWindowText(stored.site);
    account_.SetWindowText(stored.login);
    EHTTPProxy proxy;
    EProxyFileHTTP().Read(proxy);
    proxyHost_.SetWindowText(proxy.Host);
    // Port 0 stands for no port and is shown as an empty field; OnOK turns an empty field back
    // into 0.
    if (proxy.Port != 0) proxyPort_.SetWindowText(Chaine::Format("%u", static_cast<unsigned>(proxy.Port)));
    proxyUser_.SetWindowText(proxy.UserName);
    return TRUE;
}

void OnlineSettingsDialog::OnOK() {
    const std::string portText = proxyPort_.GetWindowTextChaine().Str();
    char* end = nullptr;
    // An empty text skips strtol, so end is still null then; the check below must test for the
    // empty text before it reads *end. A typed 0 is refused, though an empty field is stored as 0.
    const long port = portText.empty() ? 0 : std::strtol(portText.c_str(), &end, 10);
    if (!portText.empty() && (*end != '\0' || port < 1 || port > 65535)) {
        AfxMessageBox(Chaine::FromUtf8("Le port du proxy va de 1 à 65535."), MB_OK | MB_ICONEXCLAMATION);
        GotoDlgCtrl(&proxyPort_);
        return;
    }
    // saveAccount has already shown its message and placed the focus when it returns false.
    if (!saveAccount()) return;

    EHTTPProxy proxy;
    EProxyFileHTTP proxyFile;
    // The stored record is read first so that its password survives when the password field is
    // left empty.
    proxyFile.Read(proxy);
    proxy.Host = proxyHost_.GetWindowTextChaine();
    proxy.Host.Trim();
    proxy.Port = static_cast<WORD>(port);
    proxy.UserName = proxyUser_.GetWindowTextChaine();
    const Chaine proxyPassword = proxyPassword_.GetWindowTextChaine();
    if (!proxyPassword.IsEmpty()) proxy.Password = proxyPassword;
    // Without a host there is no proxy. Clear comes after the assignments, so a port or user name
    // typed without a host does not bring the record back.
    if (proxy.Host.IsEmpty()) proxy.Clear();
    if (!proxyFile.Write(proxy)) {
        AfxMessageBox(Chaine::FromUtf8("Les réglages du proxy n'ont pas pu être enregistrés."), MB_OK | MB_ICONSTOP);
        return;
    }
    EndDialog(IDOK);
}

// The site and the account, written as `zav online config` writes them (the secret
// sealed); an empty account leaves the stored one as it is.
bool OnlineSettingsDialog::saveAccount() {
    Chaine site = site_.GetWindowTextChaine();
    site.Trim();
    Chaine login = account_.GetWindowTextChaine();
    login.Trim();
    // With both fields empty nothing is applied, and the proxy can still be saved on its own.
    if (site.IsEmpty() && login.IsEmpty()) return true;
    OnlineSettings::Change change;
    // Each value travels with a flag of its own, so an empty field is passed as "not changed" and
    // not as an empty value.
    change.setSite = !site.IsEmpty();
    change.site = site.ToUtf8();
    change.setLogin = !login.IsEmpty();
    change.login = login.ToUtf8();
    change.secret = accountData_.GetWindowTextChaine().ToUtf8();
    change.setSecret = !change.secret.empty();
    // The stored secret belongs to the stored account, so a different account needs its own
    // password. The same account with an empty password field passes and keeps the old one.
    if (OnlineSettings::ChangesLogin(change) && !change.setSecret) {
        AfxMessageBox(Chaine::FromUtf8("Saisissez le mot de passe du nouveau compte."), MB_OK | MB_ICONEXCLAMATION);
        GotoDlgCtrl(&accountData_);
        return false;
    }
    OnlineSettings::Stored stored;
    Chaine error;
    const int applied = OnlineSettings::Apply(change, stored, error);
    // This happens on failure too, so the password has to be typed again for the next try.
    accountData_.SetWindowText("");  // the typed secret does not stay in the window
    if (applied == kExitOk) return true;
    // A usage error gets a message about the field to complete. Both fields empty was handled
    // above, so an empty site points to the site and otherwise the account is asked for. Other
    // errors keep the text that Apply gave.
    if (applied == kExitUsage)
        error = Chaine::FromUtf8(site.IsEmpty() ? "Saisissez l'adresse du site de sauvegarde."
                                                : "Saisissez le compte de sauvegarde en ligne.");
    AfxMessageBox(error, MB_OK | MB_ICONEXCLAMATION);
    GotoDlgCtrl(site.IsEmpty() ? &site_ : &account_);
    return false;
}
