// The user-interface thread on the system's message loop: the first thread that calls
// Init; RunOnUiThread sends a message to its hidden window, which the system delivers
// to that thread whatever loop it runs (a dialog's, a message box's).
#include "classlib/ui/UiThread.h"

#include "classlib/core/WinMessages.h"
#include "classlib/winsys/SystemWindow.h"

#include <atomic>
#include <chrono>

namespace {

constexpr unsigned kRunFunction = WM_APP + 0x3A0;

std::atomic<unsigned long> uiThread{0};
std::atomic<sysui::Handle> runner{0};

std::intptr_t runnerProcedure(sysui::Handle window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    if (message == kRunFunction) {
        (*reinterpret_cast<const std::function<void()>*>(lParam))();
        return 0;
    }
    return sysui::DefaultProcedure(window, message, wParam, lParam);
}

}  // namespace

void UiThread::Init() {
    unsigned long none = 0;
    if (!uiThread.compare_exchange_strong(none, sysui::CurrentThread())) return;
    sysui::InitControls();
    runner = sysui::CreateMessageWindow(&runnerProcedure);
}

bool UiThread::IsUiThread() { return uiThread != 0 && uiThread == sysui::CurrentThread(); }

bool UiThread::ProcessEvents(int ms, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        PumpWaitingMessages();
        if (done && done()) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return done ? done() : true;
        sysui::WaitForMessage(static_cast<unsigned>(std::min<long long>(left.count(), 10)));
    }
}

void UiThread::RunOnUiThread(const std::function<void()>& function) {
    const sysui::Handle window = runner;
    if (IsUiThread() || !window) {
        function();
        return;
    }
    sysui::Send(window, kRunFunction, 0, reinterpret_cast<std::intptr_t>(&function));
}
