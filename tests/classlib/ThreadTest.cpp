// Worker threads of the class library: created suspended, they run only once resumed,
// and delete themselves when their procedure returns.
#include "classlib/core/CCriticalSection.h"
#include "classlib/core/CWinThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

struct Work {
    std::atomic<int> runs{0};
    std::atomic<bool> finished{false};
};

UINT run(LPVOID parameter) {
    auto* work = static_cast<Work*>(parameter);
    ++work->runs;
    work->finished = true;
    return 7;
}

bool waitFor(const std::atomic<bool>& flag) {
    for (int i = 0; i < 2000 && !flag; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return flag;
}

TEST(WorkerThread, CreatedSuspendedRunsOnlyOnceResumed) {
    Work work;
    CWinThread* thread = AfxBeginThread(&run, &work, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(thread, nullptr);
    thread->m_bAutoDelete = FALSE;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(work.runs.load(), 0);
    thread->ResumeThread();
    ASSERT_TRUE(waitFor(work.finished));
    EXPECT_EQ(WaitForSingleObject(*thread, 2000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(*thread, &code));
    EXPECT_EQ(code, 7u);
    delete thread;
}

TEST(WorkerThread, AutoDeletedThreadRunsAtOnceWithoutSuspension) {
    Work work;
    ASSERT_NE(AfxBeginThread(&run, &work), nullptr);
    ASSERT_TRUE(waitFor(work.finished));
    EXPECT_EQ(work.runs.load(), 1);
}

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads) {
    CCriticalSection section;
    section.Lock();
    section.Lock();   // the owner may enter again
    std::atomic<bool> entered{false};
    std::thread other([&] {
        CSingleLock lock(&section, TRUE);
        entered = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered.load());
    section.Unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(entered.load()) << "still held once";
    section.Unlock();
    other.join();
    EXPECT_TRUE(entered.load());
}

}  // namespace
