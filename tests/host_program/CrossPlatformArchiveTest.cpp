// One archive, both platforms: the archives the Windows build wrote (tests/data/cross-platform,
// with and without a password) restore here through ERestoreEngine with the same bytes in
// every file of the folder; the Linux build's own fixtures, restored by the Windows build,
// are written by the disabled test below.
#include "HostEngineRuns.h"

#include "fixtures/InstallationFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

using hostprogram::HostBackup;
using hostprogram::RestoreFolder;
using zavtest::FolderInfo;
using zavtest::InstallationFixture;

namespace {

const char kPassword[] = "Mot-de-passe \xe9t\xe9";

// The folder both platforms' fixtures hold: the installation's own files and a note.
FolderInfo MakeCrossPlatformFolder(InstallationFixture& inst) {
    FolderInfo folder = inst.AddFolder({.directory = "Durand"});
    InstallationFixture::WriteFile(folder.directoryPosix + "/Notes.txt",
                                   "notes du dossier, \xe9"
                                   "crites sous Windows ou Linux");
    return folder;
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
        ASSERT_TRUE(HostBackup(folder.markerPath, archive, password).Run());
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
        ASSERT_EQ(RestoreFolder(archive, password, copy), "") << name;
        for (const char* file : {"Notes.txt", "Infos.btr", "COMPTA_Donnees1.btr", "COMPTA.1/Exercice.btr"}) {
            const std::string source = InstallationFixture::ReadFile(original.directoryPosix + "/" + file);
            EXPECT_FALSE(source.empty()) << file;
            EXPECT_EQ(InstallationFixture::ReadFile(inst.Posix(copy) + "/" + file), source) << name << ": " << file;
        }
    }
}

}  // namespace
