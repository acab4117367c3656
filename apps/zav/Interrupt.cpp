#include "Interrupt.h"

#include <csignal>
#include <ctime>

namespace Interrupt {

namespace {

volatile std::sig_atomic_t pending = 0;

void onSignal(int) { pending = 1; }

}  // namespace

void Install() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
}

bool Take() {
    if (!pending) return false;
    pending = 0;
    return true;
}

void Wait(int milliseconds) {
    timespec delay{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    nanosleep(&delay, nullptr);   // a signal ends the sleep early
}

}  // namespace Interrupt
