// ESavePageCommentaire: the comment of the backup, shown on the online-backup site.
// Any text is stored, an empty one too.
#pragma once

#include "backup_ui/ESavePageBase.h"
#include "classlib/core/CEdit.h"

class ESavePageCommentaire : public ESavePageBase {
public:
    enum { IDD = 10708 };
    ESavePageCommentaire();

    BOOL OnSetActive() override;
    LRESULT OnWizardBack() override;
    LRESULT OnWizardNext() override;
    BOOL OnWizardFinish() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;

private:
    CEdit m_comment;
};
