// Interrupt: Ctrl-C (SIGINT), SIGTERM or SIGHUP while a backup or restore runs. The signal handler only
// sets a flag; the main thread, which polls the engine, takes the request and asks
// the engine to cancel, so nothing unsafe runs inside the handler.
#pragma once

namespace Interrupt {

// Installs the handler (without SA_RESTART, so a pending prompt returns).
void Install();
// True once per cancelling signal received since the last call.
bool Take();
// What Take takes, said: kNone, kInterrupt (Ctrl-C) or kShutdown (SIGTERM, SIGHUP: the
// system or the session going down), which wins when both came.
enum Kind { kNone, kInterrupt, kShutdown };
Kind TakeKind();
// Sleeps up to milliseconds, returning early when a signal arrives.
void Wait(int milliseconds);

}  // namespace Interrupt
