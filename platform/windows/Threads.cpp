// Threads, events, critical sections and handles on the real objects. A worker's pause is
// the layer's own: SuspendThread asks, and the worker waits at its next SafePoint(), so it
// is never stopped holding a lock (Windows' own SuspendThread stops a thread anywhere).
#include "platform/windows/Layer.h"
#include "platform/shared/WorkerPause.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

namespace win32api {

namespace {

// Adds to the shared pause state what RunWorker needs to make the call and what GetExitCodeThread
// reads back. The mutex, the condition variable, the suspend count and the finished flag come from
// WorkerPause.
struct ThreadState : WorkerPause {
    DWORD exitCode = STILL_ACTIVE;
    LPTHREAD_START_ROUTINE start = nullptr;
    void* parameter = nullptr;
};

// The state of each worker by its handle, until the handle is closed.
std::mutex workersMutex;
// The caller must hold workersMutex for as long as it uses the returned map or an iterator into
// it.
std::map<HANDLE, std::shared_ptr<ThreadState>>& Workers() {
    static std::map<HANDLE, std::shared_ptr<ThreadState>> workers;
    return workers;
}

// Returns its own shared_ptr, so the state stays alive after the lock is released even if
// CloseHandle erases the entry meanwhile. Null means the handle is not a registered worker, for
// example an event or a worker handle already closed.
std::shared_ptr<ThreadState> WorkerOf(HANDLE handle) {
    std::lock_guard lock(workersMutex);
    const auto it = Workers().find(handle);
    return it == Workers().end() ? nullptr : it->second;
}

// Carries a shared_ptr through the single void* that a thread receives. It is allocated in
// CreateThread and freed by RunWorker, or by CreateThread when no thread was started.
struct StartBlock {
    std::shared_ptr<ThreadState> state;
};

::DWORD WINAPI RunWorker(void* parameter) {
    // Takes over the block, so it is freed however this function returns.
    std::unique_ptr<StartBlock> block(static_cast<StartBlock*>(parameter));
    const std::shared_ptr<ThreadState> state = block->state;
    {
        std::unique_lock lock(state->mutex);
        // A worker created suspended waits here with a count of 1. The predicate is tested before
        // sleeping, so a resume that came earlier is not lost.
        state->changed.wait(lock, [&] { return state->suspendCount == 0; });
        state->running = true;
    }
    state->Begin();
    const DWORD code = state->start(state->parameter);
    state->End();
    std::lock_guard lock(state->mutex);
    // The code is stored before the flag and under the same mutex, so a reader that sees finished
    // also sees the final code.
    state->exitCode = code;
    state->finished = true;
    state->changed.notify_all();
    return code;
}

}  // namespace

BOOL CloseHandle(HANDLE handle) {
    {
        std::lock_guard lock(workersMutex);
        // Erased before the real close, because Windows may give the same handle value to a new
        // thread as soon as it is free. A running worker keeps its state through its own
        // shared_ptr.
        Workers().erase(handle);
    }
    ForgetPosixFileDescriptor(handle);
    return ::CloseHandle(handle);
}

void Sleep(DWORD milliseconds) { ::Sleep(milliseconds); }
DWORD GetTickCount() { return ::GetTickCount(); }
DWORD GetCurrentThreadId() { return ::GetCurrentThreadId(); }

HANDLE CreateEventA(void*, BOOL manualReset, BOOL initialState, LPCSTR name) {
    const std::wstring wide = WideFrom1252(name);
    // A null name must stay null to make an unnamed event, hence the test instead of passing the
    // converted text.
    return ::CreateEventW(nullptr, manualReset, initialState, name == nullptr ? nullptr : wide.c_str());
}

BOOL SetEvent(HANDLE event) { return ::SetEvent(event); }
BOOL ResetEvent(HANDLE event) { return ::ResetEvent(event); }
// On a worker's handle this waits for the thread itself to end, which comes after RunWorker has
// set finished.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) { return ::WaitForSingleObject(handle, milliseconds); }

void InitializeCriticalSection(CRITICAL_SECTION* section) {
    // The real object lives on the heap at a fixed address and the layer's struct holds just the
    // pointer, so each initialization needs one DeleteCriticalSection.
    auto* system = new ::CRITICAL_SECTION;
    ::InitializeCriticalSection(system);
    section->impl = system;
}

void DeleteCriticalSection(CRITICAL_SECTION* section) {
    auto* system = static_cast<::CRITICAL_SECTION*>(section->impl);
    ::DeleteCriticalSection(system);
    delete system;
    section->impl = nullptr;
}

void EnterCriticalSection(CRITICAL_SECTION* section) {
    ::EnterCriticalSection(static_cast<::CRITICAL_SECTION*>(section->impl));
}

void LeaveCriticalSection(CRITICAL_SECTION* section) {
    ::LeaveCriticalSection(static_cast<::CRITICAL_SECTION*>(section->impl));
}

HANDLE CreateThread(void*, std::size_t stackSize, LPTHREAD_START_ROUTINE start, void* parameter, DWORD flags,
                    DWORD* threadId) {
    if (start == nullptr) {
        Fail(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto state = std::make_shared<ThreadState>();
    // The flag becomes a starting count and is not passed on: Windows starts the thread at once
    // and RunWorker does the waiting.
    state->suspendCount = (flags & CREATE_SUSPENDED) ? 1 : 0;
    state->start = start;
    state->parameter = parameter;
    auto* block = new StartBlock{state};
    ::DWORD id = 0;
    // Held until registered, so that the worker's handle is known before it runs.
    std::lock_guard lock(workersMutex);
    HANDLE thread = ::CreateThread(nullptr, stackSize, RunWorker, block, 0, &id);
    if (thread == nullptr) {
        // No thread will run to take the block over, so it is still owned here.
        delete block;
        return nullptr;
    }
    Workers()[thread] = state;
    if (threadId != nullptr) *threadId = id;
    return thread;
}

DWORD ResumeThread(HANDLE handle) {
    const auto state = WorkerOf(handle);
    if (!state) {
        Fail(ERROR_INVALID_HANDLE);
        return static_cast<DWORD>(-1);
    }
    return state->Resume();
}

DWORD SuspendThread(HANDLE handle) {
    const auto state = WorkerOf(handle);
    if (!state) {
        Fail(ERROR_INVALID_HANDLE);
        return static_cast<DWORD>(-1);
    }
    return state->Suspend();
}

void SetSuspendWaitPump(ThreadWaitPump pump) { WorkerPause::SetWaitPump(pump); }

void SafePoint() { WorkerPause::SafePoint(); }

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
    if (exitCode == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    // A worker whose start routine has returned has its code, though the thread may not have ended yet.
    if (const auto state = WorkerOf(thread)) {
        std::lock_guard lock(state->mutex);
        if (state->finished) {
            *exitCode = state->exitCode;
            return TRUE;
        }
    }
    // Reached by workers still running and by threads not in the map. Windows then answers, with
    // STILL_ACTIVE for a thread that has not ended.
    return ::GetExitCodeThread(thread, reinterpret_cast<::DWORD*>(exitCode));
}

}  // namespace win32api
