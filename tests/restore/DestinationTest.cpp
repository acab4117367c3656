// Destination checks: proposed directory, free and occupied directories, existing and
// protected folders, the host's open folder.
#include "RestoreTestSupport.h"

#include "classlib/core/CWinApp.h"
#include "foundation/ZAVSaveRestoreApp.h"
#include "host/folders/EDynFolders.h"
#include "host/utility/CCryptPassword.h"

using namespace restoretest;
using zavtest::FolderInfo;
using zavtest::InstallationFixture;

namespace {

// The host application: counts the requests to let go of its open data.
class HostApp : public CWinApp, public ZAVSaveRestoreApp {
public:
    void ReleaseOpenData() override { ++releases; }
    int releases = 0;
};

class Destination : public RestoreTest {
protected:
    void SetUp() override {
        RestoreTest::SetUp();
        durand = inst.AddFolder({.directory = "Durand", .exercises = {0, 1}});
        Choose(ZipFolders("durand.zip", "Durand"), "DURAND");
    }
    FolderInfo durand;
};

TEST_F(Destination, FreeDirectoriesHoldNothingOrThisSameFolder) {
    struct Case {
        char const* label;
        std::vector<std::string> files;
        bool free;
    };
    std::vector<Case> const cases = {
        {"missing directory", {}, true},
        {"same marker, other case", {"DURAND.CPT"}, true},
        {"same marker with data", {"Durand.cpt", "Infos.btr", "COMPTA.0/Exercice.btr"}, true},
        {"another folder's marker", {"Martin.cpt"}, false},
        {"this marker beside another", {"Durand.cpt", "sub/Martin.cpt"}, false},
        {"unrelated file", {"notes.txt"}, false},
        {"another application's marker only", {"Durand.gco"}, false},
    };
    int n = 0;
    for (Case const& c : cases) {
        Chaine const directory = inst.Special(6) + Chaine::Format("\\Cible%d", ++n);
        for (std::string const& file : c.files)
            InstallationFixture::WriteFile(inst.Posix(directory) + "/" + file, "x");
        EXPECT_EQ(engine->IsDestinationFree(directory), c.free) << c.label;
        Data().SetDestinationPath(directory);
        EXPECT_EQ(engine->IsDestinationFree(""), c.free) << c.label;
    }
}

TEST_F(Destination, ExistingAndProtectedFoldersAndOneExercise) {
    FolderInfo const protege = inst.AddFolder({.directory = "Protege", .title = "Durand", .password = "secret"});
    Chaine const infosOnly = inst.Special(6) + "\\InfosSeul";
    InstallationFixture::WriteFile(inst.Posix(infosOnly) + "/Infos.btr", "i");
    struct Case {
        char const* label;
        Chaine destination;
        int exercise;
        int expected;
        bool password;
    };
    std::vector<Case> const cases = {
        {"nothing there", inst.Special(6) + "\\Nouveau", -1, 0, false},
        {"information file only", infosOnly, -1, 1, false},
        {"existing folder", durand.directory, -1, 1, false},
        {"protected folder", protege.directory, -1, 2, true},
        {"exercise directory present", durand.directory, 1, 1, false},
        // Nothing of that folder is overwritten by the exercise, password or not.
        {"exercise directory missing", protege.directory + "\\", 1, 0, false},
    };
    InstallationFixture::RemoveTree(inst.Posix(protege.directory) + "/COMPTA.1");
    for (Case const& c : cases) {
        Data().SetDestinationPath(c.destination);
        Data().SetExercice(c.exercise);
        CCryptPassword password;
        EXPECT_EQ(engine->CheckExistingFolder("", password), c.expected) << c.label;
        EXPECT_EQ(password.Exists(), c.password) << c.label;
        if (c.password) {
            EXPECT_TRUE(password.Check("secret"));
        }
    }
}

TEST_F(Destination, TheHostReleasesItsOpenFolderOnlyWhenItIsTheDestination) {
    HostApp app;
    InstallStrings();   // the application registers its own string lookup
    FolderInfo const martin = inst.AddFolder({.directory = "Martin"});
    CCryptPassword password;
    Data().SetDestinationPath(durand.directory);
    EXPECT_EQ(engine->CheckExistingFolder(martin.markerPath, password), 1);
    EXPECT_EQ(engine->CheckExistingFolder("", password), 1);
    EXPECT_EQ(app.releases, 0);
    EXPECT_EQ(engine->CheckExistingFolder(durand.markerPath, password), 1);
    EXPECT_EQ(app.releases, 1);
    Data().SetDestinationPath(inst.Special(6) + "\\Vide");
    EXPECT_EQ(engine->CheckExistingFolder(inst.Special(6) + "\\Vide\\Durand.cpt", password), 0);
    EXPECT_EQ(app.releases, 1);
}

TEST_F(Destination, ProposedDirectoryOfKnownAndUnknownFolders) {
    Chaine proposed;
    // Known to the host: its registered directory, whatever the base.
    engine->ProposeDestination(proposed, "C:\\Ailleurs");
    EXPECT_EQ(Utf8(proposed), Utf8(durand.directory));

    // Unknown: the base joined with the archive directory's last name.
    EFoldersArray& set = EDynFolders::Default("Appli");
    ASSERT_TRUE(set.Unregister(durand.markerPath));
    engine->ProposeDestination(proposed, inst.Special(6));
    EXPECT_EQ(Utf8(proposed), Utf8(inst.Special(6) + "\\Durand"));

    // A folder at the archive's root is named after its key.
    Chaine const archive = Archive("racine.zip");
    ASSERT_TRUE(ZipTree(durand.directoryPosix, inst.Posix(archive), "."));
    Choose(archive, "DURAND");
    engine->ProposeDestination(proposed, "C:\\Base");
    EXPECT_EQ(Utf8(proposed), "C:\\Base\\DURAND");
}

}  // namespace
