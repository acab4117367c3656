// The entry decoders on any archive the reader calls sound: stored, deflated, AES and
// traditional entries read to their end with a wrong password and the right one, never
// handing on more than the entry's declared size.
#include "fuzz/EntryChecks.h"
#include "fuzz/FuzzInput.h"
#include "zip/EntryDecoder.h"
#include "zip/RawEntryReader.h"
#include "zip/ZipLayout.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

using fuzzinput::BoundedSink;
using fuzzinput::kMostEntries;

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
            BoundedSink sink(layout.entries[i].size);
            decoder.Read(i, reader, sink);
        }
    }
    close(fd);
    return 0;
}
