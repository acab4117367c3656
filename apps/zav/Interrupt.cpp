#include "Interrupt.h"

#include <csignal>
#include <ctime>
#include <initializer_list>

namespace Interrupt {

namespace {

volatile std::sig_atomic_t interrupted = 0;
volatile std::sig_atomic_t shutdown = 0;

void onSignal(int signal) {
    if (signal == SIGINT)
        interrupted = 1;
    else
        shutdown = 1;
}

}  // namespace

void Install() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    // A terminal closing (SIGHUP) or a session ending (SIGTERM) must cancel through the
    // engine like Ctrl-C: dying mid-way would leave staged or partial files behind.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

bool Take() { return TakeKind() != kNone; }

Kind TakeKind() {
    const Kind kind = shutdown ? kShutdown : interrupted ? kInterrupt : kNone;
    shutdown = 0;
    interrupted = 0;
    return kind;
}

void Wait(int milliseconds) {
    timespec delay{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    nanosleep(&delay, nullptr);  // a signal ends the sleep early
}

}  // namespace Interrupt
