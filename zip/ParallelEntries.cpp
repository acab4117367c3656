#include "zip/ParallelEntries.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(20);

}  // namespace

ParallelEntries::ParallelEntries(unsigned threads)
    : threads_(threads != 0 ? threads : std::max(1u, std::thread::hardware_concurrency())) {}

void ParallelEntries::Fail(int result, std::size_t item) {
    // With mutex_ held. The first failure is the one reported.
    if (!outcome_.failed) {
        outcome_.failed = true;
        outcome_.result = result;
        outcome_.failedItem = item;
    }
    stop_ = true;
    changed_.notify_all();
}

void ParallelEntries::Report() {
    std::unique_lock lock(mutex_);
    if (stop_) return;
    if (alone_) {
        // The task runs on the calling thread: poll here.
        lock.unlock();
        bool go = false;
        try {
            go = !*poll_ || (*poll_)();
        } catch (...) {}
        lock.lock();
        if (!go) Fail(stopCode_, 0);
        return;
    }
    const unsigned long long seen = polls_;
    reportWanted_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return stop_ || polls_ != seen; });
}

void ParallelEntries::WorkFree(unsigned worker, Task const& task) {
    for (;;) {
        const std::size_t at = freeNext_.fetch_add(1, std::memory_order_relaxed);
        if (stop_.load(std::memory_order_relaxed) || at >= queue_.size()) break;
        int result;
        try {
            result = task(queue_[at], worker);
        } catch (...) {
            result = -1;
        }
        if (result != 0) {
            std::lock_guard lock(mutex_);
            Fail(result, queue_[at]);
        }
    }
    std::lock_guard lock(mutex_);
    --running_;
    changed_.notify_all();
}

// With mutex_ held: the first batch handed out and not started whose group is not
// running (SIZE_MAX when there is none).
std::size_t ParallelEntries::NextStartable() {
    while (nextBatch_ < batches_.size() && batches_[nextBatch_].started) ++nextBatch_;
    for (std::size_t b = nextBatch_; b < batches_.size(); ++b) {
        const Batch& batch = batches_[b];
        if (!batch.started &&
            (batch.group == 0 || std::find(busyGroups_.begin(), busyGroups_.end(), batch.group) == busyGroups_.end()))
            return b;
    }
    return SIZE_MAX;
}

void ParallelEntries::Work(unsigned worker, Task const& task) {
    if (free_) {
        WorkFree(worker, task);
        return;
    }
    std::vector<std::size_t> items;
    std::unique_lock lock(mutex_);
    for (;;) {
        std::size_t next = SIZE_MAX;
        ++idle_;
        changed_.wait(lock, [&] {
            next = NextStartable();
            return stop_ || next != SIZE_MAX || (closed_ && started_ == batches_.size());
        });
        --idle_;
        if (stop_ || next == SIZE_MAX) return;
        Batch& batch = batches_[next];
        batch.started = true;
        ++started_;
        const std::uint64_t group = batch.group;
        if (group != 0) busyGroups_.push_back(group);
        items.assign(queue_.begin() + static_cast<std::ptrdiff_t>(batch.begin),
                     queue_.begin() + static_cast<std::ptrdiff_t>(batch.end));
        ++running_;
        lock.unlock();
        int result = 0;
        std::size_t failed = 0;
        for (const std::size_t item : items) {
            if (stop_.load(std::memory_order_relaxed)) break;
            try {
                result = task(item, worker);
            } catch (...) {
                result = -1;
            }
            if (result != 0) {
                failed = item;
                break;
            }
        }
        lock.lock();
        --running_;
        if (group != 0) busyGroups_.erase(std::find(busyGroups_.begin(), busyGroups_.end(), group));
        if (result != 0)
            Fail(result, failed);
        else
            changed_.notify_all();  // a batch of this group may start, the caller may go on
    }
}

