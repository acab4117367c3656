// ParallelEntries: runs one task per archive entry on a pool of worker threads.
//
// The calling thread hands the items out in the order given (a bounded number in
// flight), may prepare each one just before (Prepare: runs on the calling thread, in
// order, so that callbacks of the caller keep their thread), and meanwhile calls Poll
// every few milliseconds, where it reports progress and asks whether to stop. Items may
// go out in batches (Batching), each run in order by one worker; batches of one group
// (the files of one directory) never run at the same time. The first
// failure of a task, a failed Prepare or a Poll that answers false stops every worker:
// a task sees it through Stopped() between two pieces of its work, no new task starts,
// and Run returns once every task in flight has returned. A task, a preparation or a
// poll that throws fails with -1.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

class ParallelEntries {
public:
    struct Outcome {
        int result = 0;              // 0, the first failure's code, or the stop code
        std::size_t failedItem = 0;  // the item of that failure (when result is not 0)
        bool failed = false;
    };
    // A task or a preparation answers 0 or its failure code.
    using Task = std::function<int(std::size_t item, unsigned worker)>;
    using Prepare = std::function<int(std::size_t item)>;
    // Answers false to stop the run (with the code given to Run).
    using Poll = std::function<bool()>;

    // threads 0: one per processor; 1: the calling thread runs every task.
    explicit ParallelEntries(unsigned threads);

    unsigned Threads() const { return threads_; }
    bool Stopped() const { return stop_.load(std::memory_order_relaxed); }
    std::atomic<bool> const& StopFlag() const { return stop_; }

    // Called by a task whose progress is worth a report of its own (a large file that
    // moved on by a percent): the calling thread polls at once, and the task waits for
    // that poll, so that a stop asked there comes before the task's next piece.
    void Report();

    // Items are handed out in batches that one worker runs in order. Asked after prepare:
    // true when the item begins a new batch; group is set to the item's group. Two
    // batches of one group (other than 0) never run at the same time.
    using Batching = std::function<bool(std::size_t item, std::uint64_t& group)>;

    // Runs task on every item of order; prepare (may be empty) runs on the calling
    // thread before an item is handed out; then barrier(item) true makes the item wait
    // until every earlier item has finished. Without batching every item is a batch of
    // its own.
    Outcome Run(std::vector<std::size_t> const& order, Task const& task, Prepare const& prepare, Poll const& poll,
                int stopCode, std::function<bool(std::size_t)> const& barrier = {}, Batching const& batching = {});

private:
    void Work(unsigned worker, Task const& task);
    void WorkFree(unsigned worker, Task const& task);
    void Fail(int result, std::size_t item);

    unsigned threads_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::size_t> queue_;  // items prepared, in order
    struct Batch {
        std::size_t begin, end;  // a range of queue_
        std::uint64_t group;
        bool started;
    };
    std::size_t NextStartable();
    std::vector<Batch> batches_;             // batches handed out
    std::size_t nextBatch_ = 0;              // batches_ before it have all started
    std::size_t started_ = 0;                // batches started
    std::vector<std::uint64_t> busyGroups_;  // the groups of the batches running
    std::size_t running_ = 0;                // batches started and not finished (free mode: workers running)
    std::size_t idle_ = 0;                   // workers waiting for an item
    bool closed_ = false;                    // no more items will come
    bool alone_ = false;                     // no worker thread: the calling thread runs the tasks
    bool reportWanted_ = false;              // a task waits for a poll
    unsigned long long polls_ = 0;           // polls made, for the tasks that wait for one
    Poll const* poll_ = nullptr;             // the run's
    int stopCode_ = 0;
    std::atomic<bool> stop_{false};
    bool free_ = false;                     // the workers take the items themselves
    std::atomic<std::size_t> freeNext_{0};  // the next item they take
    Outcome outcome_;
};
