// The entry table, the library's own way in, on any bytes: an archive that does not check
// opens with its faults listed, an entry the check flagged is never read, and no read
// hands on more than the entry's declared size, with a wrong password and the right one.
#include "fuzz/EntryChecks.h"
#include "fuzz/FuzzInput.h"
#include "zip/EntryTable.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

using fuzzinput::BoundedSink;
using fuzzinput::kMostEntries;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = fuzzinput::MemoryFile(data, size);
    if (fd < 0) return 0;
    EntryTable table;
    // The table opens by path, as the commands do: the anonymous file's own.
    if (table.Open("/proc/self/fd/" + std::to_string(fd)) == ZipResult::eOk) {
        if (table.Sound() == !table.Faults().empty()) std::abort();
        table.UsePasswords({"mauvais", "secret"});
        for (std::size_t i = 0; i < table.Count() && i < kMostEntries; ++i) {
            bool lossless = true;
            table.DecodedName(i, lossless);
            if (!table.ReadsInParallel(i)) continue;  // libzip's methods are not ours
            table.CheckPassword(i);
            BoundedSink sink(table.At(i).size);
            const ZipResult read = table.Read(i, sink);
            if (table.Damaged(i) && read != ZipResult::eBadArchive) std::abort();  // a flagged entry was read
        }
    }
    close(fd);
    return 0;
}
