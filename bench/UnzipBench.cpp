// Unzip command benchmark: the archive-reading side of a restore alone, without the
// restore engine, printing the time and peak memory of each step.
//
//   unzip_bench ARCHIVE DEST [PASSWORD]   (POSIX paths)
//
// Steps: the listing (one command, count and every entry's information, as the restore's
// listing does), a second command's listing (the archive opened again), then the
// extraction of every entry into DEST with a target-path callback that stages each file
// as NAME.new and file and percentage callbacks, as a restore's run does.
#include "fixtures/PeakMemory.h"
#include "fixtures/RootDrive.h"
#include "host/utility/EUnzipCmd.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

int List(Chaine const& archive, char const* password, int& count) {
    EUnzipCmd unzip(archive, nullptr, nullptr);
    if (password != nullptr) {
        unzip.decryptFlag = 1;
        unzip.password = password;
    }
    int result = unzip.Count(count);
    for (int i = 0; result == 0 && i < count; ++i) {
        EUnzipEntryInfo info{};
        result = unzip.GetEntryInfo(i, info);
    }
    return result;
}

struct Counts {
    long files = 0;
    long reports = 0;
};

void Stage(char* path, void* user) {
    ++static_cast<Counts*>(user)->files;
    std::strncat(path, ".new", kUnzipTargetMax - 1 - std::strlen(path));
}

int Report(char const*, int, void* user) {
    ++static_cast<Counts*>(user)->reports;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s ARCHIVE DEST [PASSWORD]\n", argv[0]);
        return 2;
    }
    Chaine const archive = zavtest::OnRootDrive(argv[1]);
    Chaine const destination = zavtest::OnRootDrive(argv[2]);
    char const* password = argc == 4 ? argv[3] : nullptr;

    auto start = Clock::now();
    int count = 0;
    int result = List(archive, password, count);
    double const listing = Since(start);
    start = Clock::now();
    if (result == 0) result = List(archive, password, count);
    double const again = Since(start);
    if (result != 0) {
        std::fprintf(stderr, "listing failed: %d\n", result);
        return 1;
    }

    start = Clock::now();
    Counts counts;
    EUnzipCmd unzip(archive, destination, "*");
    unzip.recurse = 1;
    unzip.targetProc = Stage;
    unzip.targetData = &counts;
    unzip.fileProc = Report;
    unzip.fileData = &counts;
    unzip.percentProc = Report;
    unzip.percentData = &counts;
    if (password != nullptr) {
        unzip.decryptFlag = 1;
        unzip.password = password;
    }
    result = unzip.Extract();
    double const extraction = Since(start);
    if (result != 0) {
        std::fprintf(stderr, "extraction failed: %d %s\n", result, unzip.FailedEntry().ToUtf8().c_str());
        return 1;
    }
    std::printf(
        "unzip: %d entries, listing %.3f s, listing again %.3f s, extraction of %d files %.2f s "
        "(%ld reports), peak memory %.1f MB\n",
        count, listing, again, unzip.ExtractedCount(), extraction, counts.reports, zavtest::PeakMegabytes());
    std::printf("bench-seconds %.3f\n", listing + again + extraction);
    return 0;
}
