// ESavePageSucces: the page of a successful backup (or, in restore mode, restore).
// In backup mode it records the archive path in the application profile, marks the
// backup done and offers "&Détails", the report of what was saved. Both modes say where
// the result is (the archive, or the restored destination) and offer to open its folder.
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
    // Restore mode: the directory the restore wrote to.
    void SetRestoredDestination(Chaine const& destination) { m_destination = destination; }
    // Restore mode: how the restore wizard puts its engine back to idle.
    void SetRestartHandler(std::function<void()> handler) { m_restart = std::move(handler); }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnRecommencer();
    void OnDetails();
    void OnOpenFolder();
    // The line under the result: the archive or the destination.
    void ShowWhere();

    DECLARE_MESSAGE_MAP()

private:
    CStatic m_result;
    bool m_restoreMode = false;
    Chaine m_destination;
    Chaine m_folder;  // what "&Ouvrir le dossier" opens
    std::function<void()> m_restart;
};
