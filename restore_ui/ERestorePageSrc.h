// ERestorePageSrc: the archive page. The user names the backup file (typed, or chosen
// with the box's button); Next asks the engine to read it.
#pragma once

#include "classlib/ui/CPropertyPage.h"
#include "host/ui/EButtonEdit.h"

class EWizardRestore;

class ERestorePageSrc : public CPropertyPage {
public:
    ERestorePageSrc();

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    LRESULT OnWizardNext() override;
    void DoDataExchange(CDataExchange* dx) override;

protected:
    void OnBrowse();
    void OnPathChange();
    DECLARE_MESSAGE_MAP()

private:
    EWizardRestore* Sheet() const;
    void SetButtons();

    EButtonEdit pathEdit;
};
