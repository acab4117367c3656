// CDlgProgressSave: the small modeless window that shows a backup's progress. It is the
// dialog-based progress sink: the engine drives it from its worker thread (every
// operation reaches the controls through messages handled on the user-interface thread)
// and its cancel button only records the request, which the engine reads with WantCancel.
#pragma once

#include "classlib/core/CButton.h"
#include "classlib/core/CProgressCtrl.h"
#include "classlib/core/CStatic.h"
#include "classlib/ui/CDialog.h"
#include "foundation/IProgress.h"
#include "foundation/ZAVSaveRestoreExport.h"

#include <atomic>

class ZAVSR_API CDlgProgressSave : public CDialog, public IProgress {
public:
    enum { IDD = 10713 };

    CDlgProgressSave();
    ~CDlgProgressSave() override;

    // Creates the modeless window from template 10713; nonzero on success.
    int Create(CWnd* parent);

    void Reset() override;
    bool WantCancel() override;
    void Cancel() override;
    void SetMaxValue(int const& value) override;
    void SetMinValue(int const& value) override;
    void SetCurrentPercentage(int const& value) override;
    void SetCurrentStatusMessage(Chaine const& text) override;
    void Start() override;
    void End() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;

    DECLARE_MESSAGE_MAP()

private:
    CProgressCtrl m_progress;
    CStatic m_message;
    CButton m_cancel;
    // Written on the user-interface thread, read by the worker: atomic, so the read is
    // never a data race.
    std::atomic<bool> m_cancelled{false};
};
