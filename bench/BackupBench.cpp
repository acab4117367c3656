// Backup benchmark: generates synthetic data folders and backs them up through the
// engine, printing files per second, MB/s and peak memory.
//
//   backup_bench smallset DIR         100,008 files of 100 B to 2 KB in 1,000 directories
//   backup_bench millionset DIR       1,000,000 such files, 1,000 a directory
//   backup_bench largeset DIR         30 files of 20 to 60 MB, one of 250 MB, 5,000 small
//                                     ones, all database-like (about 1.45 GB)
//   (every generated set is the same from run to run)
//   backup_bench backup DIR ARCHIVE   folder backup of DIR into ARCHIVE (POSIX paths)
//   backup_bench check ARCHIVE        the backup's read-back check alone
//   (backup and check: an AES-256 archive when BENCH_PASSWORD is set and not empty)
#include "backup/ArchiveStep.h"
#include "backup/ESaveEngine.h"
#include "backup/ESaveFilesEngineFolder.h"
#include "fixtures/InstallationFixture.h"
#include "fixtures/NullProgress.h"
#include "fixtures/PeakMemory.h"
#include "fixtures/RootDrive.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The archive's password, from the environment (never the command line).
Chaine BenchPassword() {
    // getenv returns null for an unset variable; it becomes the empty string here, so unset and
    // empty mean the same.
    char const* const password = std::getenv("BENCH_PASSWORD");
    return Chaine(password != nullptr ? password : "");
}

using Clock = std::chrono::steady_clock;

// Counts what the engine reports; remembers when the archive began.
class CountingSink : public zavtest::NullProgress {
public:
    void Reset() override {
        // The default time point means that no Reset has come yet. Later calls leave the first
        // time in place.
        if (archiveStart_.load() == Clock::time_point()) archiveStart_ = Clock::now();
    }
    void SetCurrentStatusMessage(Chaine const&) override { ++messages_; }
    Clock::time_point ArchiveStart() const { return archiveStart_; }

private:
    // Atomic because the engine reports from its worker thread while the benchmark's own thread
    // waits and then reads.
    std::atomic<Clock::time_point> archiveStart_{Clock::time_point()};
    std::atomic<long> messages_{0};
};

double SecondsBetween(Clock::time_point from, Clock::time_point to) {
    // A default time point on either side gives 0.0; otherwise a missing archive start would be
    // printed as the whole age of the clock.
    return from == Clock::time_point() || to == Clock::time_point() ? 0.0
                                                                    : std::chrono::duration<double>(to - from).count();
}

// A deterministic pseudo-random sequence (one per data set).
struct Sequence {
    std::uint32_t seed;
    // A linear congruential step. Unsigned arithmetic wraps at 2^32 by definition, so the overflow
    // is part of the sequence.
    std::uint32_t Next() { return seed = seed * 1103515245u + 12345u; }
    // The low eight bits are dropped because they repeat quickly in such a generator (the lowest
    // one merely alternates). The result lies in 0 to n - 1, and n must not be zero.
    std::uint32_t Below(std::uint32_t n) { return (Next() >> 8) % n; }
};

// One 4 KiB page of a record file: a binary header, fixed-length records of names,
// codes, dates and amounts (with a reference that hardly compresses), zero-filled
// free space.
void FillPage(std::vector<char>& page, std::uint32_t number, Sequence& random) {
    static char const* const names[] = {"DURAND SA",     "Martin et Fils", "Boulangerie Petit",   "SARL Lefebvre",
                                        "Garage Moreau", "Cabinet Roux",   "Transports Fournier", "Hotel du Lac"};
    static char const* const labels[] = {"Facture", "Avoir", "Reglement", "Acompte", "Note de frais"};
    std::memset(page.data(), 0, page.size());
    std::memcpy(page.data(), &number, sizeof number);
    // For a page of 4096 bytes this gives 16 to 4095 bytes in use. With 1000, records start at 16,
    // 144 and so on up to 784, which makes seven; the next would end at 1040 and is left out, so
    // the rest of the page stays zero.
    std::size_t const used = 16 + random.Below(static_cast<std::uint32_t>(page.size() - 16));
    for (std::size_t at = 16; at + 128 <= used; at += 128) {
        char* record = page.data() + at;
        std::memset(record, ' ', 128);
        // At most 31 records fit in a 4096-byte page, so 32 numbers a page keep the ids of
        // different pages apart. The second record of page 2 starts at 144, has index 1 and gets
        // the id 65.
        std::uint32_t const id = number * 32 + static_cast<std::uint32_t>(at / 128);
        std::memcpy(record, &id, sizeof id);
        char const* name = names[random.Below(8)];
        // strlen leaves the terminating zero out, so the name is followed by the spaces set above.
        std::memcpy(record + 4, name, std::strlen(name));
        char const* label = labels[random.Below(5)];
        std::memcpy(record + 40, label, std::strlen(label));
        // The text takes 15 characters, eight for the date, a space and six digits, and snprintf
        // adds a zero after them; both fit in the 20 bytes given.
        std::snprintf(record + 60, 20, "2023%02u%02u %06u", 1 + random.Below(12), 1 + random.Below(28),
                      random.Below(1000000));
        // The value is widened before the shift, which would otherwise push its upper 16 bits out.
        // The remainder keeps the amount below 100,000,000.
        std::uint64_t const amount = (static_cast<std::uint64_t>(random.Next()) << 16) % 100000000ull;
        std::memcpy(record + 88, &amount, sizeof amount);
        for (int i = 0; i < 24; ++i) record[100 + i] = "ABCDEFGHJKLMNPQRSTUVWXYZ0123456789"[random.Below(34)];
        record[127] = '\n';
    }
}

