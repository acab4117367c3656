#include "platform/PathMap.h"
#include "platform/Win32.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class PathMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir / "ZAV/Dossiers/DURAND");
        std::filesystem::create_directories(dir / "\xC3\x89t\xC3\xA9");  // "Été" in UTF-8
        TempDir::Write(dir / "ZAV/Dossiers/DURAND/Infos.btr", "x");
        // The cases address this drive as C: and expect dir.Path() itself for its root, so neither
        // the lower-case letter nor the added slash may show in a result.
        PathMap::SetDrive('c', dir.Path() + "/");
    }
    void TearDown() override {
        PathMap::ClearDrives();
        PathMap::SetUncRoot("");
    }
    // For paths that must translate. A refusal is recorded with its error code but does not stop
    // the test; the caller then compares whatever string it got.
    std::string Posix(const char* windows) {
        std::string posix;
        DWORD error = 0;
        EXPECT_TRUE(PathMap::ToPosix(windows, posix, &error)) << windows << " error " << error;
        return posix;
    }
    TempDir dir;
};

TEST_F(PathMapTest, MapsDrivesSeparatorsCaseAndEncoding) {
    const struct {
        const char* windows;
        std::string posix;
    } cases[] = {
        {"C:\\ZAV\\Dossiers\\DURAND\\Infos.btr", dir / "ZAV/Dossiers/DURAND/Infos.btr"},
        {"c:\\zav\\DOSSIERS\\durand\\INFOS.BTR", dir / "ZAV/Dossiers/DURAND/Infos.btr"},
        {"C:/zav//Dossiers\\.\\x\\..\\Durand\\", dir / "ZAV/Dossiers/DURAND"},
        // Windows-1252 "ÉTÉ" folds onto the UTF-8 directory "Été"; a new name keeps its case.
        {"C:\\\xC9T\xC9\\Nouveau.txt", dir / "\xC3\x89t\xC3\xA9/Nouveau.txt"},
        {"C:\\zav\\Absent\\Sous", dir / "ZAV/Absent/Sous"},
        {"C:\\..\\..\\zav", dir / "ZAV"},  // ".." stops at the drive root
        {"C:\\", dir.Path()},
        {"C:", dir.Path()},
        {"Z:\\", "/"},
    };
    for (const auto& c : cases) EXPECT_EQ(Posix(c.windows), c.posix) << c.windows;
}

// Two codes are told apart: ERROR_PATH_NOT_FOUND for an empty path or a drive or share that is not
// mapped, ERROR_INVALID_NAME for a path without a full drive root or with a character Windows
// forbids.
TEST_F(PathMapTest, RefusesPathsItCannotPlace) {
    const struct {
        const char* windows;
        DWORD error;
    } cases[] = {
        {"", ERROR_PATH_NOT_FOUND},
        {"relatif\\x.txt", ERROR_INVALID_NAME},
        {"\\sans\\lecteur", ERROR_INVALID_NAME},
        {"C:relatif", ERROR_INVALID_NAME},
        {"Q:\\x", ERROR_PATH_NOT_FOUND},
        {"\\\\serveur\\partage\\x", ERROR_PATH_NOT_FOUND},  // no UNC root set
        {"C:\\a<b", ERROR_INVALID_NAME},
        {"C:\\a|b\\c", ERROR_INVALID_NAME},
        {"C:\\a\"b", ERROR_INVALID_NAME},
        {"C:\\a*", ERROR_INVALID_NAME},
        {"C:\\a\x01", ERROR_INVALID_NAME},
        {"C:\\a:b", ERROR_INVALID_NAME},
    };
    for (const auto& c : cases) {
        std::string posix;
        DWORD error = 0;
        EXPECT_FALSE(PathMap::ToPosix(c.windows, posix, &error)) << c.windows;
        EXPECT_EQ(error, c.error) << c.windows;
    }
}

