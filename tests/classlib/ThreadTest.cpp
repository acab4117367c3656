// Worker threads of the class library: created suspended, they run only once resumed,
// and delete themselves when their procedure returns.
#include "classlib/core/CCriticalSection.h"
#include "classlib/core/CWinThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Starts worker threads through AfxBeginThread and checks when they run, pause and end, then that
// a critical section can be entered again by its owner but not by others. Test and worker share a
// small structure of atomics on the test's stack, so it must outlive the worker's last access. A
// test that goes on using the thread object switches off its self-deletion before resuming it,
// waits for the thread to end and deletes it itself.
struct Work {
    std::atomic<int> runs{0};
    std::atomic<bool> finished{false};
};

UINT run(LPVOID parameter) {
    auto* work = static_cast<Work*>(parameter);
    ++work->runs;
    // Set last, so a waiter that sees it also sees the run counted, and the worker touches the
    // structure no more.
    work->finished = true;
    return 7;
}

// Polls at most 2000 times with a millisecond's sleep between, so a worker that never runs makes
// the test fail after some seconds and not hang.
bool waitFor(const std::atomic<bool>& flag) {
    for (int i = 0; i < 2000 && !flag; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return flag;
}

TEST(WorkerThread, CreatedSuspendedRunsOnlyOnceResumed) {
    Work work;
    CWinThread* thread = AfxBeginThread(&run, &work, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(thread, nullptr);
    // Must precede ResumeThread: once running, the procedure may return and the object delete
    // itself, while the waits and the exit code below still need it.
    thread->m_bAutoDelete = FALSE;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(work.runs.load(), 0);
    thread->ResumeThread();
    ASSERT_TRUE(waitFor(work.finished));
    // The flag is set before the procedure returns, so the thread may still be running here; its
    // exit code is final only after this wait.
    EXPECT_EQ(WaitForSingleObject(*thread, 2000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(*thread, &code));
    EXPECT_EQ(code, 7u);
    delete thread;
}

TEST(WorkerThread, AutoDeletedThreadRunsAtOnceWithoutSuspension) {
    Work work;
    // The pointer is compared with null and then dropped, because the object may already have
    // deleted itself.
    ASSERT_NE(AfxBeginThread(&run, &work), nullptr);
    ASSERT_TRUE(waitFor(work.finished));
    EXPECT_EQ(work.runs.load(), 1);
}

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads) {
    CCriticalSection section;
    section.Lock();
    section.Lock();  // the owner may enter again
    std::atomic<bool> entered{false};
    std::thread other([&] {
        CSingleLock lock(&section, TRUE);
        entered = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered.load());
    // Two calls of Lock need two of Unlock: this one leaves the section held once, and only the
    // second lets the other thread in.
    section.Unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(entered.load()) << "still held once";
    section.Unlock();
    other.join();
    EXPECT_TRUE(entered.load());
}

}  // namespace

#include "classlib/core/CWnd.h"

namespace {

class Counter : public CWnd {
public:
    std::atomic<int> received{0};
    LRESULT DefWindowProc(UINT message, WPARAM, LPARAM) override {
        // Only the worker's message is counted; others that reach the window would upset the
        // totals awaited below.
        if (message == WM_APP) ++received;
        return 0;
    }
};

struct Sender {
    HWND window;
    std::atomic<bool> stop{false};
};

UINT sendInALoop(LPVOID parameter) {
    auto* sender = static_cast<Sender*>(parameter);
    while (!sender->stop) {
        ::SendMessage(sender->window, WM_APP);
        // A requested pause takes effect here, between two messages.
        SafePoint();
    }
    return 0;
}

// Suspending a worker that waits in SendMessage for this thread must not deadlock:
// the suspending thread serves the sent message, the worker reaches its safe point.
TEST(WorkerThread, SuspendingAWorkerBlockedOnASentMessageReturns) {
    Counter window;
    ASSERT_TRUE(window.CreateMessageWindow());
    Sender sender{window.m_hWnd};
    CWinThread* thread = AfxBeginThread(&sendInALoop, &sender, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(thread, nullptr);
    thread->m_bAutoDelete = FALSE;
    std::atomic<bool> finished{false};
    std::thread watchdog([&] {
        // Ten thousand sleeps of a millisecond give the test at least ten seconds before the
        // process is aborted.
        for (int i = 0; i < 10000 && !finished; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!finished) std::abort();  // a deadlock: fail loudly rather than hang
    });
    thread->ResumeThread();
    for (int round = 0; round < 20; ++round) {
        // Waits for five more messages a round, from 5 in the first to 100 in the twentieth, which
        // proves that the worker resumed. PeekMessage is called for its side effect: it serves
        // messages sent by other threads.
        MSG msg;
        while (window.received < (round + 1) * 5) PeekMessage(&msg, 0, 0, 0, PM_REMOVE);
        thread->SuspendThread();
        const int before = window.received;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_LE(window.received - before, 1) << "a paused worker sends nothing more";
        thread->ResumeThread();
    }
    sender.stop = true;
    // The worker may be inside SendMessage when stop is set and can see the flag only after an
    // answer, so this thread keeps serving messages until the worker has ended.
    MSG msg;
    while (WaitForSingleObject(*thread, 0) != WAIT_OBJECT_0) PeekMessage(&msg, 0, 0, 0, PM_REMOVE);
    finished = true;
    watchdog.join();
    delete thread;
}

}  // namespace
