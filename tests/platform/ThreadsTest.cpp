/*
 * Exercises threads, suspension, events and critical sections of the Win32 layer with real
 * threads. Suspension is cooperative: a worker is held when it reaches SafePoint, and
 * SuspendThread waits for that or for the worker's end. Tests and workers share a Worker through
 * atomics, the test setting stop and watching started and steps. These objects live on the test's
 * stack, so a test has to know that its worker is done with them before it returns.
 */
#include "platform/Win32.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Shared by a test and its thread. The atomics may change while both run; safePoints is a plain
// bool and has to be set before the thread starts.
struct Worker {
    std::atomic<bool> started{false};
    std::atomic<bool> stop{false};
    std::atomic<long> steps{0};
    bool safePoints = true;
};

// Runs until stop is set, then returns 7, a value the tests can recognise as the exit code. With
// safePoints on, each turn offers one place where a suspension can take hold.
DWORD Loop(void* parameter) {
    auto* w = static_cast<Worker*>(parameter);
    w->started = true;
    while (!w->stop) {
        ++w->steps;
        if (w->safePoints) SafePoint();
        std::this_thread::yield();
    }
    return 7;
}

// Never reaches a safe point. The 100 ms give the test time to call SuspendThread while the worker
// is still running.
DWORD Brief(void* parameter) {
    static_cast<Worker*>(parameter)->started = true;
    Sleep(100);
    return 3;
}

// The counter does not move for a while.
bool Still(const Worker& w) {
    // A free worker would add many steps in 50 ms, so two equal readings mean that it is held.
    const long before = w.steps;
    Sleep(50);
    return w.steps == before;
}

TEST(ThreadsTest, CreatedSuspendedRunsOnlyOnceResumed) {
    Worker w;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, Loop, &w, CREATE_SUSPENDED, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    Sleep(50);
    EXPECT_FALSE(w.started);
    DWORD code = 0;
    // The query succeeds on a thread that has not ended, with STILL_ACTIVE in place of an exit
    // code.
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);

    // ResumeThread returns the suspend count from before the call: 1 for the thread created
    // suspended, then 0.
    EXPECT_EQ(ResumeThread(thread), 1u);
    EXPECT_EQ(ResumeThread(thread), 0u);  // not suspended any more
    while (!w.started) Sleep(1);
    w.stop = true;
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 7u);
    EXPECT_TRUE(CloseHandle(thread));
}

TEST(ThreadsTest, SuspendPausesAtTheNextSafePoint) {
    Worker w;
    HANDLE thread = CreateThread(nullptr, 0, Loop, &w, 0, nullptr);
    while (w.steps < 10) Sleep(1);
    EXPECT_EQ(SuspendThread(thread), 0u);  // returns with the worker held
    EXPECT_TRUE(Still(w));
    EXPECT_EQ(SuspendThread(thread), 1u);  // counts, as on Windows
    // Two suspensions need two resumes. This one takes the count from 2 to 1, so the worker stays
    // held; the next takes it to 0 and the steps move again.
    EXPECT_EQ(ResumeThread(thread), 2u);
    EXPECT_TRUE(Still(w));
    EXPECT_EQ(ResumeThread(thread), 1u);
    const long before = w.steps;
    while (w.steps == before) Sleep(1);
    w.stop = true;
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    CloseHandle(thread);
}

TEST(ThreadsTest, SuspendReturnsWhenAWorkerWithoutSafePointsEnds) {
    Worker w;
    HANDLE thread = CreateThread(nullptr, 0, Brief, &w, 0, nullptr);
    while (!w.started) Sleep(1);
    SuspendThread(thread);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    // No wait comes before this: when SuspendThread returns for a worker it could not hold, the
    // exit code must already be there.
    EXPECT_EQ(code, 3u);
    CloseHandle(thread);
}

// At namespace scope because the pump and the thread body below are lambdas without captures, and
// so can reach it as plain functions.
std::atomic<bool> delivered{false};

