// ERestorePageResultSucces: the restore wizard's success result page (template 10723,
// exterior), in restore mode: "La restauration s'est déroulée avec succès." and
// "&Recommencer" back to the archive page with the engine idle.
// Stands in for the backup wizard's success page in its restore mode.
#pragma once

#include "classlib/core/CStatic.h"
#include "classlib/ui/CPropertyPage.h"

class ERestorePageResultSucces : public CPropertyPage {
public:
    ERestorePageResultSucces();

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    void DoDataExchange(CDataExchange* dx) override;

    void SetRestoreMode(bool value) { restoreMode = value; }

protected:
    void OnRecommencer();
    DECLARE_MESSAGE_MAP()

private:
    CStatic resultText;
    bool restoreMode = false;
};
