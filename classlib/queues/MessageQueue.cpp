/*
 * Carries messages to the thread that owns a window, through one queue per thread found by number
 * in a registry. Post appends a message and returns, while SendFromOtherThread leaves a shared
 * record with the receiver and waits on the sender's own queue until the record is marked done.
 * The reading calls serve sent messages first, then posted ones, then due timers. Each queue's
 * mutex is released before a window procedure or the waker runs, so these may call back into the
 * queue.
 */
#include "classlib/queues/MessageQueue.h"

#include "classlib/core/CWnd.h"
#include "classlib/queues/WindowTable.h"

#include <algorithm>
#include <atomic>
#include <map>

// Shared by sender and receiver, so it lasts until both have let go. Once it is queued, result and
// done are guarded by the sender's mutex, not by that of the queue it waits in.
struct MessageQueue::SentMessage {
    MSG message;
    LRESULT result = 0;
    bool done = false;
    std::shared_ptr<MessageQueue> sender;  // woken when the answer is ready
};

namespace {

std::mutex& registryMutex() {
    static std::mutex* mutex = new std::mutex;  // never destroyed: queues may outlive statics
    return *mutex;
}

// Weak pointers, so that the registry does not prolong a queue's life: only the owning thread and
// callers in the middle of a call do.
std::map<DWORD, std::weak_ptr<MessageQueue>>& registry() {
    static auto* queues = new std::map<DWORD, std::weak_ptr<MessageQueue>>;
    return *queues;
}

// Keeps the thread's queue alive for the thread's life and unregisters it at exit.
struct ThreadQueueHolder {
    std::shared_ptr<MessageQueue> queue;
    ~ThreadQueueHolder() {
        if (!queue) return;
        {
            std::lock_guard<std::mutex> lock(registryMutex());
            // Unregistered before it is closed: new senders no longer find the queue, and those
            // that already hold it are answered by Close.
            registry().erase(queue->ThreadNumber());
        }
        queue->Close();  // a sender still holding the queue must not wait for ever
    }
};

thread_local ThreadQueueHolder tlsQueue;

}  // namespace

DWORD MessageQueue::CurrentThreadNumber() {
    // Numbers start at 1, which leaves 0 free to mean no thread.
    static std::atomic<DWORD> next{1};
    thread_local const DWORD number = next.fetch_add(1);
    return number;
}

MessageQueue::MessageQueue(DWORD thread) : thread_(thread) {}

MessageQueue::~MessageQueue() { completeAllSent(); }

std::shared_ptr<MessageQueue> MessageQueue::Current() {
    if (!tlsQueue.queue) {
        const DWORD number = CurrentThreadNumber();
        tlsQueue.queue = std::shared_ptr<MessageQueue>(new MessageQueue(number));
        std::lock_guard<std::mutex> lock(registryMutex());
        registry()[number] = tlsQueue.queue;
    }
    return tlsQueue.queue;
}

std::shared_ptr<MessageQueue> MessageQueue::ForThread(DWORD threadNumber) {
    std::lock_guard<std::mutex> lock(registryMutex());
    auto it = registry().find(threadNumber);
    return it == registry().end() ? nullptr : it->second.lock();
}

void MessageQueue::SetWaker(std::function<void()> waker) {
    std::lock_guard<std::mutex> lock(mutex_);
    waker_ = std::move(waker);
}

void MessageQueue::wake() {
    std::function<void()> waker;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        arrived_.notify_all();
        // Copied under the lock but called after it, because the waker may use this queue and the
        // mutex is not recursive.
        waker = waker_;
    }
    if (waker) waker();
}

void MessageQueue::Post(const MSG& message) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        posted_.push_back(message);
    }
    // Outside the block above, since wake takes the same mutex.
    wake();
}

LRESULT MessageQueue::SendFromOtherThread(const MSG& message) {
    auto record = std::make_shared<SentMessage>();
    record->message = message;
    record->sender = Current();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Tested under the same lock that guards the push: a record is either refused here or seen
        // by completeAllSent, so no sender is left waiting on a closed queue.
        if (closed_) return 0;
        sent_.push_back(record);
    }
    wake();
    // Wait on our own queue, so that a message sent to this thread meanwhile is served
    // (two threads sending to each other would otherwise block for ever).
    MessageQueue& own = *record->sender;
    std::unique_lock<std::mutex> lock(own.mutex_);
    while (!record->done) {
        if (!own.sent_.empty()) {
            own.serveSentLocked(lock);
            // The lock was released while the handlers ran, so the answer may have come meanwhile.
            // Checking done again before waiting avoids sleeping through a notification that has
            // already passed.
            continue;
        }
        own.arrived_.wait(lock);
    }
    return record->result;
}

void MessageQueue::serveSentLocked(std::unique_lock<std::mutex>& lock) {
    while (!sent_.empty()) {
        std::shared_ptr<SentMessage> record = sent_.front();
        // Removed before it is dispatched, so a handler that serves the queue again does not run
        // the same message twice.
        sent_.pop_front();
        lock.unlock();
        const LRESULT result = DispatchMessageToWindow(record->message);
        {
            // This queue's lock is not held here, so two threads answering each other cannot block
            // on each other's mutexes.
            std::lock_guard<std::mutex> senderLock(record->sender->mutex_);
            record->result = result;
            record->done = true;
            record->sender->arrived_.notify_all();
        }
        lock.lock();
    }
}