void WriteRecordFile(std::filesystem::path const& path, std::uint64_t size, Sequence& random) {
    std::vector<char> page(4096);
    std::ofstream out(path, std::ios::binary);
    for (std::uint64_t done = 0; done < size; done += page.size()) {
        FillPage(page, static_cast<std::uint32_t>(done / page.size()), random);
        // The last page is cut to the size asked for: 5000 bytes are written as 4096 and then 904.
        out.write(page.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(page.size(), size - done)));
    }
}

// Lines of accounting text, as small exports and settings files hold them.
void WriteTextFile(std::filesystem::path const& path, std::size_t size, long number, Sequence& random) {
    std::string text;
    char line[128];
    while (text.size() < size) {
        // With six-digit file numbers the longest line has 69 characters, so n stays below the
        // buffer's 128 and can serve as the length to append.
        int const n = std::snprintf(line, sizeof line, "Piece %ld compte %06u montant %u.%02u client C%05u %s\n",
                                    number, random.Below(1000000), random.Below(100000), random.Below(100),
                                    random.Below(50000), random.Below(3) != 0 ? "REGLE" : "EN ATTENTE");
        text.append(line, static_cast<std::size_t>(n));
    }
    // The loop adds whole lines and usually overshoots; the cut gives the exact size and may break
    // the last line.
    text.resize(size);
    std::ofstream(path, std::ios::binary) << text;
}

int GenerateTextFiles(std::string const& dir, long files, long directories) {
    Sequence random{7};
    // The directories come first because an ofstream does not create missing ones.
    for (long d = 0; d < directories; ++d)
        std::filesystem::create_directories(std::filesystem::path(dir) / ("Rep" + std::to_string(d)));
    for (long i = 0; i < files; ++i) {
        // Files are dealt out in turn: with 1,000 directories, file 2005 goes to Rep5.
        std::filesystem::path const sub = std::filesystem::path(dir) / ("Rep" + std::to_string(i % directories));
        // Below(1949) yields 0 to 1948, hence sizes of 100 to 2048 bytes.
        WriteTextFile(sub / ("f" + std::to_string(i) + ".txt"), 100 + random.Below(1949), i, random);
    }
    return 0;
}

// 100,008 files over 1,000 directories make 100 in each and one more in the first eight.
int GenerateSmallSet(std::string const& dir) { return GenerateTextFiles(dir, 100008, 1000); }

int GenerateMillionSet(std::string const& dir) { return GenerateTextFiles(dir, 1000000, 1000); }

int GenerateLargeSet(std::string const& dir) {
    // The files of the set share this one sequence, so adding, removing or reordering a draw
    // changes the content of the files written after it.
    Sequence random{42};
    std::filesystem::path const root(dir);
    std::filesystem::create_directories(root / "Pieces");
    std::uint64_t const megabyte = 1024 * 1024;
    WriteRecordFile(root / "Ecritures.btr", 250 * megabyte, random);
    for (int i = 0; i < 30; ++i)
        WriteRecordFile(root / ("Table" + std::to_string(i) + ".btr"), (20 + random.Below(41)) * megabyte, random);
    for (long i = 0; i < 5000; ++i) {
        std::filesystem::path const sub = root / "Pieces" / ("P" + std::to_string(i / 500));
        // A directory holds 500 files and is made just before its first one, so the 5,000 files
        // fill P0 to P9.
        if (i % 500 == 0) std::filesystem::create_directories(sub);
        // Even numbers become record files of 512 to 16,895 bytes, odd ones text files of 100 to
        // 8,291 bytes.
        if (i % 2 == 0)
            WriteRecordFile(sub / ("r" + std::to_string(i) + ".dat"), 512 + random.Below(16 * 1024), random);
        else
            WriteTextFile(sub / ("t" + std::to_string(i) + ".txt"), 100 + random.Below(8 * 1024), i, random);
    }
    return 0;
}

