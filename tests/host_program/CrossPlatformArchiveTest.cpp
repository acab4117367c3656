// One archive, both platforms: the archives the Windows build wrote (tests/data/cross-platform,
// with and without a password) restore here through ERestoreEngine with the same bytes in
// every file of the folder; the Linux build's own fixtures, restored by the Windows build,
// are written by the disabled test below.
#include "backup/ESaveData.h"
#include "backup/ESaveEngine.h"
#include "backup/ESaveFilesEngineFolder.h"
#include "backup/ESavedFiles.h"
#include "fixtures/InstallationFixture.h"
#include "fixtures/NullProgress.h"
#include "foundation/IProgress.h"
#include "restore/ERestoreData.h"
#include "restore/ERestoreEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>

using zavtest::FolderInfo;
using zavtest::InstallationFixture;

namespace {

class EndSink : public zavtest::NullProgress {
public:
    void End() override { ended = true; }
    std::atomic<bool> ended{false};
};

const char kPassword[] = "Mot-de-passe \xe9t\xe9";

// The folder both platforms' fixtures hold: the installation's own files and a note.
FolderInfo MakeCrossPlatformFolder(InstallationFixture& inst) {
    FolderInfo folder = inst.AddFolder({.directory = "Durand"});
    InstallationFixture::WriteFile(folder.directoryPosix + "/Notes.txt",
                                   "notes du dossier, \xe9"
                                   "crites sous Windows ou Linux");
    return folder;
}

bool Backup(const FolderInfo& folder, const Chaine& archive, const Chaine& password) {
    const ESaveData config(archive, password, "", "", folder.markerPath, ESaveData::eSaveDossier, false);
    ESavedFiles files;
    ESaveFilesEngineFolder selection;
    EndSink progress;
    ESaveEngine backup;
    if (backup.Start(config, files, &selection, &progress) == 0) return false;
    for (int i = 0; i < 12000 && !backup.IsEnded(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    backup.WaitForWorker();
    return backup.GetThreadState() == ESaveEngine::eThreadSucceeded;
}

std::string Restore(const Chaine& archive, const Chaine& password, const Chaine& directory) {
    EndSink progress;
    ERestoreEngine restore(&progress, new ERestoreData);
    restore.Data()->SetArchivePath(archive);
    restore.Data()->SetPassword(password);
    bool isProtected = false;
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
    return restore.ResultCode() == ERestoreEngine::eResultSuccess ? "" : restore.ResultMessage().Str();
}

// Writes this platform's fixtures into ZAV_FIXTURE_OUT (run by hand, when the archive
// format changes): tests/data/cross-platform/linux-*.zip.
TEST(CrossPlatformArchive, DISABLED_WritesTheLinuxFixtures) {
    const char* out = std::getenv("ZAV_FIXTURE_OUT");
    ASSERT_NE(out, nullptr);
    InstallationFixture inst;
    ASSERT_TRUE(inst.Ok());
    const FolderInfo folder = MakeCrossPlatformFolder(inst);
    for (const auto& [name, password] :
         {std::pair<const char*, const char*>{"linux-plain.zip", ""}, {"linux-password.zip", kPassword}}) {
        const Chaine archive = inst.Special(21) + "\\" + name;
        ASSERT_TRUE(Backup(folder, archive, password));
        ASSERT_TRUE(InstallationFixture::WriteFile(std::string(out) + "/" + name,
                                                   InstallationFixture::ReadFile(inst.Posix(archive))));
    }
}

TEST(CrossPlatformArchive, ArchivesTheWindowsBuildWroteRestoreWithTheSameBytes) {
    InstallationFixture inst;
    ASSERT_TRUE(inst.Ok()) << inst.Error().Str();
    const FolderInfo original = MakeCrossPlatformFolder(inst);
    const std::string data = std::string(ZAV_TEST_DATA) + "/cross-platform/";
    for (const auto& [name, password] :
         {std::pair<const char*, const char*>{"windows-plain.zip", ""}, {"windows-password.zip", kPassword}}) {
        const Chaine archive = inst.Special(21) + "\\" + name;
        ASSERT_TRUE(InstallationFixture::WriteFile(inst.Posix(archive), InstallationFixture::ReadFile(data + name)));
        const Chaine copy = inst.Special(6) + "\\" + Chaine(name).Left(Chaine(name).Length() - 4);
        ASSERT_EQ(Restore(archive, password, copy), "") << name;
        for (const char* file : {"Notes.txt", "Infos.btr", "COMPTA_Donnees1.btr", "COMPTA.1/Exercice.btr"}) {
            const std::string source = InstallationFixture::ReadFile(original.directoryPosix + "/" + file);
            EXPECT_FALSE(source.empty()) << file;
            EXPECT_EQ(InstallationFixture::ReadFile(inst.Posix(copy) + "/" + file), source) << name << ": " << file;
        }
    }
}

}  // namespace
