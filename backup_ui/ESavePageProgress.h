// ESavePageProgress: the page that starts the backup on Next and shows its progress;
// it is also the wizard's own progress sink. Its IProgress side is called from the
// engine's worker thread: it only sends messages to its controls and reads or writes
// its flags.
#pragma once

#include "backup_ui/ESavePageBase.h"
#include "classlib/core/CProgressCtrl.h"
#include "classlib/core/CStatic.h"
#include "foundation/IProgress.h"

#include <atomic>

class ESavePageProgress : public ESavePageBase, public IProgress {
public:
    enum { IDD = 10714 };
    ESavePageProgress();

    BOOL OnSetActive() override;
    LRESULT OnWizardBack() override;
    LRESULT OnWizardNext() override;
    BOOL OnQueryCancel() override;

    // Set by the sheet's timer once the engine has ended.
    void SetEnded(bool ended) { m_ended = ended; }
    bool IsStarted() const { return m_started; }
    // Wants the cancel without asking (the sheet going away under a running backup).
    void RequestCancel() { m_cancelWanted = true; }

    void Reset() override;
    bool WantCancel() override;
    void Cancel() override;
    void SetMaxValue(int const& value) override;
    void SetMinValue(int const& value) override;
    void SetCurrentPercentage(int const& value) override;
    void SetCurrentStatusMessage(Chaine const& text) override;
    void Start() override {}
    void End() override {}

protected:
    void DoDataExchange(CDataExchange* dx) override;

private:
    void EnableBackAndNext(BOOL enable);
    void ShowStartTexts(bool show);

    CProgressCtrl m_bar;
    CStatic m_message;
    // Read by the worker, written on the user-interface thread.
    std::atomic<bool> m_cancelWanted{false};
    std::atomic<bool> m_ended{false};
    bool m_started = false;
    std::atomic<bool> m_confirm{false};
};
