/*
 * Tests the backup settings as a plain value: what the constructor changes, what the setters leave
 * alone, when the settings are valid and which paths they exclude. Most tests need no files. The
 * last two build a real installation, because the earlier years and the company name are read from
 * a folder on disk.
 */
#include "backup/ESaveData.h"

#include "fixtures/InstallationFixture.h"
#include "host/folders/EFolder.h"

#include <gtest/gtest.h>

namespace {

// The password, partner password and comment all differ, so a mix-up between constructor arguments
// would show in the getters.
ESaveData Make(char const* destination, ESaveData::_SaveType type = ESaveData::eSaveDossier,
               char const* folder = "C:\\D\\Durand\\Durand.cpt") {
    return ESaveData(destination, "pw", "partner", "comment", folder, type, true);
}

TEST(BackupData, ConstructorNormalisesTheDestination) {
    struct Case {
        char const* given;
        char const* expected;
    } const cases[] = {
        {"C:\\Backups\\", ""},
        {"C:\\B\\save", "C:\\B\\save.zip"},
        {"C:\\B\\SAVE.ZIP", "C:\\B\\SAVE.ZIP"},
        {"C:\\B\\save.zip.old", "C:\\B\\save.zip.old.zip"},
        {"", ""},
    };
    for (Case const& c : cases) EXPECT_EQ(Make(c.given).DestinationPath(), c.expected) << c.given;

    ESaveData const data = Make("C:\\B\\save");
    EXPECT_EQ(data.Password(), "pw");
    EXPECT_EQ(data.PasswordPartenaire(), "partner");
    EXPECT_EQ(data.Commentaire(), "comment");
    EXPECT_TRUE(data.WebSave());
    // Passing a comment and a password does not turn on the flags for using them.
    EXPECT_FALSE(data.UseCommentaire());
    EXPECT_FALSE(data.UsePassWord());
    EXPECT_EQ(data.PathDossier(), "C:\\D\\Durand\\Durand.cpt");
    // The folder path only belongs to a folder backup.
    EXPECT_TRUE(Make("C:\\B\\save", ESaveData::eSaveTotale).PathDossier().IsEmpty());
}

// Only the constructor normalises the destination: the setter keeps save without adding .zip.
TEST(BackupData, SetDestinationStoresAsGiven) {
    ESaveData data;
    data.SetDestinationPath("C:\\B\\save");
    EXPECT_EQ(data.DestinationPath(), "C:\\B\\save");
}

// Default settings are already valid. Choosing a folder backup makes the folder path compulsory,
// and going back to a complete backup lifts that requirement even though the path is empty again.
TEST(BackupData, IsValidRefusesAFolderBackupWithoutFolder) {
    ESaveData data;
    EXPECT_TRUE(data.IsValid());
    data.SetDestinationPath("C:\\B\\save.zip");
    data.SetSaveType(ESaveData::eSaveDossier);
    EXPECT_FALSE(data.IsValid());
    data.SetPathDossier("C:\\D\\x.cpt");
    EXPECT_TRUE(data.IsValid());
    data.SetPathDossier("");
    data.SetSaveType(ESaveData::eSaveTotale);
    EXPECT_TRUE(data.IsValid());
}

TEST(BackupData, ExclusionIsACaseInsensitiveSubstringTest) {
    ESaveData data;
    // Nothing has been added yet, so this match comes from an exclusion that every new object has.
    EXPECT_TRUE(data.IsInPathExclude("D:\\Data\\vornex6.stats\\x.btr"));
    EXPECT_FALSE(data.IsInPathExclude("D:\\Data\\Folder\\x.0\\file.btr"));
    data.AddPathToExclude("\\X.0\\");
    EXPECT_TRUE(data.IsInPathExclude("D:\\Data\\Folder\\x.0\\file.btr"));
    EXPECT_FALSE(data.IsInPathExclude("D:\\Data\\Folder\\X.10\\file.btr"));

    // An empty text is contained in every path, so adding one excludes everything until the list
    // is cleared.
    data.AddPathToExclude("");
    EXPECT_TRUE(data.IsInPathExclude("D:\\anything"));
    data.RemovePathExoExclude();
    EXPECT_TRUE(data.ExcludedPaths().IsEmpty());
    EXPECT_FALSE(data.IsInPathExclude("D:\\anything"));
}

// Changes the copy after copying and then reads the original, which would catch an exclusion list
// that both objects still share.
TEST(BackupData, CopiesAreIndependent) {
    ESaveData data = Make("C:\\B\\save");
    data.AddPathToExclude("\\A\\");
    ESaveData copy(data);
    copy.AddPathToExclude("\\B\\");
    copy.SetPassword("other");
    EXPECT_EQ(data.ExcludedPaths().GetSize(), 1);
    EXPECT_EQ(copy.ExcludedPaths().GetSize(), 2);
    EXPECT_EQ(data.Password(), "pw");
}

// Every year but the highest is excluded, latest first: years 0, 1 and 2 give the fragments for 1
// and then 0. With a single year nothing is excluded and the result is false.
TEST(BackupData, EarlierFinancialYearsAreExcluded) {
    zavtest::InstallationFixture inst;
    ASSERT_TRUE(inst.Ok()) << inst.Error().Str();
    struct Case {
        std::vector<int> exercises;
        bool result;
        std::vector<char const*> fragments;
    } const cases[] = {
        {{0}, false, {}},
        {{0, 1}, true, {"\\COMPTA.0\\"}},
        {{0, 1, 2}, true, {"\\COMPTA.1\\", "\\COMPTA.0\\"}},
    };
    int n = 0;
    for (Case const& c : cases) {
        zavtest::FolderSpec spec;
        // Each case gets its own directory, so the years of one case cannot mix with those of
        // another.
        spec.directory = Chaine::Format("Exo%d", n++);
        spec.exercises = c.exercises;
        zavtest::FolderInfo const info = inst.AddFolder(spec);
        EFolder folder(info.markerPath);
        ESaveData data;
        EXPECT_EQ(data.MakePathExoExclude(folder, "COMPTA"), c.result);
        // This has to stop the test, because the loop below indexes the list up to the expected
        // size.
        ASSERT_EQ(data.ExcludedPaths().Size(), c.fragments.size());
        for (std::size_t i = 0; i < c.fragments.size(); ++i) EXPECT_EQ(data.ExcludedPaths()[i], c.fragments[i]);
    }
}

TEST(BackupData, GetFolderNameReadsTheCompany) {
    zavtest::InstallationFixture inst;
    ASSERT_TRUE(inst.Ok());
    zavtest::FolderSpec spec;
    // The markup characters check that the name comes back exactly as written, without escaping.
    spec.company = "SARL <Durand & Fils>";
    zavtest::FolderInfo const info = inst.AddFolder(spec);
    EXPECT_EQ(ESaveData::GetFolderName(info.markerPath), "SARL <Durand & Fils>");
    // A folder that does not exist gives an empty name.
    EXPECT_TRUE(ESaveData::GetFolderName("C:\\nowhere\\x.cpt").IsEmpty());
}

}  // namespace
