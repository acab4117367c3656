// ERestorePageProgress: describes the restore about to run, starts it on Next, and is
// the engine's progress sink when the host gave none. The IProgress operations come
// from the engine's restore thread; they only touch the page's windows through
// messages, which the user-interface thread handles. At the end it presses Next
// itself, which leads to a result page. When the host gave its own sink, the engine
// reports there and the page learns the end by polling the engine every 200 ms.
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
    void OnTimer(UINT_PTR id) override;

    static constexpr UINT_PTR kEndTimer = 1;
    static constexpr UINT kEndTimerPeriod = 200;

protected:
    DECLARE_MESSAGE_MAP()

private:
    // The result pages learn the outcome; Next then leads to one of them.
    void ShowOutcome();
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
