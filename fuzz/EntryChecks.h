// What the targets that read entries share: how many entries one input reads, and a sink
// that aborts the run when a read hands on more than the entry declares it holds.
#pragma once

#include "zip/EntrySink.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace fuzzinput {

// Entries read per input, so that an archive of many tiny entries stays quick.
constexpr std::size_t kMostEntries = 32;

class BoundedSink : public EntrySink {
public:
    explicit BoundedSink(std::uint64_t declared) : declared_(declared) {}
    bool Write(const unsigned char*, std::size_t length) override {
        written_ += length;
        if (written_ > declared_) std::abort();  // more than the entry says it holds
        return true;
    }
    bool Progress(std::uint64_t) override { return true; }

private:
    std::uint64_t declared_;
    std::uint64_t written_ = 0;
};

}  // namespace fuzzinput
