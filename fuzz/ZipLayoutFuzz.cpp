// The central-directory reader on any bytes: it must answer (sound, damaged, not an
// archive) without reading outside the input, and whatever it calls sound holds to its
// own promises: every entry's name and data inside the file, no two entries' data
// overlapping.
#include "fuzz/FuzzInput.h"
#include "zip/ZipLayout.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = fuzzinput::MemoryFile(data, size);
    if (fd < 0) return 0;
    const ziplayout::Layout layout = ziplayout::Read(fd);
    close(fd);
    if (!layout.found || !layout.readable || !layout.problems.empty()) return 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
    for (const ziplayout::Entry& entry : layout.entries) {
        if (std::size_t(entry.nameAt) + entry.nameLength + entry.unicodeLength > layout.names.size()) std::abort();
        if (entry.dataOffset < entry.headerOffset || entry.dataOffset > size ||
            entry.compressedSize > size - entry.dataOffset)
            std::abort();
        spans.emplace_back(entry.headerOffset, entry.dataOffset + entry.compressedSize);
    }
    std::sort(spans.begin(), spans.end());
    for (std::size_t i = 1; i < spans.size(); ++i)
        if (spans[i].first < spans[i - 1].second) std::abort();
    return 0;
}
