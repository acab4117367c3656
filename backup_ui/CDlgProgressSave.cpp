#include "backup_ui/CDlgProgressSave.h"

#include "classlib/ui/UiThread.h"
#include "resources/resource.h"

BEGIN_MESSAGE_MAP(CDlgProgressSave, CDialog)
ON_BN_CLICKED(IDC_PROGRESS_CANCEL, OnCancel)
END_MESSAGE_MAP()

CDlgProgressSave::CDlgProgressSave() : CDialog(IDD) {}

CDlgProgressSave::~CDlgProgressSave() {
    // Covers an object that goes away while its window is still open, for instance when End was
    // not called.
    if (m_hWnd) DestroyWindow();
}

int CDlgProgressSave::Create(CWnd* parent) { return CDialog::Create(IDD, parent) ? 1 : 0; }

void CDlgProgressSave::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_PROGRESS_BAR, m_progress);
    DDX_Control(dx, IDC_MESSAGE, m_message);
    DDX_Control(dx, IDC_PROGRESS_CANCEL, m_cancel);
}

BOOL CDlgProgressSave::OnInitDialog() {
    CDialog::OnInitDialog();
    // With bounds 0 and 100 a percentage can be passed to SetPos unscaled.
    m_progress.SetRange(0, 100);
    m_progress.SetStep(1);
    m_progress.SetPos(0);
    m_message.SetWindowText("");
    return TRUE;
}

// The cancel button and Escape only record the request: the window stays open.
void CDlgProgressSave::OnCancel() { Cancel(); }

void CDlgProgressSave::Reset() { m_progress.SetPos(0); }

bool CDlgProgressSave::WantCancel() { return m_cancelled; }

void CDlgProgressSave::Cancel() { m_cancelled = true; }

// The 16-bit range message takes both bounds as unsigned 16-bit values.
void CDlgProgressSave::SetMaxValue(int const& value) {
    // The range is set as a pair, so the current lower bound is read back first and kept. A value
    // of 40000 becomes the short -25536, whose 16 bits the control reads as 40000 again; beyond
    // 65535 the upper bits are lost.
    int lower = 0, upper = 0;
    m_progress.GetRange(lower, upper);
    m_progress.SetRange(static_cast<short>(lower), static_cast<short>(value));
}

void CDlgProgressSave::SetMinValue(int const& value) {
    int lower = 0, upper = 0;
    m_progress.GetRange(lower, upper);
    m_progress.SetRange(static_cast<short>(value), static_cast<short>(upper));
}

void CDlgProgressSave::SetCurrentPercentage(int const& value) { m_progress.SetPos(value); }

void CDlgProgressSave::SetCurrentStatusMessage(Chaine const& text) { m_message.SetWindowText(text); }

// Windows are made and destroyed on the user-interface thread, whichever thread asks.
void CDlgProgressSave::Start() {
    UiThread::RunOnUiThread([this] {
        if (Create(nullptr)) ShowWindow(SW_SHOW);
    });
}

void CDlgProgressSave::End() {
    UiThread::RunOnUiThread([this] {
        if (m_hWnd) DestroyWindow();
    });
}
