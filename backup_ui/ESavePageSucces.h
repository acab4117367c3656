// ESavePageSucces: the page of a successful backup (or, in restore mode, restore).
// In backup mode it records the archive path in the application profile, marks the
// backup done and offers "&Détails", the report of what was saved.
#pragma once

#include "classlib/core/CStatic.h"
#include "classlib/ui/CPropertyPage.h"

#include <functional>

class ESavePageSucces : public CPropertyPage {
public:
    enum { IDD = 10723 };
    ESavePageSucces();

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;

    void SetRestoreMode(bool restore) { m_restoreMode = restore; }
    // Restore mode: how the restore wizard puts its engine back to idle.
    void SetRestartHandler(std::function<void()> handler) { m_restart = std::move(handler); }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnRecommencer();
    void OnDetails();

    DECLARE_MESSAGE_MAP()

private:
    CStatic m_result;
    bool m_restoreMode = false;
    std::function<void()> m_restart;
};
