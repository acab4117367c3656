// The application object's profile lands in the host installation's per-user profile.
#include "classlib/core/CWinApp.h"
#include "host/installation/ProfileStore.h"
#include "fixtures/InstallationFixture.h"
#include "host/installation/Profile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

// Writes and reads profile values through the application object, the installation's Profile and
// an INI store, to show that the first two share one storage and that values come back intact. The
// installation fixture has to exist before the application's profile is used.
TEST(Application, ProfileGoesToTheInstallationsUserProfile) {
    zavtest::InstallationFixture inst;
    ASSERT_TRUE(inst.Ok()) << inst.Error().Str();
    CWinApp app("Appli");
    EXPECT_EQ(app.GetProfileString("Restauration", "Chemin", "aucun"), "aucun");
    ASSERT_TRUE(app.WriteProfileString("Restauration", "Chemin", "C:\\Sauvegardes\\Appli-DURAND-20240305.zip"));
    EXPECT_EQ(Profile::GetString("Restauration", "Chemin"), "C:\\Sauvegardes\\Appli-DURAND-20240305.zip");
    ASSERT_TRUE(app.WriteProfileString("Restauration", "Vide", ""));
    EXPECT_EQ(app.GetProfileString("Restauration", "Vide",
                                   "d\xE9"
                                   "faut"),
              "")
        << "an empty value is not an absent one";
    // The opposite direction from the first check: written as text through Profile, read as a
    // number through the application.
    Profile::WriteString("Restauration", "Compte", "3");
    EXPECT_EQ(app.GetProfileInt("Restauration", "Compte", 0), 3u);
}

// A value is stored on its one line: a line break in it cannot add a section or a key.
TEST(Application, AProfileValueNeverAddsALineOfItsOwn) {
    // A writable array, because mkdtemp replaces the X characters in place with the name it made.
    char pattern[] = "/tmp/zav-profile-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    IniProfileStore store(std::string(pattern) + "/profile.ini");
    ASSERT_TRUE(store.Write("Restauration", "Chemin", "a\n[Piege]\r\nCle=injectee"));
    std::string value;
    EXPECT_FALSE(store.Read("Piege", "Cle", value));
    ASSERT_TRUE(store.Read("Restauration", "Chemin", value));
    // Each line-break character becomes one blank: the lone \n gives one, the \r\n pair gives two.
    EXPECT_EQ(value, "a [Piege]  Cle=injectee");
    std::filesystem::remove_all(pattern);
}

}  // namespace
