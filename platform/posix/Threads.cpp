// Threads, events, critical sections and time.
//
// A worker is a std::thread that first waits for its suspend count to reach zero
// (CREATE_SUSPENDED starts it at one). Suspending a running worker cannot stop it
// anywhere, as Windows does: it is a request that the worker honours at its next
// SafePoint(), and SuspendThread returns once the worker waits there or has ended.
#include "platform/posix/Internal.h"
#include "platform/shared/WorkerPause.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Held by both the thread object and the worker, so it lives until the later of the two lets go.
// One condition variable announces the id, the resume and the end, so each waiter tests its own
// predicate and wake-ups here go to all.
struct ThreadState : WorkerPause {
    bool idKnown = false;
    // Stays STILL_ACTIVE until the start routine has returned. A worker may return that same
    // value, so waits test `finished` instead.
    DWORD exitCode = STILL_ACTIVE;
    DWORD id = 0;
};

struct ThreadObject : win32::KernelObject {
    std::shared_ptr<ThreadState> state;
    std::thread thread;
    ~ThreadObject() override {
        // Not joinable when std::thread could not be started in CreateThread; there is then
        // nothing to join or detach.
        if (!thread.joinable()) return;
        bool finished = false;
        {
            std::lock_guard lock(state->mutex);
            finished = state->finished;
        }
        // A finished worker is joined at once; a running one (or the worker closing
        // its own handle) goes on alone and frees its state when it ends.
        if (finished && thread.get_id() != std::this_thread::get_id())
            thread.join();
        else
            thread.detach();
    }
};

struct EventObject : win32::KernelObject {
    std::mutex mutex;
    std::condition_variable changed;
    bool manualReset = false;
    // A flag, not a count: two SetEvent calls before a wait release an auto-reset waiter once.
    bool signalled = false;
};

DWORD CurrentId() { return static_cast<DWORD>(syscall(SYS_gettid)); }

// Waits on `cv` until `ready` holds or the time is up.
template <class Ready>
bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, DWORD milliseconds, Ready ready) {
    // Taken apart because as a number INFINITE is 4294967295 ms, a wait that would run out after
    // about 49.7 days.
    if (milliseconds == INFINITE) {
        cv.wait(lock, ready);
        return true;
    }
    // Yields the predicate's last value, so 0 ms is a plain poll. The lock is held again on
    // return, letting the caller act on the state it has just tested.
    return cv.wait_for(lock, std::chrono::milliseconds(milliseconds), ready);
}

// The shared_ptr comes by value: a detached worker still needs its state after the handle's object
// is gone.
void RunWorker(std::shared_ptr<ThreadState> state, LPTHREAD_START_ROUTINE start, void* parameter) {
    {
        std::unique_lock lock(state->mutex);
        // The id is published before the suspend gate; otherwise CreateThread would wait forever
        // for a worker created suspended.
        state->id = CurrentId();
        state->idKnown = true;
        state->changed.notify_all();
        state->changed.wait(lock, [&] { return state->suspendCount == 0; });
        state->running = true;
    }
    state->Begin();
    // Runs without the mutex, so other threads can query or wait on this worker meanwhile.
    const DWORD code = start(parameter);
    state->End();
    std::lock_guard lock(state->mutex);
    // Set under the same lock as `finished`, so whoever sees the end also reads the final code.
    state->exitCode = code;
    state->finished = true;
    state->changed.notify_all();
}

}  // namespace

