// The message queue of one thread: posted messages, messages sent from other threads
// (served first, and answered to the waiting sender) and the thread's timers.
// A thread that runs an event loop of its own (the Qt user-interface thread) installs a
// waker, called whenever something arrives, and serves the queue from that loop.
#pragma once

#include "classlib/core/WinUser.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class MessageQueue {
public:
    using Clock = std::chrono::steady_clock;

    ~MessageQueue();
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    // The calling thread's queue, created at first use and gone with the thread.
    static std::shared_ptr<MessageQueue> Current();
    // The queue of a thread by its number; null when that thread has none (or ended).
    static std::shared_ptr<MessageQueue> ForThread(DWORD threadNumber);
    // The number of the calling thread in this library (stable for the thread's life).
    static DWORD CurrentThreadNumber();

    DWORD ThreadNumber() const { return thread_; }

    void Post(const MSG& message);
    // Delivers to a window of this queue's thread from another thread and waits for the
    // answer, serving messages sent to the caller meanwhile; 0 when this thread ends first.
    LRESULT SendFromOtherThread(const MSG& message);

    // Blocking wait for the next posted message or due timer (sent messages are served
    // meanwhile). False when WM_QUIT arrives.
    bool Get(MSG* message);
    // Non-blocking: the next posted message or due timer, removed when remove is true.
    bool Peek(MSG* message, bool remove);
    // Serves every pending sent message, then the posted messages and due timers present
    // now. Returns how many were dispatched. For loops that are not GetMessage loops.
    int ProcessPending();
    // Serves only the sent messages.
    int ServeSent();

    void SetTimer(HWND window, UINT_PTR id, UINT milliseconds);
    bool KillTimer(HWND window, UINT_PTR id);
    void KillTimers(HWND window);
    bool HasTimers() const;
    Clock::time_point NextTimerDue() const;  // Clock::time_point::max() without timers

    void SetWaker(std::function<void()> waker);
    // The thread is ending: pending and later sends answer 0 at once.
    void Close() { completeAllSent(); }

private:
    struct SentMessage;
    struct Timer {
        HWND window;
        UINT_PTR id;
        UINT period;
        Clock::time_point due;
    };

    explicit MessageQueue(DWORD thread);
    void wake();
    bool takeDueTimer(MSG* message, bool remove);  // lock held
    void serveSentLocked(std::unique_lock<std::mutex>& lock);
    void completeAllSent();

    const DWORD thread_;
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<MSG> posted_;
    std::deque<std::shared_ptr<SentMessage>> sent_;
    std::vector<Timer> timers_;
    std::function<void()> waker_;
    bool closed_ = false;
};

// Dispatches one message to its window's procedure (on the calling thread).
LRESULT DispatchMessageToWindow(const MSG& message);
