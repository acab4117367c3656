// Helpers of the tests that inject a fault into each file-changing system call of a zav
// run in turn: strace's -f -y output read back into the calls worth a fault.
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zavcli {

// One call a fault can be injected into: the nth call of its name (strace counts per
// thread, so the fault comes at the nth call of every thread that makes that many), the
// lines of the trace where a thread first and last made it, and the first of them.
struct ChangingCall {
    std::string name;
    unsigned n = 0;
    std::size_t line = 0;
    std::size_t lastLine = 0;
    std::string text;
};

// The calls of a trace that may change files, in the order they were first made. Opens
// are counted all, but only those that may create or write a file are kept: the others
// cannot change the former state. A number at which some thread writes to a pipe is left
// out: only the sanitizers' runtime does, to probe memory, and it stops the program when
// that fails.
std::vector<ChangingCall> ChangingCallsInOrder(const std::string& trace);
// The same, by name.
std::map<std::string, std::set<unsigned>> ChangingCalls(const std::string& trace);

// Whether strace's output shows a fault injected into a write of the standard output or
// error (the program's own words are then what failed).
bool InjectedIntoTheOutput(const std::string& trace);

// Whether the sanitizers' runtime stopped the program: it probes memory with writes to a
// pipe at moments of its own, and a fault injected there is no fault of the program's.
bool SanitizerProbeFailed(const std::string& err);

// Whether strace is there and may trace here.
bool StraceCanTrace();

}  // namespace zavcli
