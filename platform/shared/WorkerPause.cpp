#include "platform/shared/WorkerPause.h"

#include <atomic>
#include <chrono>

namespace {

thread_local WorkerPause* currentWorker = nullptr;
std::atomic<void (*)()> waitPump{nullptr};

}  // namespace

std::uint32_t WorkerPause::Resume() {
    std::lock_guard lock(mutex);
    const std::uint32_t previous = suspendCount;
    if (previous > 0 && --suspendCount == 0) changed.notify_all();
    return previous;
}

std::uint32_t WorkerPause::Suspend() {
    std::unique_lock lock(mutex);
    const std::uint32_t previous = suspendCount++;
    // A worker not yet started stays held where it is; a worker suspending itself
    // pauses at its own next safe point.
    if (this == currentWorker || !running) return previous;
    const auto settled = [&] { return paused || finished || suspendCount == 0; };
    while (!settled()) {
        void (*const pump)() = waitPump.load();
        if (pump == nullptr) {
            changed.wait(lock, settled);
            break;
        }
        if (changed.wait_for(lock, std::chrono::milliseconds(5), settled)) break;
        lock.unlock();
        pump();  // lets a worker blocked on this thread (a sent message) reach its safe point
        lock.lock();
    }
    return previous;
}

void WorkerPause::Begin() { currentWorker = this; }

void WorkerPause::End() { currentWorker = nullptr; }

void WorkerPause::SafePoint() {
    WorkerPause* const state = currentWorker;
    if (state == nullptr) return;  // not a worker of this layer
    std::unique_lock lock(state->mutex);
    if (state->suspendCount == 0) return;
    state->paused = true;
    state->changed.notify_all();
    state->changed.wait(lock, [&] { return state->suspendCount == 0; });
    state->paused = false;
}

void WorkerPause::SetWaitPump(void (*pump)()) { waitPump.store(pump); }
