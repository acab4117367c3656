// The user-interface thread: the thread that runs Qt. Its message queue is served by
// Qt's event loop (sent and posted messages and timers of the library's windows), so
// modal loops, property sheets and QDialog::exec all keep the library's windows alive.
#pragma once

#include "classlib/core/WinUser.h"

#include <functional>

class QWidget;

class UiThread {
public:
    // Creates the Qt application when there is none (offscreen when no display is set)
    // and hooks the calling thread's queue into Qt's event loop. Idempotent; does
    // nothing on a thread other than the Qt application's.
    static void Init();
    static bool IsUiThread();
    // Runs Qt's events and the queue's messages for at most ms milliseconds, or until
    // done answers true. Answers done's last value (true without a predicate).
    static bool ProcessEvents(int ms, const std::function<bool()>& done = nullptr);
    // Runs a function on the user-interface thread and waits for it.
    static void RunOnUiThread(const std::function<void()>& function);

    // The widget that stands behind a window handle (null for message-only windows).
    static void SetWidget(HWND window, QWidget* widget);
    static QWidget* Widget(HWND window);
};
