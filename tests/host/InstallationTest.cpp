/*
 * Tests an installation laid out on disk, reached through process-wide state that Open sets and
 * Close clears. Settings, profile strings, numbered directories and the temporary directory are
 * read through calls that name no installation, so they answer from the current one, and
 * constructing the fixture has to come first. Tests of persistence write, open the same root again
 * and only then read. Answers are Windows paths on drive C:, which the fixture maps to host paths
 * for checks on the disk.
 */
#include "fixtures/InstallationFixture.h"
#include "host/installation/Installation.h"
#include "host/installation/Profile.h"
#include "host/installation/RuntimeSettings.h"
#include "host/tools/EHostedOptions.h"
#include "host/tools/TempDirectory.h"
#include "host/tools/WebURL.h"
#include "host/utility/SpecialZAVPath.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;
using zavtest::InstallationFixture;

TEST(Installation, CreatedLayoutIsReadBackAfterReopening) {
    InstallationFixture inst;
    ASSERT_TRUE(inst.Ok()) << inst.Error().Str();
    // Without this, the reads below could be answered from what the fixture left in memory instead
    // of from the files it created.
    Installation::Close();
    ASSERT_EQ(Installation::Current(), nullptr);
    ASSERT_TRUE(Installation::Open(inst.Root()));

    EXPECT_EQ(RuntimeSettings::Get("App.Name"), "Appli");
    // Setting names match in any case: this gives the same value as "App.ShortName".
    EXPECT_EQ(RuntimeSettings::Get("app.shortname"), "Appli");
    EXPECT_EQ(RuntimeSettings::Get("cdLangID"), "1036");
    EXPECT_FALSE(RuntimeSettings::Exists("App.Unknown"));
    EXPECT_EQ(RuntimeSettings::ApplicationTitle(), "Appli Gestion");
    EXPECT_EQ(RuntimeSettings::PublisherShortName(), "Zav");
    EXPECT_EQ(GetZAVWebURL(11), "https://sauvegarde.zav.example/");
    EXPECT_TRUE(GetZAVWebURL(12).IsEmpty());

    const auto& apps = Installation::Current()->Applications();
    // Fatal on purpose, since the indexing below would run past the end of a shorter list.
    ASSERT_EQ(apps.size(), 3u);
    EXPECT_EQ(apps[0].software, "COMPTA");
    EXPECT_EQ(apps[0].extension, "cpt");
    // The literal is UTF-8 while Chaine holds Windows-1252, so it must be converted or the "é"
    // would never compare equal.
    EXPECT_EQ(apps[0].name, Chaine::FromUtf8("Appli Comptabilité"));

    // Drive C: is ROOT/C; the shared data directory holds Config and Common.
    EXPECT_EQ(SpecialZAVPath::Get(3, 0), "C:\\ZAV\\Partage");
    const std::string shared = inst.SpecialPosix(3);
    EXPECT_EQ(shared, inst.Root() + "/C/ZAV/Partage");
    EXPECT_TRUE(fs::is_directory(shared + "/Config"));
    EXPECT_TRUE(fs::is_regular_file(shared + "/Common/Banques.btr"));
    EXPECT_TRUE(fs::is_directory(inst.SpecialPosix(21)));
    EXPECT_TRUE(fs::is_regular_file(inst.SpecialPosix(10) + "/Standard.ewg"));
}

TEST(Installation, SettingsChangesSurviveSaveAndFallBackToTheTitle) {
    InstallationFixture inst;
    ASSERT_TRUE(inst.Ok());
    Installation* current = Installation::Current();
    // The two fallbacks are reached differently: this setting is missing, the next is present but
    // empty. Both must give the longer title, so "Zav" becomes "Zav Logiciels de Gestion".
    current->RemoveSetting("App.Name");
    current->SetSetting("App.SocietyNameAbrev", "");
    // The two flags differ so that storing them in swapped order would show after reopening.
    current->SetHosted(true, false);
    ASSERT_TRUE(current->Save());
    ASSERT_TRUE(Installation::Open(inst.Root()));

    EXPECT_FALSE(RuntimeSettings::Exists("App.Name"));
    EXPECT_EQ(RuntimeSettings::ApplicationName(), "Appli Gestion");
    EXPECT_EQ(RuntimeSettings::PublisherShortName(), "Zav Logiciels de Gestion");
    EXPECT_TRUE(EHostedOptions::Instance().hosted);
    EXPECT_FALSE(EHostedOptions::Instance().exempt);
}

TEST(Installation, SettingValuesCannotAddLines) {
    InstallationFixture inst;
    ASSERT_TRUE(inst.Ok());
    // Written as is, this value would end its own line and add a second App.ShortName, which
    // reopening could then read as "Pirate".
    Installation::Current()->SetSetting("App.Name", "X\n[Parametres]\nApp.ShortName=Pirate");
    ASSERT_TRUE(Installation::Current()->Save());
    ASSERT_TRUE(Installation::Open(inst.Root()));
    EXPECT_EQ(RuntimeSettings::Get("App.ShortName"), "Appli");
}

