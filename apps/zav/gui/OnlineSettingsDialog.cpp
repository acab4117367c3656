#include "OnlineSettingsDialog.h"

#include "HostTemplate.h"

#include "classlib/ui/MessageBox.h"
#include "host/inet/EHTTPProxy.h"
#include "host/inet/EProxyFileHTTP.h"
#include "host/inet/ESaveInetConfig.h"
#include "host/inet/ESaveInetFile.h"
#include "host/installation/Installation.h"

#include <cstdlib>
#include <string>

namespace {

const DialogTemplate& onlineTemplate() {
    static const HostTemplate layout = [] {
        HostTemplate t(30004, "Sauvegarde en ligne", 300, 178);
        const int lx = 7, lw = 100, ex = 110, ew = 183;
        t.Label(-1, "Adresse du &site :", lx, 9, lw).Edit(OnlineSettingsDialog::IDC_SITE, ex, 7, ew);
        t.Label(-1, "&Compte :", lx, 27, lw).Edit(OnlineSettingsDialog::IDC_ACCOUNT, ex, 25, ew);
        t.Label(-1, "Clé du c&ompte :", lx, 45, lw)
            .Edit(OnlineSettingsDialog::IDC_ACCOUNT_DATA, ex, 43, ew, 12, ES_PASSWORD);
        t.Label(-1, "&Proxy HTTP :", lx, 67, lw).Edit(OnlineSettingsDialog::IDC_PROXY_HOST, ex, 65, ew - 50);
        t.Label(-1, "Po&rt :", ex + ew - 46, 67, 20).Edit(OnlineSettingsDialog::IDC_PROXY_PORT, ex + ew - 24, 65, 24);
        t.Label(-1, "&Utilisateur du proxy :", lx, 85, lw).Edit(OnlineSettingsDialog::IDC_PROXY_USER, ex, 83, ew);
        t.Label(-1, "Mot de passe du pro&xy :", lx, 103, lw)
            .Edit(OnlineSettingsDialog::IDC_PROXY_PASSWORD, ex, 101, ew, 12, ES_PASSWORD);
        t.Label(-1, "Les secrets déjà enregistrés ne sont jamais réaffichés : laissez leur champ vide pour les "
                    "conserver.", lx, 121, 286, 20);
        t.Button(IDOK, "&Enregistrer", 189, 157, 50, 14, true);
        t.Button(IDCANCEL, "Annuler", 243, 157, 50, 14);
        return t;
    }();
    return layout.Template();
}

bool isWebAddress(const std::string& url) { return url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0; }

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
    site_.SetWindowText(Installation::Current()->WebURL(kSiteAddress));
    ESaveInetConfig config;
    ESaveInetFile().Read(config);
    account_.SetWindowText(config.AccountId);
    EHTTPProxy proxy;
    EProxyFileHTTP().Read(proxy);
    proxyHost_.SetWindowText(proxy.Host);
    if (proxy.Port != 0) proxyPort_.SetWindowText(Chaine::Format("%u", static_cast<unsigned>(proxy.Port)));
    proxyUser_.SetWindowText(proxy.UserName);
    return TRUE;
}

void OnlineSettingsDialog::OnOK() {
    Chaine site = site_.GetWindowTextChaine();
    site.Trim();
    if (!site.IsEmpty() && !isWebAddress(site.Str())) {
        AfxMessageBox(Chaine::FromUtf8("L'adresse du site commence par https:// (ou http://)."), MB_OK | MB_ICONEXCLAMATION);
        GotoDlgCtrl(&site_);
        return;
    }
    const std::string portText = proxyPort_.GetWindowTextChaine().Str();
    char* end = nullptr;
    const long port = portText.empty() ? 0 : std::strtol(portText.c_str(), &end, 10);
    if (!portText.empty() && (*end != '\0' || port < 1 || port > 65535)) {
        AfxMessageBox(Chaine::FromUtf8("Le port du proxy va de 1 à 65535."), MB_OK | MB_ICONEXCLAMATION);
        GotoDlgCtrl(&proxyPort_);
        return;
    }

    ESaveInetConfig config;
    ESaveInetFile account;
    account.Read(config);
    config.AccountId = account_.GetWindowTextChaine();
    config.AccountId.Trim();
    const Chaine accountData = accountData_.GetWindowTextChaine();
    if (!accountData.IsEmpty()) config.AccountData = accountData;
    if (config.AccountId.IsEmpty()) config.AccountData.Empty();

    EHTTPProxy proxy;
    EProxyFileHTTP proxyFile;
    proxyFile.Read(proxy);
    proxy.Host = proxyHost_.GetWindowTextChaine();
    proxy.Host.Trim();
    proxy.Port = static_cast<WORD>(port);
    proxy.UserName = proxyUser_.GetWindowTextChaine();
    const Chaine proxyPassword = proxyPassword_.GetWindowTextChaine();
    if (!proxyPassword.IsEmpty()) proxy.Password = proxyPassword;
    if (proxy.Host.IsEmpty()) proxy.Clear();

    Installation* installation = Installation::Current();
    installation->SetWebURL(kSiteAddress, site);
    Chaine error;
    if (!installation->Save(&error) || !account.Write(config) || !proxyFile.Write(proxy)) {
        AfxMessageBox(Chaine::FromUtf8("Les réglages de la sauvegarde en ligne n'ont pas pu être enregistrés.") +
                          (error.IsEmpty() ? Chaine() : Chaine(" ") + error),
                      MB_OK | MB_ICONSTOP);
        return;
    }
    EndDialog(IDOK);
}