void Sleep(DWORD milliseconds) {
    if (milliseconds == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

DWORD GetTickCount() {
    // Wraps to zero every 2^32 ms. Unsigned differences survive this: from 4294967290 to 10 gives
    // 16.
    return static_cast<DWORD>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

DWORD GetCurrentThreadId() { return CurrentId(); }

HANDLE CreateThread(void*, std::size_t, LPTHREAD_START_ROUTINE start, void* parameter, DWORD flags, DWORD* threadId) {
    if (start == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto object = std::make_shared<ThreadObject>();
    object->state = std::make_shared<ThreadState>();
    // Must be set before the thread starts, or the worker could pass the gate at zero.
    object->state->suspendCount = (flags & CREATE_SUSPENDED) ? 1 : 0;
    try {
        object->thread = std::thread(RunWorker, object->state, start, parameter);
    } catch (const std::system_error&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::unique_lock lock(object->state->mutex);
    // The worker itself learns its kernel id, so creation waits until it has stored it.
    object->state->changed.wait(lock, [&] { return object->state->idKnown; });
    if (threadId != nullptr) *threadId = object->state->id;
    lock.unlock();
    return win32::Register(object);
}

DWORD ResumeThread(HANDLE handle) {
    const auto object = win32::Lookup<ThreadObject>(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return static_cast<DWORD>(-1);
    }
    return object->state->Resume();
}

DWORD SuspendThread(HANDLE handle) {
    const auto object = win32::Lookup<ThreadObject>(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return static_cast<DWORD>(-1);
    }
    return object->state->Suspend();
}

void SetSuspendWaitPump(ThreadWaitPump pump) { WorkerPause::SetWaitPump(pump); }

void SafePoint() { WorkerPause::SafePoint(); }

BOOL GetExitCodeThread(HANDLE handle, DWORD* exitCode) {
    const auto object = win32::Lookup<ThreadObject>(handle);
    // The handle is judged first: when both arguments are bad, the error is ERROR_INVALID_HANDLE.
    if (!object || exitCode == nullptr) return win32::Fail(!object ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    std::lock_guard lock(object->state->mutex);
    *exitCode = object->state->exitCode;
    return TRUE;
}

// The name is ignored, so two calls with the same name make two separate events.
HANDLE CreateEventA(void*, BOOL manualReset, BOOL initialState, LPCSTR) {
    auto event = std::make_shared<EventObject>();
    event->manualReset = manualReset != FALSE;
    event->signalled = initialState != FALSE;
    // Callers may check for ERROR_ALREADY_EXISTS after success; a stale error must not look like
    // that.
    SetLastError(ERROR_SUCCESS);
    return win32::Register(event);
}

BOOL SetEvent(HANDLE handle) {
    const auto event = win32::Lookup<EventObject>(handle);
    if (!event) return win32::Fail(ERROR_INVALID_HANDLE);
    std::lock_guard lock(event->mutex);
    event->signalled = true;
    // With nobody waiting, the flag stays set and the next wait passes at once.
    if (event->manualReset)
        event->changed.notify_all();
    else
        event->changed.notify_one();
    return TRUE;
}

BOOL ResetEvent(HANDLE handle) {
    const auto event = win32::Lookup<EventObject>(handle);
    if (!event) return win32::Fail(ERROR_INVALID_HANDLE);
    std::lock_guard lock(event->mutex);
    // Nobody is notified, since clearing the flag cannot make a waiter ready.
    event->signalled = false;
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    // This reference keeps the object alive through the wait, even if another thread closes the
    // handle.
    const auto object = win32::LookupObject(handle);
    if (const auto event = std::dynamic_pointer_cast<EventObject>(object)) {
        std::unique_lock lock(event->mutex);
        if (!WaitFor(lock, event->changed, milliseconds, [&] { return event->signalled; })) return WAIT_TIMEOUT;
        if (!event->manualReset) event->signalled = false;  // an auto-reset event releases one waiter
        return WAIT_OBJECT_0;
    }
    if (const auto thread = std::dynamic_pointer_cast<ThreadObject>(object)) {
        ThreadState& state = *thread->state;
        std::unique_lock lock(state.mutex);
        // `finished` is never cleared here, so any number of waits on an ended thread succeed, and
        // none of them joins it.
        return WaitFor(lock, state.changed, milliseconds, [&] { return state.finished; }) ? WAIT_OBJECT_0
                                                                                          : WAIT_TIMEOUT;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
}

// Recursive because the owning thread may enter a Windows critical section again; a plain mutex
// would deadlock there.
void InitializeCriticalSection(CRITICAL_SECTION* section) { section->impl = new std::recursive_mutex; }

void DeleteCriticalSection(CRITICAL_SECTION* section) {
    delete static_cast<std::recursive_mutex*>(section->impl);
    // With the pointer null, a repeated delete does nothing, but entering needs a new
    // initialisation first.
    section->impl = nullptr;
}

void EnterCriticalSection(CRITICAL_SECTION* section) { static_cast<std::recursive_mutex*>(section->impl)->lock(); }

// Only the owning thread may leave, once per entry: after two entries, the first leave still keeps
// others out.
void LeaveCriticalSection(CRITICAL_SECTION* section) { static_cast<std::recursive_mutex*>(section->impl)->unlock(); }
