// NewFolderDialog: creates and registers a data folder, as `zav folder create` does:
// company name, application, directory (a POSIX path), number of financial years and
// an optional password typed twice (stored hashed by the folder library).
#pragma once

#include "classlib/core/CComboBox.h"
#include "classlib/core/CEdit.h"
#include "classlib/ui/CDialog.h"

class NewFolderDialog : public CDialog {
public:
    explicit NewFolderDialog(CWnd* parent);
    BOOL OnInitDialog() override;
    void OnOK() override;
    // The marker file of the folder created (after IDOK).
    const Chaine& CreatedMarker() const { return created_; }

    enum : int {
        IDC_COMPANY = 1201,
        IDC_SOFTWARE = 1202,
        IDC_DIRECTORY = 1203,
        IDC_BROWSE = 1204,
        IDC_EXERCISES = 1205,
        IDC_PASSWORD = 1206,
        IDC_CONFIRM = 1207,
    };

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnBrowse();
    DECLARE_MESSAGE_MAP()

private:
    bool fail(const char* utf8Message, CWnd& control);
    CEdit company_, directory_, exercises_, password_, confirm_;
    CComboBox software_;
    Chaine created_;
};
