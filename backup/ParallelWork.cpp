#include "backup/ParallelWork.h"

#include "platform/Win32.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kRun = 64;      // items a thread takes at a time
constexpr unsigned kMostThreads = 8;  // the work is system calls: more threads only wait on the kernel
constexpr DWORD kPollMilliseconds = 20;

struct Shared {
    std::function<void(std::size_t)> const& work;
    std::size_t count;
    std::size_t run;  // items a thread takes at a time
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
};

DWORD Worker(void* parameter) {
    auto& shared = *static_cast<Shared*>(parameter);
    while (!shared.stop.load(std::memory_order_relaxed)) {
        std::size_t const begin = shared.next.fetch_add(shared.run);
        if (begin >= shared.count) break;
        std::size_t const end = std::min(shared.count, begin + shared.run);
        for (std::size_t item = begin; item < end; ++item) shared.work(item);
    }
    return 0;
}

}  // namespace

unsigned EveryProcessor() { return std::max(1u, std::thread::hardware_concurrency()); }

bool RunInParallel(std::size_t count, std::function<void(std::size_t item)> const& work,
                   std::function<bool()> const& keepGoing, unsigned threads, std::size_t itemsPerRun) {
    if (threads == 0) threads = std::min(kMostThreads, EveryProcessor());
    itemsPerRun = std::max<std::size_t>(itemsPerRun, 1);
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, (count + itemsPerRun - 1) / itemsPerRun));
    Shared shared{work, count, itemsPerRun};
    std::vector<HANDLE> workers;
    for (unsigned i = 0; i < threads; ++i) {
        HANDLE const worker = CreateThread(nullptr, 0, &Worker, &shared, 0, nullptr);
        if (worker != nullptr) workers.push_back(worker);
    }
    bool stopped = false;
    if (workers.empty()) {
        Worker(&shared);  // no thread to be had: the calling thread does it all
    } else {
        for (HANDLE const worker : workers) {
            while (WaitForSingleObject(worker, kPollMilliseconds) == WAIT_TIMEOUT) {
                SafePoint();
                if (!stopped && !keepGoing()) {
                    stopped = true;
                    shared.stop = true;
                }
            }
            CloseHandle(worker);
        }
    }
    return !stopped && shared.next.load() >= count;
}
