// ESavePageError: the result page of a backup (or, in restore mode, of a restore) that
// did not succeed: the steps with their marks and the message, one row per line.
// "&Recommencer" puts the engine back to idle and shows the sheet's page 1.
#pragma once

#include "classlib/core/CListCtrl.h"
#include "classlib/ui/CImageList.h"
#include "classlib/ui/CPropertyPage.h"

#include <cstdint>
#include <functional>

class ESavePageError : public CPropertyPage {
public:
    enum { IDD = 10722 };
    ESavePageError();

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;

    void SetMessage(Chaine const& message) { m_message = message; }
    void SetErrorSource(std::int32_t source) { m_errorSource = source; }
    // Rows for what the backup left out: a title and its lines (none when empty).
    void SetWarnings(Chaine const& title, Chaine const& lines) {
        m_warningsTitle = title;
        m_warnings = lines;
    }
    void SetRestoreMode(bool restore) { m_restoreMode = restore; }
    // Restore mode: how the restore wizard puts its engine back to idle.
    void SetRestartHandler(std::function<void()> handler) { m_restart = std::move(handler); }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnRecommencer();

    DECLARE_MESSAGE_MAP()

private:
    CListCtrl m_list;
    CImageList m_marks;
    std::int32_t m_errorSource = 0;
    Chaine m_message;
    Chaine m_warningsTitle;
    Chaine m_warnings;
    bool m_restoreMode = false;
    std::function<void()> m_restart;
};
