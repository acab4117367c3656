// The console and its control events on Windows.
#include "platform/windows/Layer.h"

#include "platform/Terminal.h"

namespace Terminal {

namespace {

HANDLE handleOf(Stream stream) {
    switch (stream) {
    case Stream::kInput: return ::GetStdHandle(STD_INPUT_HANDLE);
    case Stream::kOutput: return ::GetStdHandle(STD_OUTPUT_HANDLE);
    case Stream::kError: break;
    }
    return ::GetStdHandle(STD_ERROR_HANDLE);
}

StopHandler stopHandler = nullptr;
HANDLE stopEvent = nullptr;  // set by a control event, so Pause returns early

// Windows ends the process once the handler returns from a close, log-off or shutdown
// event, and after about five seconds in any case.
constexpr DWORD kEndingGraceMilliseconds = 4500;

bool endsTheProcess(DWORD event) {
    return event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
}

BOOL WINAPI onControl(DWORD event) {
    if (!stopHandler) return FALSE;
    stopHandler(event == CTRL_C_EVENT ? Stop::kInterrupt : Stop::kShutdown);
    if (stopEvent) ::SetEvent(stopEvent);
    // Held meanwhile, so the command can cancel through its engine and exit by itself (its
    // exit ends this thread too) rather than be ended with staged or partial files left.
    if (endsTheProcess(event)) ::Sleep(kEndingGraceMilliseconds);
    return TRUE;
}

}  // namespace

bool IsTerminal(Stream stream) {
    DWORD mode = 0;
    return ::GetConsoleMode(handleOf(stream), &mode) != 0;
}

int ErrorColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(handleOf(Stream::kError), &info)) return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

bool HideInput(bool hidden) {
    const HANDLE input = handleOf(Stream::kInput);
    DWORD mode = 0;
    if (!::GetConsoleMode(input, &mode)) return false;
    mode = hidden ? (mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) : (mode | ENABLE_ECHO_INPUT);
    return ::SetConsoleMode(input, mode) != 0;
}

void UseUtf8Output() { ::SetConsoleOutputCP(CP_UTF8); }

void OnStop(StopHandler handler) {
    stopHandler = handler;
    if (!stopEvent) stopEvent = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(onControl, TRUE);
}

void Pause(int milliseconds) {
    if (stopEvent)
        ::WaitForSingleObject(stopEvent, static_cast<DWORD>(milliseconds));
    else
        ::Sleep(static_cast<DWORD>(milliseconds));
}

}  // namespace Terminal
