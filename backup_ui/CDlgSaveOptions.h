// CDlgSaveOptions: the advanced options of the backup dialog, a comment and, for a
// backup sent online, a partner password. Writes into the caller's configuration only
// when the user confirms valid input; an empty field keeps the stored value.
#pragma once

#include "backup/ESaveData.h"
#include "classlib/core/CEdit.h"
#include "classlib/ui/CDialog.h"
#include "foundation/ZAVSaveRestoreExport.h"

class ZAVSR_API CDlgSaveOptions : public CDialog {
public:
    enum { IDD = 10710 };

    CDlgSaveOptions(ESaveData* data, CWnd* parent);

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    // Cuts the partner part off: smaller window, OK and Annuler moved up.
    ZAVSR_LOCAL void HidePartnerPart();

    ESaveData* m_data;
    CEdit m_partnerPassword;
    CEdit m_partnerConfirmation;
    CEdit m_comment;
};
