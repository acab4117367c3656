#include "Interrupt.h"

#include "platform/Terminal.h"

#include <csignal>

namespace Interrupt {

namespace {

volatile std::sig_atomic_t interrupted = 0;
volatile std::sig_atomic_t shutdown = 0;

void onStop(Terminal::Stop stop) {
    if (stop == Terminal::Stop::kInterrupt)
        interrupted = 1;
    else
        shutdown = 1;
}

}  // namespace

// A terminal closing or a session ending must cancel through the engine like Ctrl-C:
// dying mid-way would leave staged or partial files behind.
void Install() { Terminal::OnStop(onStop); }

bool Take() { return TakeKind() != kNone; }

Kind TakeKind() {
    const Kind kind = shutdown ? kShutdown : interrupted ? kInterrupt : kNone;
    shutdown = 0;
    interrupted = 0;
    return kind;
}

void Wait(int milliseconds) { Terminal::Pause(milliseconds); }

}  // namespace Interrupt
