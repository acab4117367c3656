// The entry decoders on any archive the reader calls sound: stored, deflated, AES and
// traditional entries read to their end with a wrong password and the right one, never
// handing on more than the entry's declared size.
#include "fuzz/FuzzInput.h"
#include "zip/EntryDecoder.h"
#include "zip/RawEntryReader.h"
#include "zip/ZipLayout.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Entries decoded per input, so that an archive of many tiny entries stays quick.
constexpr std::size_t kMostEntries = 32;

class CountingSink : public RawEntryReader::Sink {
public:
    explicit CountingSink(std::uint64_t declared) : declared_(declared) {}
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = fuzzinput::MemoryFile(data, size);
    if (fd < 0) return 0;
    const ziplayout::Layout layout = ziplayout::Read(fd);
    if (layout.found && layout.readable && layout.problems.empty()) {
        const std::vector<std::string> passwords = {"mauvais", "secret"};
        EntryDecoder decoder(fd, std::string(), layout, passwords);
        RawEntryReader reader;
        for (std::size_t i = 0; i < layout.entries.size() && i < kMostEntries; ++i) {
            if (!EntryDecoder::DecodesHere(layout.entries[i])) continue;  // libzip's methods are not ours
            decoder.CheckPassword(i);
            CountingSink sink(layout.entries[i].size);
            decoder.Read(i, reader, sink);
        }
    }
    close(fd);
    return 0;
}