TEST(Installation, NothingIsAnsweredWithoutAnInstallation) {
    // Makes the result independent of the tests run earlier in the same process.
    Installation::Close();
    EXPECT_TRUE(SpecialZAVPath::Get(3, 0).IsEmpty());
    EXPECT_TRUE(RuntimeSettings::Get("App.Name").IsEmpty());
    EXPECT_TRUE(GetTempAppDirectory().IsEmpty());
    EXPECT_FALSE(Profile::WriteString("Restauration", "Chemin", "x"));
    EXPECT_FALSE(Installation::Open("/nonexistent/zav"));
}

TEST(SpecialZAVPath, NotExistActions) {
    InstallationFixture inst;
    ASSERT_TRUE(inst.Ok());
    // Taken before the removal, so that the checks below can look at the disk without another
    // lookup.
    const std::string backups = inst.SpecialPosix(21);
    fs::remove_all(backups);

    // The order matters: eNotExistReturn gives the path without creating it, so eNotExistEmpty
    // still finds it missing. After eNotExistCreate the same eNotExistEmpty call gives the path.
    EXPECT_EQ(SpecialZAVPath::Get(21, SpecialZAVPath::eNotExistReturn), "C:\\ZAV\\Sauvegardes");
    EXPECT_FALSE(fs::exists(backups));
    EXPECT_TRUE(SpecialZAVPath::Get(21, SpecialZAVPath::eNotExistEmpty).IsEmpty());
    EXPECT_EQ(SpecialZAVPath::Get(21, SpecialZAVPath::eNotExistCreate), "C:\\ZAV\\Sauvegardes");
    EXPECT_TRUE(fs::is_directory(backups));
    EXPECT_EQ(SpecialZAVPath::Get(21, SpecialZAVPath::eNotExistEmpty), "C:\\ZAV\\Sauvegardes");

    // Unknown numbers and absent legacy directories give nothing, whatever the action.
    for (int action : {0, 1, 2}) EXPECT_TRUE(SpecialZAVPath::Get(99, action).IsEmpty());
    EXPECT_TRUE(SpecialZAVPath::Get(1).IsEmpty());
    EXPECT_TRUE(SpecialZAVPath::Get(2).IsEmpty());
    inst.AddLegacyDirectories();
    EXPECT_EQ(SpecialZAVPath::Get(1), "C:\\ZAV\\Ancien\\Dossiers");
    EXPECT_EQ(SpecialZAVPath::Get(2), "C:\\ZAV\\Ancien\\Config");
    // Presence is checked at each call: the path given just before is not remembered once its
    // directory is gone.
    fs::remove_all(inst.Posix("C:\\ZAV\\Ancien\\Config"));
    EXPECT_TRUE(SpecialZAVPath::Get(2).IsEmpty());
}

TEST(Profile, StringsPersistPerUserAndIgnoreCase) {
    InstallationFixture inst;
    ASSERT_TRUE(inst.Ok());
    EXPECT_EQ(Profile::GetString("Restauration", "Chemin", "none"), "none");
    const Chaine archive = Chaine::FromUtf8("C:\\ZAV\\Sauvegardes\\Appli-Société-20240305.zip");
    ASSERT_TRUE(Profile::WriteString("Restauration", "Chemin", archive));
    ASSERT_TRUE(Profile::WriteInt("Restauration", "Compteur", 42));
    // The same key under another section, to show that it does not overwrite the archive path
    // stored under "Restauration".
    ASSERT_TRUE(Profile::WriteString("Autre", "Chemin", "autre"));

    ASSERT_TRUE(Installation::Open(inst.Root()));
    // Section and key are both spelled in another case than when written, and the "é" in the value
    // has to survive the trip through the file.
    EXPECT_EQ(Profile::GetString("RESTAURATION", "chemin"), archive);
    EXPECT_EQ(Profile::GetInt("Restauration", "Compteur"), 42);
    EXPECT_EQ(Profile::GetString("Autre", "Chemin"), "autre");
    // The profile lives in the user's own directory, not in the shared data.
    EXPECT_TRUE(fs::is_regular_file(Installation::Current()->UserDirectory() + "/profile.ini"));
}

TEST(TempDirectory, IsPrivateToTheUser) {
    InstallationFixture inst;
    ASSERT_TRUE(inst.Ok());
    const Chaine temp = GetTempAppDirectory();
    ASSERT_FALSE(temp.IsEmpty());
    const std::string posix = inst.Posix(temp);
    struct stat st {};
    ASSERT_EQ(stat(posix.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // st_mode also carries the file type, so the mask keeps the permission bits alone; 0700 leaves
    // access to the owner only.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Loosened permissions are closed again.
    chmod(posix.c_str(), 0777);
    // This call is what puts 0700 back on the existing directory, so it must come before the
    // second stat.
    EXPECT_EQ(GetTempAppDirectory(), temp);
    ASSERT_EQ(stat(posix.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}
