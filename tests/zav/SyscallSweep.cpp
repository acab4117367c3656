/*
 * Turns strace text into the numbered calls a fault can be aimed at. ParseCall splits each line,
 * ChangingCallsInOrder counts the calls per thread and merges equal numbers of different threads,
 * and ChangingCalls regroups its result by name. The remaining functions judge a run by marks in
 * its output, or strace itself by running it.
 */
#include "SyscallSweep.h"

#include "ZavTestSupport.h"

#include <sstream>

namespace zavcli {
namespace {

// One system call of strace's -f output: the thread, the call's name and its arguments;
// false for a line that starts no call (a resumed call, a signal, an exit).
bool ParseCall(const std::string& line, std::string& thread, std::string& name, std::string& rest) {
    std::istringstream in(line);
    if (!(in >> thread)) return false;
    std::getline(in >> std::ws, rest);
    const std::size_t paren = rest.find('(');
    // These first characters mark "<... resumed>", "--- SIG..." and "+++ exited" lines.
    if (paren == std::string::npos || paren == 0 || rest[0] == '<' || rest[0] == '-' || rest[0] == '+') return false;
    name = rest.substr(0, paren);
    return name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") == std::string::npos;
}

}  // namespace

std::vector<ChangingCall> ChangingCallsInOrder(const std::string& trace) {
    std::vector<ChangingCall> calls;
    std::map<std::pair<std::string, unsigned>, std::size_t> first;  // (name, n) -> index in calls
    std::set<std::pair<std::string, unsigned>> probes;
    std::map<std::pair<std::string, std::string>, unsigned> counts;
    std::istringstream lines(trace);
    std::size_t number = 0;
    for (std::string line; std::getline(lines, line); ++number) {
        std::string thread, name, rest;
        if (!ParseCall(line, thread, name, rest)) continue;
        // Counted before the read-only opens are dropped, as strace counts them too: a reading
        // openat followed by a writing one gives the writing one n = 2.
        const unsigned n = ++counts[{thread, name}];
        // Only the first argument is searched for a pipe, so written data that holds the same text
        // does not count. Without a comma the whole rest is taken.
        const std::string head = rest.substr(0, rest.find(','));
        if (head.find("<pipe:") != std::string::npos) probes.insert({name, n});
        const bool writes = rest.find("O_WRONLY") != std::string::npos || rest.find("O_RDWR") != std::string::npos ||
                            rest.find("O_CREAT") != std::string::npos;
        if (name == "openat" && !writes) continue;
        const auto [at, added] = first.emplace(std::make_pair(name, n), calls.size());
        if (added) calls.push_back(ChangingCall{name, n, number, number, line});
        calls[at->second].lastLine = number;
    }
    std::vector<ChangingCall> kept;
    // Filtered only after the whole trace is read, since a later thread's pipe write can rule out
    // a number already listed.
    for (const ChangingCall& call : calls)
        if (probes.count({call.name, call.n}) == 0) kept.push_back(call);
    return kept;
}

std::map<std::string, std::set<unsigned>> ChangingCalls(const std::string& trace) {
    std::map<std::string, std::set<unsigned>> calls;
    for (const ChangingCall& call : ChangingCallsInOrder(trace)) calls[call.name].insert(call.n);
    return calls;
}

bool InjectedIntoTheOutput(const std::string& trace) {
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);)
        if (line.find("(INJECTED)") != std::string::npos &&
            (line.find("write(1,") != std::string::npos || line.find("write(2,") != std::string::npos))
            return true;
    return false;
}

bool SanitizerProbeFailed(const std::string& err) {
    return err.find("SanitizerTool: CHECK failed") != std::string::npos && err.find("write_errno") != std::string::npos;
}

bool StraceCanTrace() {
    // A real run is needed, as an installed strace may still be refused ptrace. The initial -1
    // counts as a failure.
    int status = -1;
    Shell("strace -f -o /dev/null true >/dev/null 2>&1", &status);
    return status == 0;
}

}  // namespace zavcli