int MessageQueue::ServeSent() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Counted beforehand: if 2 are waiting and a third arrives during the first handler, all 3 are
    // served but 2 is returned.
    const int count = static_cast<int>(sent_.size());
    serveSentLocked(lock);
    return count;
}

void MessageQueue::completeAllSent() {
    std::deque<std::shared_ptr<SentMessage>> pending;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        // Taken out in one step, so that each sender's mutex is locked without holding this one.
        // The records keep their initial result, 0.
        pending.swap(sent_);
    }
    for (auto& record : pending) {
        std::lock_guard<std::mutex> senderLock(record->sender->mutex_);
        record->done = true;
        record->sender->arrived_.notify_all();
    }
}

bool MessageQueue::takeDueTimer(MSG* message, bool remove) {
    const Clock::time_point now = Clock::now();
    // The first due timer in the order they were set wins, not the one that has waited longest.
    for (Timer& timer : timers_) {
        if (timer.due > now) continue;
        *message = MSG{timer.window, WM_TIMER, timer.id, 0, 0};
        // Counts from now, so missed periods are not made up: a period of 100 due at 1000 but
        // taken at 1350 gives one message and falls due next at 1450. Without remove the timer
        // stays due and is found again.
        if (remove) timer.due = now + std::chrono::milliseconds(timer.period);
        return true;
    }
    return false;
}

bool MessageQueue::Peek(MSG* message, bool remove) {
    std::unique_lock<std::mutex> lock(mutex_);
    serveSentLocked(lock);
    if (!posted_.empty()) {
        *message = posted_.front();
        if (remove) posted_.pop_front();
        return true;
    }
    // Timers are looked at only when no posted message is left.
    return takeDueTimer(message, remove);
}

bool MessageQueue::Get(MSG* message) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        serveSentLocked(lock);
        if (!posted_.empty()) {
            *message = posted_.front();
            posted_.pop_front();
            // WM_QUIT is still copied out and removed, so the caller can read the exit code from
            // wParam after the false return.
            return message->message != WM_QUIT;
        }
        if (takeDueTimer(message, true)) return true;
        // Sleeps no longer than the earliest timer allows, and without a limit when there is none;
        // an arrival ends either wait and the loop starts over.
        Clock::time_point due = Clock::time_point::max();
        for (const Timer& timer : timers_) due = std::min(due, timer.due);
        if (due == Clock::time_point::max())
            arrived_.wait(lock);
        else
            arrived_.wait_until(lock, due);
    }
}

int MessageQueue::ProcessPending() {
    int count = ServeSent();
    std::deque<MSG> batch;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only the messages present now are handled. What their handlers post waits for the next
        // call, so a handler that keeps posting to itself cannot hold the caller here.
        batch.swap(posted_);
    }
    for (const MSG& message : batch) {
        DispatchMessageToWindow(message);
        ++count;
    }
    // Timers come last and once each, as on the system whose timers are low priority.
    std::vector<MSG> due;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        MSG timer;
        const Clock::time_point now = Clock::now();
        for (Timer& t : timers_) {
            if (t.due > now) continue;
            timer = MSG{t.window, WM_TIMER, t.id, 0, 0};
            // Rearmed when collected, before its handler runs, so a handler that kills or resets
            // the timer has the last word.
            t.due = now + std::chrono::milliseconds(t.period);
            due.push_back(timer);
        }
    }
    for (const MSG& message : due) {
        // A timer killed by an earlier handler of this round is not delivered.
        bool alive = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Matched by window and id, so a timer killed and set again under the same pair still
            // counts as alive.
            for (const Timer& t : timers_) alive = alive || (t.window == message.hwnd && t.id == message.wParam);
        }
        if (!alive) continue;
        DispatchMessageToWindow(message);
        ++count;
    }
    // Picks up the messages other threads sent while the handlers above ran.
    return count + ServeSent();
}

void MessageQueue::SetTimer(HWND window, UINT_PTR id, UINT milliseconds) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const Clock::time_point due = Clock::now() + std::chrono::milliseconds(milliseconds);
        auto it = std::find_if(timers_.begin(), timers_.end(),
                               [&](const Timer& t) { return t.window == window && t.id == id; });
        if (it != timers_.end()) {
            // Setting a timer that exists changes its period and starts it afresh; a window never
            // has two timers with the same id.
            it->period = milliseconds;
            it->due = due;
        } else {
            timers_.push_back(Timer{window, id, milliseconds, due});
        }
    }
    // A wait in progress was computed from the old timers, so it has to be worked out again.
    wake();
}

bool MessageQueue::KillTimer(HWND window, UINT_PTR id) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it =
        std::find_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.window == window && t.id == id; });
    if (it == timers_.end()) return false;
    timers_.erase(it);
    return true;
}

void MessageQueue::KillTimers(HWND window) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase_if(timers_, [&](const Timer& t) { return t.window == window; });
}

bool MessageQueue::HasTimers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !timers_.empty();
}

MessageQueue::Clock::time_point MessageQueue::NextTimerDue() const {
    std::lock_guard<std::mutex> lock(mutex_);
    Clock::time_point due = Clock::time_point::max();
    for (const Timer& timer : timers_) due = std::min(due, timer.due);
    return due;
}

LRESULT DispatchMessageToWindow(const MSG& message) {
    WindowTable::Entry entry;
    // The window is looked up at delivery, not when the message was queued: a message whose window
    // has gone meanwhile is dropped with 0.
    if (!WindowTable::Find(message.hwnd, entry) || !entry.target) return 0;
    return entry.target->WindowProc(message.message, message.wParam, message.lParam);
}
