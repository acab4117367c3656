// The terminal and the stopping signals on POSIX.
#include "platform/Terminal.h"

#include <csignal>
#include <ctime>
#include <initializer_list>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace Terminal {

namespace {

int descriptorOf(Stream stream) {
    switch (stream) {
    case Stream::kInput: return STDIN_FILENO;
    case Stream::kOutput: return STDOUT_FILENO;
    case Stream::kError: break;
    }
    return STDERR_FILENO;
}

StopHandler stopHandler = nullptr;

void onSignal(int signal) {
    if (stopHandler) stopHandler(signal == SIGINT ? Stop::kInterrupt : Stop::kShutdown);
}

}  // namespace

bool IsTerminal(Stream stream) { return isatty(descriptorOf(stream)) == 1; }

int ErrorColumns() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0) return size.ws_col;
    return 0;
}

bool HideInput(bool hidden) {
    static termios saved{};  // the mode before hiding, put back as it was
    if (!hidden) return tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved) == 0;
    if (tcgetattr(STDIN_FILENO, &saved) != 0) return false;
    termios quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    quiet.c_lflag |= ECHONL;
    return tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
}

void UseUtf8Output() {}

void OnStop(StopHandler handler) {
    stopHandler = handler;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a pending prompt or sleep returns
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

void Pause(int milliseconds) {
    timespec delay{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    nanosleep(&delay, nullptr);  // a signal ends the sleep early
}

}  // namespace Terminal