ParallelEntries::Outcome ParallelEntries::Run(std::vector<std::size_t> const& order, Task const& task,
                                              Prepare const& prepare, Poll const& poll, int stopCode,
                                              std::function<bool(std::size_t)> const& barrier,
                                              Batching const& batching) {
    queue_.clear();
    queue_.reserve(order.size());
    batches_.clear();
    busyGroups_.clear();
    nextBatch_ = started_ = running_ = idle_ = 0;
    closed_ = false;
    stop_ = false;
    outcome_ = Outcome{};
    // One thread: the calling thread runs the tasks itself, without any hand-over.
    const unsigned wanted = threads_ > 1 ? static_cast<unsigned>(std::min<std::size_t>(threads_, order.size())) : 0;
    // Nothing to do between the items: the workers take them all from the list as
    // they go, without the calling thread.
    free_ = wanted > 0 && !prepare && !barrier && !batching;
    if (free_) {
        queue_ = order;
        freeNext_ = 0;
        running_ = wanted;
    }
    std::vector<std::thread> workers;
    try {
        for (unsigned i = 0; i < wanted; ++i) workers.emplace_back(&ParallelEntries::Work, this, i, std::cref(task));
    } catch (const std::system_error&) {}
    if (free_ && workers.size() < wanted) {
        std::lock_guard lock(mutex_);
        running_ -= wanted - workers.size();
    }
    if (free_ && workers.empty()) {
        free_ = false;  // no thread started after all: the calling thread works
        queue_.clear();
    }
    const bool alone = workers.empty();
    alone_ = alone;
    reportWanted_ = false;
    poll_ = &poll;
    stopCode_ = stopCode;
    const std::size_t window = 4 * static_cast<std::size_t>(std::max(1u, wanted));

    std::unique_lock lock(mutex_);
    // Poll runs every kPollInterval, however often the workers wake the calling thread.
    auto lastPoll = std::chrono::steady_clock::now();
    auto pollDue = [&] {
        const auto now = std::chrono::steady_clock::now();
        if (!reportWanted_ && now - lastPoll < kPollInterval) return;
        lastPoll = now;
        reportWanted_ = false;
        lock.unlock();
        bool go = false;
        try {
            go = !poll || poll();
        } catch (...) {}
        lock.lock();
        ++polls_;
        changed_.notify_all();
        if (!go) Fail(stopCode, 0);
    };
    // The calling thread waits for the workers (room in the window, a barrier, the end).
    auto waitFor = [&](auto const& done) {
        while (!stop_ && !done()) {
            changed_.wait_for(lock, kPollInterval);
            pollDue();
        }
    };
    if (free_) {
        waitFor([&] { return running_ == 0; });
    } else {
        // The items added since the last batch become one batch, once there is room.
        std::size_t pending = 0;
        std::uint64_t pendingGroup = 0;
        auto handOut = [&] {
            if (queue_.size() == pending) return;
            waitFor([&] { return (batches_.size() - started_) + running_ < window; });
            if (stop_) return;
            batches_.push_back({pending, queue_.size(), pendingGroup, false});
            pending = queue_.size();
            if (idle_ > 0) changed_.notify_all();
        };
        for (std::size_t i = 0; i < order.size() && !stop_; ++i) {
            const std::size_t item = order[i];
            bool newBatch = true;
            bool waits = false;
            std::uint64_t group = 0;
            lock.unlock();
            int prepared = -1;
            try {
                prepared = prepare ? prepare(item) : 0;
                if (prepared == 0 && !alone) {
                    newBatch = !batching || batching(item, group);
                    waits = barrier && barrier(item);
                }
            } catch (...) {
                prepared = -1;
            }
            lock.lock();
            if (prepared != 0) {
                Fail(prepared, item);
                break;
            }
            if (alone) {
                lock.unlock();
                int result = -1;
                try {
                    result = task(item, 0);
                } catch (...) {}
                lock.lock();
                if (result != 0) Fail(result, item);
                pollDue();
                continue;
            }
            if (newBatch || waits) handOut();
            // An item that must follow the earlier ones waits until none is in flight.
            if (waits && !stop_) waitFor([&] { return started_ == batches_.size() && running_ == 0; });
            if (stop_) break;
            if (newBatch || waits) pendingGroup = group;  // the group of the batch this item begins
            queue_.push_back(item);
            pollDue();
        }
        if (!stop_ && !alone) handOut();
    }
    closed_ = true;
    changed_.notify_all();
    if (!workers.empty() && !free_) waitFor([&] { return running_ == 0 && started_ == batches_.size(); });
    // A stop leaves items unstarted: wait for the ones in flight.
    while (running_ > 0) {
        changed_.wait_for(lock, kPollInterval);
        if (reportWanted_) {
            ++polls_;
            changed_.notify_all();
        }
    }
    lock.unlock();
    changed_.notify_all();
    for (std::thread& worker : workers) worker.join();
    // A last report once everything is done (the end of the progress).
    if (!stop_ && poll && !poll()) {
        std::lock_guard last(mutex_);
        Fail(stopCode, 0);
    }
    return outcome_;
}
