// Restore benchmark: restores a folder backup through the engine, printing files per
// second, MB/s and peak memory, with the archive analysis timed apart.
//
//   restore_bench marker DIR            writes the marker file DIR/Bench.cpt, so that a
//                                       backup of DIR is a restorable folder
//   restore_bench restore ARCHIVE DEST  restores the archive's folder into DEST (POSIX paths)
#include "fixtures/InstallationFixture.h"
#include "fixtures/NullProgress.h"
#include "fixtures/PeakMemory.h"
#include "fixtures/RootDrive.h"
#include "host/folders/FolderMarker.h"
#include "resources/resource.h"
#include "restore/ERestoreEngine.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// Waits for the end of the restore; notes when its phases begin: the clean-up of
// earlier staged files (Start), the extraction (the first file's message) and the
// finalisation ("Finalisation...").
class EndSink : public zavtest::NullProgress {
public:
    void Start() override { Note(started_); }
    void SetCurrentStatusMessage(Chaine const& text) override {
        if (text == Chaine(IDS_FINALISATION))
            Note(finalising_);
        else
            Note(extracting_);
    }
    void End() override {
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
        endTime_ = Clock::now();
        changed_.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return ended_; });
    }
    // The phases' times from the run's start; 0 for a phase that was not seen.
    void Print(Clock::time_point runStart) const {
        auto between = [](Clock::time_point from, Clock::time_point to) {
            return from == Clock::time_point() || to == Clock::time_point()
                       ? 0.0
                       : std::chrono::duration<double>(to - from).count();
        };
        std::printf(
            "phases: names check, locks and filter %.2f s, staged clean-up and selection %.2f s, extraction %.2f s, finalisation %.2f s\n",
            between(runStart, started_), between(started_, extracting_), between(extracting_, finalising_),
            between(finalising_, endTime_));
    }

private:
    void Note(Clock::time_point& when) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (when == Clock::time_point()) when = Clock::now();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool ended_ = false;
    Clock::time_point started_, extracting_, finalising_, endTime_;
};

int WriteMarker(std::string const& dir) {
    FolderMarker marker;
    marker.company = "BENCH";
    marker.software = "COMPTA";
    marker.key = 1;
    return marker.Write(dir + "/Bench.cpt") ? 0 : 1;
}

int Restore(std::string const& archive, std::string const& destination) {
    zavtest::InstallationFixture inst;
    if (!inst.Ok()) {
        std::fprintf(stderr, "installation: %s\n", inst.Error().c_str());
        return 1;
    }
    EndSink sink;
    ERestoreEngine engine(&sink, new ERestoreData);
    engine.Data()->SetArchivePath(zavtest::OnRootDrive(archive));
    auto const start = Clock::now();
    bool isProtected = false;
    Chaine error;
    if (engine.ReadArchive(isProtected, error) <= 1 || engine.AnalyseArchive(error) != 1) {
        std::fprintf(stderr, "analysis failed: %s\n", error.ToUtf8().c_str());
        return 1;
    }
    double const analysis = std::chrono::duration<double>(Clock::now() - start).count();
    engine.Data()->SetFolderKey(engine.GetFolderKeys()[0]);
    engine.Data()->SetDestinationPath(zavtest::OnRootDrive(destination));
    auto const runStart = Clock::now();
    if (!engine.Start()) return 1;
    sink.Wait();
    engine.WaitForThread();
    double const run = std::chrono::duration<double>(Clock::now() - runStart).count();
    if (engine.ResultCode() != ERestoreEngine::eResultSuccess) {
        std::fprintf(stderr, "restore failed: %s\n", engine.ResultMessage().ToUtf8().c_str());
        return 1;
    }
    std::uintmax_t bytes = 0;
    long files = 0;
    for (auto const& entry : std::filesystem::recursive_directory_iterator(destination)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        bytes += entry.file_size();
    }
    double const megabytes = static_cast<double>(bytes) / (1024.0 * 1024.0);
    std::printf(
        "restore engine: %ld files, %.1f MB in %.2f s (analysis %.2f s before it): %.1f files/s, %.1f MB/s, "
        "peak memory %.1f MB\n",
        files, megabytes, run, analysis, files / run, megabytes / run, zavtest::PeakMegabytes());
    sink.Print(runStart);
    std::printf("bench-seconds %.3f\n", analysis + run);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s marker DIR | restore ARCHIVE DEST\n", argv[0]);
        return 2;
    }
    std::string const command = argv[1];
    if (command == "marker" && argc == 3) return WriteMarker(argv[2]);
    if (command == "restore" && argc == 4) return Restore(argv[2], argv[3]);
    std::fprintf(stderr, "unknown command %s\n", argv[1]);
    return 2;
}