TEST_F(PathMapTest, UncPathsAndDriveChanges) {
    std::filesystem::create_directories(dir / "unc/srv/Share");
    PathMap::SetUncRoot(dir / "unc");
    // Server and share are looked up as directories below the UNC root without regard to case, so
    // SRV\share finds srv/Share, while the missing x.zip keeps its spelling.
    EXPECT_EQ(Posix("\\\\SRV\\share\\x.zip"), dir / "unc/srv/Share/x.zip");

    PathMap::SetDrive('C', "");
    std::string posix;
    EXPECT_FALSE(PathMap::ToPosix("C:\\x", posix));
    PathMap::SetDrive('Z', dir.Path());
    EXPECT_EQ(Posix("Z:\\zav"), dir / "ZAV");
    // Clearing brings Z: back to the POSIX root instead of leaving it unmapped.
    PathMap::ClearDrives();
    EXPECT_EQ(Posix("Z:\\tmp"), "/tmp");
}

// Needs a case-sensitive file system, where both directories can exist side by side. 'A' is 0x41
// and 'a' is 0x61, so ABC sorts first and is the answer for Abc, which matches neither exactly.
TEST_F(PathMapTest, AmbiguousCaseChoosesTheSameEntryEveryTime) {
    std::filesystem::create_directories(dir / "abc");
    std::filesystem::create_directories(dir / "ABC");
    EXPECT_EQ(Posix("C:\\Abc"), dir / "ABC");  // smallest in byte order
    EXPECT_EQ(Posix("C:\\abc"), dir / "abc");  // an exact match wins
}

