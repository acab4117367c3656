/*
 * Tests three sides of ArchiveStep: the entry and display names it gives to source paths, the
 * message for a result code, and the check that reads a finished archive back. The name test needs
 * just a list of files; the check runs on real archives made by zip and 7z in a temporary
 * directory. Result 3, which the check returns for an archive it cannot accept, is also the code
 * whose message reports a failed verification.
 */
#include "backup/ArchiveStep.h"

#include "BackupTestSupport.h"
#include "fixtures/InstallationFixture.h"

#include <gtest/gtest.h>

#include <fstream>

using zavtest::InstallationFixture;

namespace {

class BackupArchive : public ::testing::Test {
protected:
    void SetUp() override {
        backuptest::InstallStrings();
        ASSERT_TRUE(inst.Ok()) << inst.Error().Str();
    }
    InstallationFixture inst;
};

TEST_F(BackupArchive, EntryAndDisplayNames) {
    Chaine const folders = inst.Special(6);
    Chaine const shared = inst.Special(3);
    ESavedFiles files;
    files.AddFile(folders + "\\Durand", "", "Dossiers\\Durand");
    files.AddFile(folders + "\\Durand\\Infos.btr", "Infos.btr", "Dossiers\\Durand");
    files.AddFile(folders + "\\Durand\\COMPTA.0\\a.btr", "COMPTA.0\\a.btr", "Dossiers\\Durand");
    // The archive directory differs from the one on disk, so the entry name must come from the
    // list (Durand2) and the display name from the path (Sub\Durand).
    files.AddFile(folders + "\\Sub\\Durand\\x.btr", "x.btr", "Dossiers\\Durand2");
    files.AddFile(shared + "\\Config\\app.ini", "Config\\app.ini", "");
    files.AddFile("D:\\Elsewhere\\Dossiers\\Martin\\m.btr", "Dossiers\\Martin\\m.btr", "");
    ArchiveStep step(ESaveData(), files);

    struct Case {
        Chaine source;
        char const* name;
        char const* display;
    } const cases[] = {
        {folders + "\\Durand\\Infos.btr", "Dossiers/Durand/Infos.btr", "Durand\\Infos.btr"},
        {folders + "\\Durand\\", "Dossiers/Durand", "Durand"},
        {folders + "/Durand/COMPTA.0/a.btr", "Dossiers/Durand/COMPTA.0/a.btr", "Durand\\COMPTA.0\\a.btr"},
        {folders + "\\Sub\\Durand\\x.btr", "Dossiers/Durand2/x.btr", "Sub\\Durand\\x.btr"},
        {shared + "\\Config\\app.ini", "Config/app.ini", "Config\\app.ini"},
        {"D:\\Elsewhere\\Dossiers\\Martin\\m.btr", "Dossiers/Martin/m.btr", "Martin\\m.btr"},
        {folders + "\\Durand\\unlisted.btr", "", "Durand\\unlisted.btr"},
        {"D:\\unlisted.btr", "", ""},
    };
    for (Case const& c : cases) {
        // A value left over from before would show here: the last case expects an empty display
        // name, so EntryName has to clear it.
        Chaine display = "stale";
        EXPECT_EQ(step.EntryName(c.source, display), c.name) << c.source.Str();
        EXPECT_EQ(display, c.display) << c.source.Str();
    }
}

TEST_F(BackupArchive, MessagesOfTheResultCodes) {
    struct Case {
        int result;
        unsigned id;
    } const cases[] = {{0, 10768},  {3, 10801},  {4, 10766},  {7, 10767}, {9, 10765},
                       {14, 10770}, {15, 10770}, {12, 10769}, {-1, 10769}};
    for (Case const& c : cases) {
        EXPECT_EQ(ArchiveStep::MessageForResult(c.result), Chaine(c.id)) << c.result;
        // Two empty texts would also compare equal, so this makes sure that the id has a text in
        // the installed table.
        EXPECT_FALSE(ArchiveStep::MessageForResult(c.result).IsEmpty());
    }
}

TEST_F(BackupArchive, CheckReadsTheArchiveBack) {
    std::string const dir = InstallationFixture::MakeTempDir("archivecheck");
    std::string content;
    // A fixed seed gives the same bytes in each run. The top byte of each step hardly compresses,
    // so the 200000 bytes keep about that size in the archive and offset 100000 falls within the
    // file's data.
    for (unsigned x = 12345; content.size() < 200000;) {
        x = x * 1103515245u + 12345u;
        content += static_cast<char>(x >> 24);
    }
    InstallationFixture::WriteFile(dir + "/in/a.bin", content);
    // Starts at -1 so that a status that was not filled in fails the assertion below.
    int status = -1;
    backuptest::Shell(
        "cd '" + dir + "' && zip -q -r plain.zip in && 7z a -tzip -mem=AES256 -psecret -bd -y aes.zip in >/dev/null",
        &status);
    ASSERT_EQ(status, 0);
    Chaine const plain = inst.Windows(dir + "/plain.zip");
    Chaine const aes = inst.Windows(dir + "/aes.zip");
    EXPECT_EQ(ArchiveStep::CheckArchive(plain, ""), 0);
    EXPECT_EQ(ArchiveStep::CheckArchive(aes, "secret"), 0);
    EXPECT_EQ(ArchiveStep::CheckArchive(aes, "wrong"), 3);
    EXPECT_EQ(ArchiveStep::CheckArchive(inst.Windows(dir + "/missing.zip"), ""), 3);

    // A damaged byte inside the compressed data fails the check.
    {
        std::fstream file(dir + "/plain.zip", std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(100000);
        char const damage[4] = {'\x55', '\x55', '\x55', '\x55'};
        file.write(damage, sizeof damage);
    }
    EXPECT_EQ(ArchiveStep::CheckArchive(plain, ""), 3);
    InstallationFixture::RemoveTree(dir);
}

}  // namespace
