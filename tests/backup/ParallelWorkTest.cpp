#include "backup/ParallelWork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Every item runs exactly once, whatever the count against the threads' runs of items.
TEST(BackupParallelWork, EveryItemRunsOnce) {
    for (std::size_t const count :
         {std::size_t{0}, std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{65}, std::size_t{10007}}) {
        std::vector<std::atomic<int>> runs(count);
        bool const all = RunInParallel(
            count, [&runs](std::size_t item) { runs[item].fetch_add(1); }, [] { return true; });
        EXPECT_TRUE(all) << count;
        for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(runs[i].load(), 1) << count << " item " << i;
    }
}

// A stop asked while the work lasts ends it early: the items not begun never run, and the
// answer says not all ran.
TEST(BackupParallelWork, AStopEndsTheWorkEarly) {
    constexpr std::size_t kCount = 4000;
    std::atomic<std::size_t> ran{0};
    int polls = 0;
    bool const all = RunInParallel(
        kCount,
        [&ran](std::size_t) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ran.fetch_add(1);
        },
        [&polls] { return ++polls < 2; }, 2);
    EXPECT_FALSE(all);
    EXPECT_GE(polls, 2);
    EXPECT_LT(ran.load(), kCount);
}

}  // namespace
