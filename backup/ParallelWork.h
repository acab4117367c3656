// ParallelWork: one piece of work over many items of a list, shared out among a few
// threads of the platform layer (CreateThread) while the calling thread keeps passing
// its safe points, so a pause or a cancel request is still answered at once. Each
// thread takes the items in small runs, in order, until none is left or the caller
// stops the work.
#pragma once

#include <cstddef>
#include <functional>

// Runs work(item) for every item below count on up to `threads` threads (0: one per
// processor, at most eight: enough for work that is mostly system calls), each taking
// itemsPerRun items at a time; keepGoing is asked on the calling thread every few
// milliseconds, after a safe point, and false stops the work (items not begun are not
// run). Answers whether every item ran. work must be safe to run on several threads.
bool RunInParallel(std::size_t count, std::function<void(std::size_t item)> const& work,
                   std::function<bool()> const& keepGoing, unsigned threads = 0, std::size_t itemsPerRun = 64);

// One thread per processor, for work that is mostly computing.
unsigned EveryProcessor();