// The case-insensitive lookup keeps an index of each directory it read: changes made
// outside the layer, and the layer's own, must show in the next lookups.
TEST_F(PathMapTest, LookupsFollowChangesToTheDirectory) {
    const std::string dossiers = dir / "ZAV/Dossiers";
    // With no entry on disk the caller's spelling comes back, so MARTIN or Martin in the result
    // tells whether the lookup saw the directory.
    EXPECT_EQ(Posix("C:\\ZAV\\Dossiers\\MARTIN"), dossiers + "/MARTIN");  // indexes Dossiers
    std::filesystem::create_directories(dossiers + "/Martin");            // behind the layer's back
    EXPECT_EQ(Posix("C:\\ZAV\\Dossiers\\MARTIN"), dossiers + "/Martin");

    std::filesystem::remove(dossiers + "/Martin");
    EXPECT_EQ(Posix("C:\\ZAV\\Dossiers\\MARTIN"), dossiers + "/MARTIN");

    ASSERT_TRUE(CreateDirectoryA("C:\\ZAV\\Dossiers\\Dupont", nullptr));
    EXPECT_EQ(Posix("C:\\zav\\dossiers\\DUPONT"), dossiers + "/Dupont");
    ASSERT_TRUE(MoveFileA("C:\\ZAV\\Dossiers\\Dupont", "C:\\ZAV\\Dossiers\\Durand2"));
    EXPECT_EQ(Posix("C:\\zav\\dossiers\\DUPONT"), dossiers + "/DUPONT");
    EXPECT_EQ(Posix("C:\\zav\\dossiers\\DURAND2"), dossiers + "/Durand2");
    ASSERT_TRUE(RemoveDirectoryA("C:\\ZAV\\Dossiers\\durand2"));
    EXPECT_EQ(Posix("C:\\zav\\dossiers\\DURAND2"), dossiers + "/DURAND2");

    // A replacing move within a directory and a move to another indexed directory.
    ASSERT_TRUE(CreateDirectoryA("C:\\ZAV\\Dossiers\\Staged", nullptr));
    ASSERT_TRUE(MoveFileExA("C:\\ZAV\\Dossiers\\Staged", "C:\\ZAV\\Dossiers\\Kept2", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(Posix("C:\\zav\\dossiers\\STAGED"), dossiers + "/STAGED");
    EXPECT_EQ(Posix("C:\\zav\\dossiers\\KEPT2"), dossiers + "/Kept2");
    // Looking up a missing name first makes an index of DURAND exist, so the move below has two
    // indexes to keep right: Kept2 must leave one and Moved must enter the other.
    EXPECT_EQ(Posix("C:\\zav\\dossiers\\durand\\MOVED"), dossiers + "/DURAND/MOVED");  // indexes DURAND
    ASSERT_TRUE(MoveFileA("C:\\ZAV\\Dossiers\\Kept2", "C:\\ZAV\\Dossiers\\DURAND\\Moved"));
    EXPECT_EQ(Posix("C:\\zav\\dossiers\\KEPT2"), dossiers + "/KEPT2");
    EXPECT_EQ(Posix("C:\\zav\\dossiers\\durand\\MOVED"), dossiers + "/DURAND/Moved");
}

TEST_F(PathMapTest, FromPosixChoosesTheLongestDrive) {
    // D: lies inside C:, and Z: covers everything, so a path below ZAV fits three drives and the
    // one with the longest directory wins: dir/ZAV/Dossiers becomes D:\Dossiers, not
    // C:\ZAV\Dossiers.
    PathMap::SetDrive('D', dir / "ZAV");
    const struct {
        std::string posix;
        const char* windows;
    } cases[] = {
        {"/home/me/backup.zip", "Z:\\home\\me\\backup.zip"},
        {"/", "Z:\\"},
        {dir.Path(), "C:\\"},
        {dir / "other//./x", "C:\\other\\x"},
        {dir / "ZAV/Dossiers", "D:\\Dossiers"},
        {dir / "ZAVX", "C:\\ZAVX"},  // a prefix of a name is not a directory
        {dir / "\xC3\x89t\xC3\xA9", "C:\\\xC9t\xE9"},
    };
    for (const auto& c : cases) {
        Chaine windows;
        EXPECT_TRUE(PathMap::FromPosix(c.posix, windows)) << c.posix;
        EXPECT_EQ(windows.Str(), c.windows) << c.posix;
    }
    std::filesystem::create_directories(dir / "unc/srv/share");
    PathMap::SetUncRoot(dir / "unc");
    Chaine windows;
    EXPECT_TRUE(PathMap::FromPosix(dir / "unc/srv/share/a", windows));
    EXPECT_EQ(windows.Str(), "\\\\srv\\share\\a");
}

TEST_F(PathMapTest, NamesWindowsCannotHoldAreReportedNotRenamed) {
    const struct {
        std::string posix;
        bool ok;
        const char* windows;  // what is shown, '?' in place of what cannot be written
    } cases[] = {
        {"Infos.btr", true, "Infos.btr"},
        {"r\xC3\xA9sum\xC3\xA9 \xE2\x82\xAC.txt", true, "r\xE9sum\xE9 \x80.txt"},  // é and € exist in 1252
        {"\xE6\x97\xA5\xE6\x9C\xAC.txt", false, "??.txt"},                         // CJK
        {"a:b", false, "a?b"},
        {"a\\b", false, "a?b"},
        {"quoi?", false, "quoi?"},
        {"tab\there", false, "tab?here"},
        {"bad\xFFutf8", false, "bad?utf8"},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        Chaine name;
        EXPECT_EQ(PathMap::NameFromPosix(c.posix, name), c.ok) << c.posix;
        EXPECT_EQ(name.Str(), c.windows) << c.posix;
    }
    Chaine path;
    EXPECT_FALSE(PathMap::FromPosix(dir / "x/a:b/c", path));
    EXPECT_EQ(path.Str(), "C:\\x\\a?b\\c");
    EXPECT_FALSE(PathMap::FromPosix("relative/x", path));
}

// One path as a person reads it: POSIX when it maps (found with its case on disk),
// else the Windows text as UTF-8.
TEST_F(PathMapTest, APathShowsInPosixFormWhenItMaps) {
    const struct {
        Chaine windows;
        std::string shown;
    } cases[] = {
        {"c:\\zav\\dossiers\\Soci\xE9t\xE9.btr", dir / "ZAV/Dossiers/Soci\xC3\xA9t\xC3\xA9.btr"},
        {"Z:\\tmp", "/tmp"},
        {"Q:\\Donn\xE9"
         "es",
         "Q:\\Donn\xC3\xA9"
         "es"},                                    // no such drive
        {"Dossiers\\Durand", "Dossiers\\Durand"},  // relative to nothing known
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(PathMap::ShownPath(c.windows), c.shown) << c.windows.c_str();
}

// The drive-map paths inside a message, as a person reads them (UTF-8 text).
TEST_F(PathMapTest, PathsInsideATextShowInPosixForm) {
    const std::string ete = "\xC3\x89t\xC3\xA9";  // "Été"
    std::filesystem::create_directories(dir / (ete + "/Mon dossier"));
    std::filesystem::create_symlink("/nulle part", dir / (ete + "/Mon dossier/lien x.btr"));  // points nowhere
    const std::string infos = dir / "ZAV/Dossiers/DURAND/Infos.btr";
    const struct {
        std::string text, shown;
    } cases[] = {
        // Blanks and accents: the path runs as far as the longest entry on disk, a link included.
        {"Le fichier \xC2\xAB C:\\" + ete + "\\Mon dossier\\lien x.btr \xC2\xBB est un lien.",
         "Le fichier \xC2\xAB " + (dir / (ete + "/Mon dossier/lien x.btr")) + " \xC2\xBB est un lien."},
        {"\xC2\xAB"
         "C:\\zav\\dossiers\\durand\xC2\xBB",
         "\xC2\xAB" + (dir / "ZAV/Dossiers/DURAND") + "\xC2\xBB"},
        {"Sauvegarde du fichier 'C:\\ZAV\\Dossiers\\DURAND\\Infos.btr' (40%)...",
         "Sauvegarde du fichier '" + infos + "' (40%)..."},
        {"De C:\\ZAV vers Z:\\tmp\\nouveau dossier.", "De " + (dir / "ZAV") + " vers /tmp/nouveau dossier."},
        {"C:\\ZAV\\Dossiers\nSupprimez-le.", (dir / "ZAV/Dossiers") + "\nSupprimez-le."},
        // Texts that only look like a path, unknown drives, names without a Windows-1252 form.
        {"Ratio 1:\\2, AP:\\x, \xC3\xA9"
         "C:\\x",
         "Ratio 1:\\2, AP:\\x, \xC3\xA9"
         "C:\\x"},
        {"Lecteur Q:\\Donnees absent", "Lecteur Q:\\Donnees absent"},
        {"C:\\ZAV\\\xE6\x97\xA5\xE6\x9C\xAC", "C:\\ZAV\\\xE6\x97\xA5\xE6\x9C\xAC"},
        {"Aucun chemin ici.", "Aucun chemin ici."},
        // A progress line's file name (the archive's, relative) with this system's separators...
        {"Sauvegarde du fichier 'Durand\\COMPTA.0\\Ecritures.btr' (40%)...",
         "Sauvegarde du fichier 'Durand/COMPTA.0/Ecritures.btr' (40%)..."},
        {"Restauration du fichier 'Dossiers\\Durand\\l'an\\x.btr' (100%)...",
         "Restauration du fichier 'Dossiers/Durand/l'an/x.btr' (100%)..."},
        // ...and nothing else: a company name or a text that only looks like one stays.
        {"DUPONT FILS\\SA", "DUPONT FILS\\SA"},
        {"Fichier 'a\\b' (beaucoup%)...", "Fichier 'a\\b' (beaucoup%)..."},
        {"Fichier 'a\\b' (40%)", "Fichier 'a\\b' (40%)"},
    };
    for (const auto& c : cases) EXPECT_EQ(PathMap::ShownText(c.text), c.shown) << c.text;
}

}  // namespace