int Backup(std::string const& dir, std::string const& archive) {
    zavtest::InstallationFixture inst;
    if (!inst.Ok()) {
        std::fprintf(stderr, "installation: %s\n", inst.Error().c_str());
        return 1;
    }
    std::uintmax_t bytes = 0;
    long files = 0;
    // The files are counted before the clock starts, so this walk is not part of the measured
    // time.
    for (auto const& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        bytes += entry.file_size();
    }
    // An archive left by an earlier run is removed; when there is none, the call just returns
    // false.
    std::filesystem::remove(archive);
    ESaveData const config(zavtest::OnRootDrive(archive), BenchPassword(), "", "",
                           zavtest::OnRootDrive(dir) + "\\Bench.cpt", ESaveData::eSaveDossier, false);
    ESavedFiles list;
    ESaveFilesEngineFolder selection;
    CountingSink sink;
    // Declared after the list, the selection and the sink, the engine is destroyed before them and
    // does not outlive the objects passed to Start.
    ESaveEngine engine;
    auto const start = Clock::now();
    if (!engine.Start(config, list, &selection, &sink)) {
        std::fprintf(stderr, "start refused: %s\n", engine.LastErrorMsg().c_str());
        return 1;
    }
    while (!engine.IsEnded()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    engine.WaitForWorker();
    // The end is noticed by polling every 20 ms, so the measured time can run over by about that
    // much.
    auto const end = Clock::now();
    double const seconds = std::chrono::duration<double>(end - start).count();
    // When no Reset came, the whole run is put down to the time before the archive, and the phase
    // line below prints 0.00 for the rest.
    double const before = sink.ArchiveStart() == Clock::time_point()
                              ? seconds
                              : std::chrono::duration<double>(sink.ArchiveStart() - start).count();
    if (engine.GetThreadState() != ESaveEngine::eThreadSucceeded) {
        std::fprintf(stderr, "backup failed: %s\n", engine.LastErrorMsg().c_str());
        return 1;
    }
    double const megabytes = static_cast<double>(bytes) / (1024.0 * 1024.0);
    std::printf(
        "engine: %ld files, %.1f MB in %.2f s (selection and locks %.2f s): %.1f files/s, %.1f MB/s, "
        "peak memory %.1f MB, archive %.1f MB\n",
        files, megabytes, seconds, before, files / seconds, megabytes / seconds, zavtest::PeakMegabytes(),
        static_cast<double>(std::filesystem::file_size(archive)) / (1024.0 * 1024.0));
    std::printf("phases: selection and locks %.2f s, archive, check and event logs %.2f s\n", before,
                SecondsBetween(sink.ArchiveStart(), end));
    std::printf("bench-seconds %.3f\n", seconds);
    return 0;
}

// The backup's read-back check alone, on an archive already written.
int Check(std::string const& archive) {
    auto const start = Clock::now();
    int const result = ArchiveStep::CheckArchive(zavtest::OnRootDrive(archive), BenchPassword());
    double const seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("read-back check: %s in %.2f s, peak memory %.1f MB\n", result == 0 ? "passed" : "FAILED", seconds,
                zavtest::PeakMegabytes());
    std::printf("bench-seconds %.3f\n", seconds);
    // The exit code follows the check, so a calling script can tell a failed archive from a good
    // one.
    return result == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string const command = argc > 1 ? argv[1] : "";
    if (argc == 3 && command == "smallset") return GenerateSmallSet(argv[2]);
    if (argc == 3 && command == "largeset") return GenerateLargeSet(argv[2]);
    if (argc == 3 && command == "millionset") return GenerateMillionSet(argv[2]);
    if (argc == 3 && command == "check") return Check(argv[2]);
    // Commands with one operand have returned by now if they were well formed. Exit code 2 marks a
    // wrong command line, while 1 marks a run that failed.
    if (argc != 4) {
        std::fprintf(stderr,
                     "usage: %s smallset DIR | largeset DIR | millionset DIR | backup DIR ARCHIVE | check ARCHIVE\n",
                     argv[0]);
        return 2;
    }
    if (command == "backup") return Backup(argv[2], argv[3]);
    return 2;
}