TEST(ThreadsTest, SuspendRunsThePumpSoAWorkerWaitingOnTheCallerCanPause) {
    // The worker waits for the suspending thread (as a sent message would) before its
    // safe point; only the pump, run by SuspendThread while it waits, releases it.
    delivered = false;
    // Has to be set before SuspendThread is called. Without the pump the worker would wait for
    // delivered, the caller for the worker, and neither would go on.
    SetSuspendWaitPump([] { delivered = true; });
    Worker w;
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](void* p) -> DWORD {
            auto* worker = static_cast<Worker*>(p);
            worker->started = true;
            while (!delivered) Sleep(1);
            SafePoint();
            ++worker->steps;
            return 0;
        },
        &w, 0, nullptr);
    while (!w.started) Sleep(1);
    SuspendThread(thread);
    EXPECT_TRUE(delivered);
    EXPECT_EQ(w.steps, 0);  // held at the safe point
    ResumeThread(thread);
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(w.steps, 1);
    // The pump outlives the test unless it is taken away, and would then run during later
    // suspensions.
    SetSuspendWaitPump(nullptr);
    CloseHandle(thread);
}

TEST(ThreadsTest, ClosingTheHandleOfARunningWorkerLetsItFinish) {
    Worker w;
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // Lives on this test's stack. The worker uses it for the last time when it signals done, so
    // the wait on done below must come before the test returns.
    struct Job {
        Worker* w;
        HANDLE done;
    } job{&w, done};
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](void* p) -> DWORD {
            auto* j = static_cast<Job*>(p);
            while (!j->w->stop) Sleep(1);
            SetEvent(j->done);
            return 0;
        },
        &job, 0, nullptr);
    EXPECT_TRUE(CloseHandle(thread));
    // With the thread's handle closed its end can no longer be waited for, which is why the worker
    // reports through an event of its own.
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_FAILED);  // the handle is gone
    w.stop = true;
    EXPECT_EQ(WaitForSingleObject(done, 5000), WAIT_OBJECT_0);
    CloseHandle(done);
}

TEST(ThreadsTest, ManualAndAutoResetEvents) {
    // The second argument chooses manual reset and the third the initial state: this event starts
    // unset and stays set once signalled, the next starts set and is reset by the wait it
    // releases.
    HANDLE manual = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE automatic = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(manual, 10), WAIT_TIMEOUT);
    SetEvent(manual);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);  // stays set
    ResetEvent(manual);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);

    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);  // the wait reset it

    std::thread setter([&] {
        Sleep(30);
        SetEvent(automatic);
    });
    // The result does not depend on which thread comes first: a signal sent before the wait begins
    // stays until a wait takes it.
    EXPECT_EQ(WaitForSingleObject(automatic, 5000), WAIT_OBJECT_0);
    setter.join();
    CloseHandle(manual);
    CloseHandle(automatic);
}

TEST(ThreadsTest, CriticalSectionExcludesAndNests) {
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    // A plain long on purpose: only the section protects it, so threads that got in together could
    // lose increments and end below 4 x 10000.
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                EnterCriticalSection(&section);
                EnterCriticalSection(&section);  // the owner may enter again
                ++counter;
                // Each entry needs its own leave. After this one the thread still owns the
                // section, and the next one frees it for the others.
                LeaveCriticalSection(&section);
                LeaveCriticalSection(&section);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 40000);
    DeleteCriticalSection(&section);
}

TEST(ThreadsTest, TimeMoves) {
    const DWORD start = GetTickCount();
    // Windows' tick counter moves in steps of its timer (about 16 ms): a sleep of twice
    // the asserted time always reads as at least that.
    Sleep(40);
    // The unsigned difference stays right when the counter wraps: from 0xFFFFFFF0 to 0x20 it gives
    // 48.
    EXPECT_GE(GetTickCount() - start, 20u);
    DWORD other = 0;
    std::thread([&] { other = GetCurrentThreadId(); }).join();
    EXPECT_NE(other, GetCurrentThreadId());
}

}  // namespace
