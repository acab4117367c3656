// CZBANotifier: the hidden window that receives the online-backup library's
// notifications during a send. It lives on the sending thread, turns steps and
// progress into calls of the progress sink and answers each with its cancel request.
#pragma once

#include "classlib/core/CWnd.h"
#include "foundation/IProgress.h"
#include "runtime/Chaine.h"

class ESaveWebSender;

// The notifications, from the user message base plus 1012.
constexpr UINT ZBA_MSG_STEP = WM_USER + 1012;      // 0x07F4: step number in wParam
constexpr UINT ZBA_MSG_QUESTION = WM_USER + 1013;  // 0x07F5: question code in wParam
constexpr UINT ZBA_MSG_PROGRESS = WM_USER + 1014;  // 0x07F6: total in wParam, done in lParam
constexpr UINT ZBA_MSG_INFO1 = WM_USER + 1015;     // 0x07F7
constexpr UINT ZBA_MSG_INFO2 = WM_USER + 1016;     // 0x07F8
constexpr UINT ZBA_MSG_CANCEL = WM_USER + 1017;    // 0x07F9: cancel check

class CZBANotifier : public CWnd {
public:
    // Class styles of the registered window class, and the window's own styles.
    static constexpr UINT kClassStyle = 0x0020 | 0x0200;  // own device context, no close
    static constexpr DWORD kExStyle = 0x00000004;         // no parent notify
    static constexpr DWORD kStyle = WS_POPUP | WS_DISABLED;
    static constexpr const char* kTitle = "Notifier ZAV Backup";

    CZBANotifier(ESaveWebSender* sender, IProgress* progress);
    ~CZBANotifier() override;

    // Creates the hidden window and serves what is already queued for it.
    bool Create();
    Chaine const& ClassName() const { return m_ClassName; }

    LRESULT OnStep(WPARAM step, LPARAM);
    LRESULT OnQuestion(WPARAM code, LPARAM);
    LRESULT OnProgress(WPARAM total, LPARAM done);
    LRESULT OnIgnored(WPARAM, LPARAM);
    LRESULT OnCancelCheck(WPARAM, LPARAM);

    // done × 100 / total without overflow; -1 when total is 0 (nothing to show).
    static int Percentage(std::uint64_t total, std::uint64_t done);

    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    DECLARE_MESSAGE_MAP()

private:
    bool WantCancel() const;

    ESaveWebSender* m_pSender;
    IProgress* m_pProgress;
    Chaine m_ClassName;
};
