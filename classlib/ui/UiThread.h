// The user-interface thread: the thread whose message loop runs the windows. Each window
// back end serves its queue from its own loop (Qt's event loop, or the system's), so
// modal loops and property sheets keep the library's windows alive.
#pragma once

#include "classlib/core/WinUser.h"

#include <functional>

class UiThread {
public:
    // Makes the calling thread the user-interface thread when there is none yet (with Qt:
    // creates the application, offscreen when no display is set, and hooks the thread's
    // queue into its event loop). Idempotent; does nothing on another thread.
    static void Init();
    static bool IsUiThread();
    // Runs the window system's events and the queue's messages for at most ms milliseconds, or until
    // done answers true. Answers done's last value (true without a predicate).
    static bool ProcessEvents(int ms, const std::function<bool()>& done = nullptr);
    // Runs a function on the user-interface thread and waits for it.
    static void RunOnUiThread(const std::function<void()>& function);
};
