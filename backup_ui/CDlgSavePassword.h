// CDlgSavePassword: asks twice for the archive password and stores it in the caller's
// configuration when both texts agree and have 6 to 20 characters.
#pragma once

#include "backup/ESaveData.h"
#include "classlib/core/CEdit.h"
#include "classlib/ui/CDialog.h"
#include "foundation/ZAVSaveRestoreExport.h"

class ZAVSR_API CDlgSavePassword : public CDialog {
public:
    enum { IDD = 10712 };

    CDlgSavePassword(ESaveData* data, CWnd* parent);

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    CEdit m_password;
    CEdit m_confirmation;
    ESaveData* m_data;
};
