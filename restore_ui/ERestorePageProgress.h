// ERestorePageProgress: describes the restore about to run, starts it on Next, and is
// the engine's progress sink when the host gave none. The IProgress operations come
// from the engine's restore thread; they only touch the page's windows through
// messages, which the user-interface thread handles. At the end it presses Next
// itself, which leads to a result page.
#pragma once

#include "classlib/core/CProgressCtrl.h"
#include "classlib/core/CStatic.h"
#include "classlib/ui/CPropertyPage.h"
#include "foundation/IProgress.h"

class ERestoreData;
class ERestoreEngine;
class ESavePageError;
class ESavePageSucces;
class EWizardRestore;

class ERestorePageProgress : public CPropertyPage, public IProgress {
public:
    ERestorePageProgress();

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    LRESULT OnWizardNext() override;
    LRESULT OnWizardBack() override;
    BOOL OnQueryCancel() override;
    void DoDataExchange(CDataExchange* dx) override;

    void Reset() override;
    bool WantCancel() override { return wantCancel; }
    void Cancel() override;
    void SetMaxValue(int const& value) override { maxValue = value; }
    void SetMinValue(int const& value) override { minValue = value; }
    void SetCurrentPercentage(int const& value) override;
    void SetCurrentStatusMessage(Chaine const& text) override;
    void Start() override;
    void End() override;

private:
    EWizardRestore* Sheet() const;
    bool IsConfigurationRestore() const;
    bool HasBar() const { return m_hWnd != 0 && progressBar.m_hWnd != 0; }
    bool HasStatus() const { return m_hWnd != 0 && statusText.m_hWnd != 0; }
    void EnableSheetButtons(BOOL enable);
    void ShowLine(int id, bool show);

    CProgressCtrl progressBar;
    CStatic statusText;
    int maxValue = 0;
    int minValue = 0;
    bool wantCancel = false;
    ERestoreEngine* engine = nullptr;
    ESavePageError* errorPage = nullptr;
    ESavePageSucces* successPage = nullptr;
    ERestoreData* restoreData = nullptr;
};
