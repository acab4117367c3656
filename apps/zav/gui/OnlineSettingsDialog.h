// OnlineSettingsDialog: the online-backup settings of the installation, the files the
// online send reads: the site address (web address 11) and the account, as
// `zav online config` writes them (OnlineSettings), and the HTTP proxy. Secrets are
// typed in password fields and never shown back: an empty field keeps the stored one.
#pragma once

#include "classlib/core/CEdit.h"
#include "classlib/ui/CDialog.h"

class OnlineSettingsDialog : public CDialog {
public:
    explicit OnlineSettingsDialog(CWnd* parent);
    BOOL OnInitDialog() override;
    void OnOK() override;

    enum : int {
        IDC_SITE = 1301,
        IDC_ACCOUNT = 1302,
        IDC_ACCOUNT_DATA = 1303,
        IDC_PROXY_HOST = 1304,
        IDC_PROXY_PORT = 1305,
        IDC_PROXY_USER = 1306,
        IDC_PROXY_PASSWORD = 1307,
    };

protected:
    void DoDataExchange(CDataExchange* dx) override;

private:
    bool saveAccount();
    CEdit site_, account_, accountData_, proxyHost_, proxyPort_, proxyUser_, proxyPassword_;
};
