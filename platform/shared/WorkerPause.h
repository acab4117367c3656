// The layer's own pause of a worker thread, the same on both platforms: SuspendThread asks,
// the worker waits at its next SafePoint(), and the asker returns once it waits there or
// has ended (running the caller's wait pump meanwhile, so that a worker blocked on a
// message sent to the asker's thread still reaches its safe point).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

class WorkerPause {
public:
    std::mutex mutex;
    std::condition_variable changed;
    std::uint32_t suspendCount = 0;
    bool running = false;  // the start routine has begun
    bool paused = false;   // waiting in SafePoint
    bool finished = false;

    // The count before the call, as ResumeThread and SuspendThread answer.
    std::uint32_t Resume();
    std::uint32_t Suspend();
    // The worker's start routine runs between Begin and End on its own thread.
    void Begin();
    void End();

    // On any thread: waits while the current worker (if any) is asked to pause.
    static void SafePoint();
    static void SetWaitPump(void (*pump)());
};
