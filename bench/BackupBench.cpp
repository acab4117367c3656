// Backup benchmark: generates synthetic data folders and backs them up through the
// engine, printing files per second, MB/s and peak memory.
//
//   backup_bench small DIR COUNT      COUNT small text files below DIR
//   backup_bench database DIR MB      database-like files of MB megabytes in all
//   backup_bench backup DIR ARCHIVE   folder backup of DIR into ARCHIVE (POSIX paths)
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
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Counts what the engine reports; remembers when the archive began.
class CountingSink : public zavtest::NullProgress {
public:
    void Reset() override {
        if (archiveStart_.load() == Clock::time_point()) archiveStart_ = Clock::now();
    }
    void SetCurrentStatusMessage(Chaine const&) override { ++messages_; }
    Clock::time_point ArchiveStart() const { return archiveStart_; }

private:
    std::atomic<Clock::time_point> archiveStart_{Clock::time_point()};
    std::atomic<long> messages_{0};
};

int GenerateSmall(std::string const& dir, long count) {
    std::string text;
    for (long i = 0; i < count; ++i) {
        std::filesystem::path const sub = std::filesystem::path(dir) / ("Rep" + std::to_string(i / 1000));
        if (i % 1000 == 0) std::filesystem::create_directories(sub);
        text.clear();
        long const lines = 4 + (i * 7919) % 30;
        char line[128];
        for (long l = 0; l < lines; ++l) {
            int const n = std::snprintf(line, sizeof line, "Piece %ld ligne %ld montant %ld.%02ld client C%05ld\n", i, l,
                                        (i * 31 + l * 17) % 100000, (i + l) % 100, (i * 13) % 50000);
            text.append(line, static_cast<std::size_t>(n));
        }
        std::ofstream(sub / ("f" + std::to_string(i) + ".txt"), std::ios::binary) << text;
    }
    return 0;
}

// Fixed-size records as a database file holds them: page headers, keys and amounts
// that vary from record to record, padded fields.
int GenerateDatabase(std::string const& dir, long megabytes) {
    std::filesystem::create_directories(dir);
    long const fileMegabytes = 100;
    long record = 0;
    for (long done = 0, index = 0; done < megabytes; done += fileMegabytes, ++index) {
        long const size = std::min(fileMegabytes, megabytes - done) * 1024 * 1024;
        std::ofstream out(std::filesystem::path(dir) / ("Table" + std::to_string(index) + ".btr"), std::ios::binary);
        std::string page;
        for (long written = 0; written < size; written += 4096) {
            page.assign(4096, '\0');
            std::snprintf(page.data(), 16, "PG%08d", static_cast<int>(written / 4096 % 100000000));
            for (std::size_t at = 16; at + 200 <= page.size(); at += 200, ++record) {
                std::snprintf(page.data() + at, 200,
                              "%08ld|CLIENT%06ld|DURAND ET FILS %04ld          |2026-%02ld-%02ld|%12ld.%02ld|EUR|%s", record,
                              record % 250000, record % 9000, 1 + record % 12, 1 + record % 28,
                              (record * 7919) % 10000000, record % 100, record % 3 ? "REGLE" : "EN ATTENTE");
            }
            out.write(page.data(), static_cast<std::streamsize>(page.size()));
        }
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
    for (auto const& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        bytes += entry.file_size();
    }
    std::filesystem::remove(archive);
    ESaveData const config(zavtest::OnRootDrive(archive), "", "", "", zavtest::OnRootDrive(dir) + "\\Bench.cpt", ESaveData::eSaveDossier, false);
    ESavedFiles list;
    ESaveFilesEngineFolder selection;
    CountingSink sink;
    ESaveEngine engine;
    auto const start = Clock::now();
    if (!engine.Start(config, list, &selection, &sink)) {
        std::fprintf(stderr, "start refused: %s\n", engine.LastErrorMsg().c_str());
        return 1;
    }
    while (!engine.IsEnded()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    engine.WaitForWorker();
    double const seconds = std::chrono::duration<double>(Clock::now() - start).count();
    double const before = sink.ArchiveStart() == Clock::time_point()
                              ? seconds
                              : std::chrono::duration<double>(sink.ArchiveStart() - start).count();
    if (engine.GetThreadState() != ESaveEngine::eThreadSucceeded) {
        std::fprintf(stderr, "backup failed: %s\n", engine.LastErrorMsg().c_str());
        return 1;
    }
    double const megabytes = static_cast<double>(bytes) / (1024.0 * 1024.0);
    std::printf("engine: %ld files, %.1f MB in %.2f s (selection and locks %.2f s): %.1f files/s, %.1f MB/s, "
                "peak memory %.1f MB, archive %.1f MB\n",
                files, megabytes, seconds, before, files / seconds, megabytes / seconds, zavtest::PeakMegabytes(),
                static_cast<double>(std::filesystem::file_size(archive)) / (1024.0 * 1024.0));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s small DIR COUNT | database DIR MB | backup DIR ARCHIVE\n", argv[0]);
        return 2;
    }
    std::string const command = argv[1];
    if (command == "small") return GenerateSmall(argv[2], std::atol(argv[3]));
    if (command == "database") return GenerateDatabase(argv[2], std::atol(argv[3]));
    if (command == "backup") return Backup(argv[2], argv[3]);
    return 2;
}
