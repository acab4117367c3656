// EFolderPasswordDlg (folder library): asks for a folder's password. The caller gives
// the expected password in m_password; the dialog answers IDOK only once the typed text
// matches it, and IDCANCEL when the user gives up.
#pragma once

#include "classlib/ui/CDialog.h"
#include "host/utility/CCryptPassword.h"

class EFolderPasswordDlg : public CDialog {
public:
    enum { IDC_MESSAGE = 1001, IDC_PASSWORD = 1002 };

    EFolderPasswordDlg(CWnd* parent, unsigned messageId);

    CCryptPassword m_password;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    Chaine message_;
};
