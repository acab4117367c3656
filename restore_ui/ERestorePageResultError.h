// ERestorePageResultError: the restore wizard's error result page (template 10722),
// in restore mode: the task "Restauration Zip" with the engine's message, one row per
// line, and "&Recommencer" back to the archive page with the engine idle.
// Stands in for the backup wizard's error page in its restore mode.
#pragma once

#include "classlib/core/CListCtrl.h"
#include "classlib/ui/CImageList.h"
#include "classlib/ui/CPropertyPage.h"

class ERestorePageResultError : public CPropertyPage {
public:
    ERestorePageResultError();

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    void DoDataExchange(CDataExchange* dx) override;

    // Set by the progress page from its End, on the engine's thread, before the page shows.
    void SetMessage(Chaine const& text) { message = text; }
    void SetErrorSource(int source) { errorSource = source; }
    void SetRestoreMode(bool value) { restoreMode = value; }

protected:
    void OnRecommencer();
    DECLARE_MESSAGE_MAP()

private:
    void AddLines(Chaine const& task, int mark, Chaine const& text);

    CListCtrl resultList;
    CImageList marks;
    int errorSource = 0;
    Chaine message;
    bool restoreMode = false;
};
