// What a host program of its own writes to drive the component's engines, on Linux and on
// Windows alike: the slot a virtual member names, its own progress sink, a backup of a
// folder through ESaveEngine and the restore of an archive through ERestoreEngine, on the
// public headers alone.
#pragma once

#include "backup/ESaveData.h"
#include "backup/ESaveEngine.h"
#include "backup/ESaveFilesEngineFolder.h"
#include "backup/ESavedFiles.h"
#include "foundation/IProgress.h"
#include "restore/ERestoreData.h"
#include "restore/ERestoreEngine.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hostprogram {

// The slot a pointer to a virtual member names (Itanium, as GCC lays it out on MinGW too:
// 1 + the offset in the table); -1 when the member is not virtual.
template <typename Member>
long SlotOf(Member member) {
    struct {
        std::uintptr_t ptr;
        std::ptrdiff_t adj;
    } raw;
    static_assert(sizeof raw == sizeof member);
    std::memcpy(&raw, &member, sizeof raw);
    if ((raw.ptr & 1) == 0) return -1;
    return static_cast<long>((raw.ptr - 1) / sizeof(void*));
}

// The host's own sink: what the engine reports, in order.
class HostProgress : public IProgress {
public:
    void Reset() override { Add("reset"); }
    bool WantCancel() override { return false; }
    void Cancel() override { Add("cancel"); }
    void SetMaxValue(int const& value) override { Add("max " + std::to_string(value)); }
    void SetMinValue(int const& value) override { Add("min " + std::to_string(value)); }
    void SetCurrentPercentage(int const& value) override { last = value; }
    void SetCurrentStatusMessage(Chaine const& text) override { Add("text " + text.Str()); }
    void Start() override { Add("start"); }
    void End() override {
        Add("end");
        ended = true;
    }
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    int last = -1;  // read once the run's thread is joined
    std::atomic<bool> ended{false};

private:
    void Add(const std::string& call) {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(call);
    }
    std::mutex mutex_;
    std::vector<std::string> calls_;
};

// Waits for the backup's end (two minutes at most), then for its worker; whether it ended.
inline bool WaitForEnd(ESaveEngine& engine) {
    for (int i = 0; i < 12000 && !engine.IsEnded(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool ended = engine.IsEnded() != 0;
    engine.WaitForWorker();
    return ended;
}

// The backup of one folder as a host runs it: its settings, the selection, the engine and
// the sink it reports to (the host's own unless one is given).
struct HostBackup {
    HostBackup(const Chaine& marker, const Chaine& archive, const Chaine& password = "", IProgress* sink = nullptr)
        : config(archive, password, "", "", marker, ESaveData::eSaveDossier, false),
          sink(sink != nullptr ? sink : &progress) {}
    // Whether the engine took the backup on.
    bool Start() { return engine.Start(config, files, &selection, sink) != 0; }
    bool Succeeded() { return engine.GetThreadState() == ESaveEngine::eThreadSucceeded; }
    // Started, ended and succeeded.
    bool Run() { return Start() && WaitForEnd(engine) && Succeeded(); }

    const ESaveData config;
    ESavedFiles files;
    ESaveFilesEngineFolder selection;
    HostProgress progress;
    IProgress* const sink;
    ESaveEngine engine;
};

// Restores the folder DURAND of the archive into directory, every exercise; the reason
// when it did not succeed or never said its end, empty when it did.
inline std::string RestoreFolder(const Chaine& archive, const Chaine& password, const Chaine& directory) {
    HostProgress progress;
    ERestoreEngine restore(&progress, new ERestoreData);
    restore.Data()->SetArchivePath(archive);
    restore.Data()->SetPassword(password);
    bool isProtected = password.IsEmpty();  // the opposite of the archive's, so the read must say it
    Chaine error;
    if (restore.ReadArchive(isProtected, error) <= 1) return "read: " + error.Str();
    if (isProtected != !password.IsEmpty()) return "protection not as written";
    if (restore.AnalyseArchive(error) != 1) return "analysis: " + error.Str();
    restore.Data()->SetFolderKey("DURAND");
    restore.Data()->SetDestinationPath(directory);
    restore.Data()->SetExercice(-1);
    if (!restore.Start()) return "not started";
    for (int i = 0; i < 12000 && !progress.ended; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    restore.WaitForThread();
    if (restore.ResultCode() != ERestoreEngine::eResultSuccess) return restore.ResultMessage().Str();
    return progress.ended ? "" : "no end reported";
}

}  // namespace hostprogram
