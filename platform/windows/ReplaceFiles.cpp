// ReplaceFilesA: the moves grouped by the directory of their target, a group's moves in
// their order on one thread, groups side by side; each move one written-through
// MoveFileExW.
#include "platform/windows/Layer.h"

#include "runtime/Charset.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace win32api {

namespace {

constexpr unsigned kMostThreads = 8;

// The directory of a target, folded as Windows compares names.
std::string DirectoryKey(LPCSTR to) {
    // A null target and a bare name both give the empty key, so such moves share one group and run
    // in order.
    std::string path = to != nullptr ? to : "";
    const std::size_t separator = path.find_last_of("\\/");
    path.resize(separator == std::string::npos ? 0 : separator);
    for (char& c : path) c = c == '/' ? '\\' : static_cast<char>(FoldCase1252(static_cast<unsigned char>(c)));
    return path;
}

DWORD MoveOnce(const FILE_MOVE& move) {
    return MoveFileExA(move.from, move.to, MOVEFILE_REPLACE_EXISTING) ? ERROR_SUCCESS : GetLastError();
}

// Splits the moves into groups at construction, then Run starts workers that take whole groups
// until none is left. Each index of moves_ is in exactly one group and each group goes to one
// worker, so the error fields are written without a lock.
class Batch {
public:
    Batch(FILE_MOVE* moves, std::size_t count, const FILE_MOVE_CALLBACKS& callbacks)
        : moves_(moves), callbacks_(callbacks) {
        std::unordered_map<std::string, std::size_t> groupOf;
        for (std::size_t i = 0; i < count; ++i) {
            // The size before insertion is the index the new group will get. Targets D:\a\x,
            // D:/a/y and D:\b\z give the groups {0, 1} and {2}.
            const auto [slot, added] = groupOf.emplace(DirectoryKey(moves[i].to), groups_.size());
            if (added) groups_.emplace_back();
            groups_[slot->second].push_back(i);
        }
    }

    BOOL Run() {
        // hardware_concurrency may answer 0, hence the lower bound of 1. Three groups on a
        // 16-thread machine start 3 workers, twenty groups start 8.
        const unsigned threads = static_cast<unsigned>(
            std::min<std::size_t>(groups_.size(), std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads)));
        // Set before the first worker starts, because each worker counts itself down when it ends.
        running_ = threads;
        std::vector<std::thread> workers;
        for (unsigned t = 0; t < threads; ++t) workers.emplace_back([this] { Work(); });
        {
            // Wakes every 100 ms to report until the last worker has counted down. The progress
            // callback runs on the caller's thread with mutex_ held, which holds up only workers
            // that are ending.
            std::unique_lock lock(mutex_);
            while (!ended_.wait_for(lock, std::chrono::milliseconds(100), [&] { return running_ == 0; })) Report();
        }
        for (std::thread& worker : workers) worker.join();
        Report();
        return failed_.load() ? FALSE : TRUE;
    }

private:
    void Report() {
        if (callbacks_.progress) callbacks_.progress(done_.load());
    }

    void Work() {
        // The atomic increment hands each group index to a single worker.
        for (std::size_t group = next_++; group < groups_.size(); group = next_++) RunGroup(groups_[group]);
        std::lock_guard lock(mutex_);
        if (--running_ == 0) ended_.notify_all();
    }

    // The moved and beforeRetry callbacks are called on worker threads, possibly several at once
    // for different groups.
    void RunGroup(const std::vector<std::size_t>& group) {
        DWORD stopped = ERROR_SUCCESS;
        for (const std::size_t i : group) {
            FILE_MOVE& move = moves_[i];
            // Once a move has stopped the group, the later ones are not tried and take its error:
            // if the second of three fails with a full disk, the third reports a full disk too.
            if (stopped != ERROR_SUCCESS) {
                move.error = stopped;
                continue;
            }
            move.error = MoveOnce(move);
            // These two errors get one second attempt, after beforeRetry has had its turn; the
            // result of that attempt stands.
            if (move.error == ERROR_SHARING_VIOLATION || move.error == ERROR_ACCESS_DENIED) {
                if (callbacks_.beforeRetry) callbacks_.beforeRetry(i);
                move.error = MoveOnce(move);
            }
            if (move.error == ERROR_SUCCESS) {
                ++done_;
                if (callbacks_.moved) callbacks_.moved(i);
                continue;
            }
            failed_ = true;
            // A missing source makes the batch fail but does not stop its group.
            if (move.error != ERROR_FILE_NOT_FOUND) stopped = move.error;
        }
    }

    FILE_MOVE* moves_;
    // Held by reference, so the callbacks must outlive the batch.
    const FILE_MOVE_CALLBACKS& callbacks_;
    std::vector<std::vector<std::size_t>> groups_;
    std::atomic<std::size_t> next_{0};
    std::atomic<std::size_t> done_{0};
    std::atomic<bool> failed_{false};
    std::mutex mutex_;
    std::condition_variable ended_;
    unsigned running_ = 0;
};

}  // namespace

BOOL ReplaceFilesA(FILE_MOVE* moves, std::size_t count, const FILE_MOVE_CALLBACKS& callbacks) {
    // Tested before the null check, so an empty list succeeds even with a null pointer.
    if (count == 0) return TRUE;
    if (moves == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    Batch batch(moves, count, callbacks);
    return batch.Run();
}

}  // namespace win32api
