// ESavePageConfig: the archive page of the backup wizard: the archive path (proposed
// for the kind of backup, in the directory of the last archive) and the options
// password, comment, online backup and last financial year only. Its validation is
// the backup dialog's; it then decides which page follows.
#pragma once

#include "backup_ui/ESavePageBase.h"
#include "classlib/core/CButton.h"
#include "host/ui/CURLButton.h"
#include "host/ui/EButtonEdit.h"

#include <map>

class ESavePageConfig : public ESavePageBase {
public:
    enum { IDD = 10709 };
    ESavePageConfig();

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    LRESULT OnWizardBack() override;
    LRESULT OnWizardNext() override;
    BOOL OnWizardFinish() override;

    // The next activation keeps what the page shows (the later pages going back to it).
    void KeepContent() { m_refill = false; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnOptionClicked();
    void OnPathButton();

    DECLARE_MESSAGE_MAP()

private:
    void UpdateButtons();
    void Refill();
    // The page to show after a valid path, or -1 (stay).
    LRESULT Validate();

    CURLButton m_siteLink;
    CButton m_passwordBox;
    CButton m_webBox;
    EButtonEdit m_pathEdit;
    CButton m_commentBox;
    CButton m_lastYearBox;
    bool m_refill = true;
    std::map<Chaine, Chaine, ChaineLessNoCase> m_softwareByExtension;
    std::map<Chaine, Chaine, ChaineLessNoCase> m_applicationByExtension;
};
