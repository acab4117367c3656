#include "online/CZBANotifier.h"

#include "classlib/core/WinMessages.h"
#include "online/ESaveWebSender.h"
#include "platform/Win32.h"

#include <algorithm>
#include <cstring>

namespace {

// A window class is named after its styles, cursor, brush and icon (none here).
Chaine RegisterWindowClass(UINT classStyle) { return Chaine::Format("ZAV:%x:0:0:0", classStyle); }

}  // namespace

BEGIN_MESSAGE_MAP(CZBANotifier, CWnd)
ON_MESSAGE(ZBA_MSG_STEP, OnStep)
ON_MESSAGE(ZBA_MSG_QUESTION, OnQuestion)
ON_MESSAGE(ZBA_MSG_PROGRESS, OnProgress)
ON_MESSAGE(ZBA_MSG_INFO1, OnIgnored)
ON_MESSAGE(ZBA_MSG_INFO2, OnIgnored)
ON_MESSAGE(ZBA_MSG_CANCEL, OnCancelCheck)
END_MESSAGE_MAP()

CZBANotifier::CZBANotifier(ESaveWebSender* sender, IProgress* progress)
    : m_pSender(sender), m_pProgress(progress), m_ClassName(RegisterWindowClass(kClassStyle)) {}

CZBANotifier::~CZBANotifier() {
    if (m_hWnd) DestroyWindow();
}

bool CZBANotifier::Create() {
    if (!CreateMessageWindow(nullptr)) return false;
    // Serve what was queued before the window existed, as a freshly created window does.
    while (PumpWaitingMessages() > 0) {}
    return true;
}

// The window is never shown: it answers only with its title and as hidden and disabled.
LRESULT CZBANotifier::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(std::strlen(kTitle));
    case WM_GETTEXT: {
        char* buffer = reinterpret_cast<char*>(lParam);
        const std::size_t size = static_cast<std::size_t>(wParam);
        if (!buffer || size == 0) return 0;
        const std::size_t length = std::min(size - 1, std::strlen(kTitle));
        std::memcpy(buffer, kTitle, length);
        buffer[length] = '\0';
        return static_cast<LRESULT>(length);
    }
    case WM_ZAV_ISVISIBLE:
    case WM_ZAV_ISENABLED: return 0;
    default: return CWnd::DefWindowProc(message, wParam, lParam);
    }
}

// Every notification is a safe point: a cancel request made on the user-interface
// thread pauses the send here, between two calls of the library, at most a few
// milliseconds after it was made (the library notifies at least every 20 ms).
bool CZBANotifier::WantCancel() const {
    SafePoint();
    return m_pProgress && m_pProgress->WantCancel();
}

LRESULT CZBANotifier::OnStep(WPARAM wParam, LPARAM) {
    const int step = wParam <= 3 ? static_cast<int>(wParam) : 4;
    const Chaine status = m_pSender ? m_pSender->FetchStatusText() : Chaine();
    const Chaine text = Chaine::FormatId(10727, step, 4, status);
    if (step != 0 && m_pProgress) m_pProgress->SetCurrentStatusMessage(text);
    return WantCancel();
}

LRESULT CZBANotifier::OnQuestion(WPARAM code, LPARAM) { return code == 4 ? 1 : WantCancel(); }

int CZBANotifier::Percentage(std::uint64_t total, std::uint64_t done) {
    if (total == 0) return -1;
    // floor(100 * done / total) in 64 bits (no 128-bit integer on a 32-bit target): the
    // whole part of done / total, then the remainder's hundredths by repeated addition.
    const std::uint64_t whole = done / total;
    const std::uint64_t remainder = done % total;
    std::uint64_t hundredths = 0, carried = 0;
    for (int i = 0; i < 100; ++i) {
        if (carried >= total - remainder) {
            carried -= total - remainder;
            ++hundredths;
        } else {
            carried += remainder;
        }
    }
    return static_cast<int>(whole * 100 + hundredths);
}

LRESULT CZBANotifier::OnProgress(WPARAM total, LPARAM done) {
    const int percent = Percentage(total, static_cast<std::uint64_t>(done));
    if (percent >= 0 && m_pProgress) m_pProgress->SetCurrentPercentage(percent);
    return WantCancel();
}

LRESULT CZBANotifier::OnIgnored(WPARAM, LPARAM) { return WantCancel(); }

LRESULT CZBANotifier::OnCancelCheck(WPARAM, LPARAM) {
    const bool cancel = WantCancel();
    if (cancel && m_pSender) m_pSender->SetOutcome(ESaveWebSender::eSendCancelled);
    return cancel;
}
