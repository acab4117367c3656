// Destination checks: proposed directory, free and occupied directories, existing and
// protected folders, the host's open folder.
#include "RestoreTestSupport.h"

#include "classlib/core/CWinApp.h"
#include "foundation/ZAVSaveRestoreApp.h"
#include "host/folders/EDynFolders.h"
#include "host/utility/CCryptPassword.h"

#include <filesystem>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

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
        for (std::string const& file : c.files) InstallationFixture::WriteFile(inst.Posix(directory) + "/" + file, "x");
        EXPECT_EQ(engine->IsDestinationFree(directory), c.free) << c.label;
        Data().SetDestinationPath(directory);
        EXPECT_EQ(engine->IsDestinationFree(""), c.free) << c.label;
    }
}

// Watches a directory and every directory below it and tells how many times they were
// opened since the watch began.
class DirectoryOpens {
public:
    explicit DirectoryOpens(std::string const& root) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        // Listed first: the listing opens them too.
        std::vector<std::string> directories = {root};
        for (auto const& entry : std::filesystem::recursive_directory_iterator(root))
            if (entry.is_directory()) directories.push_back(entry.path().string());
        for (std::string const& directory : directories)
            if (inotify_add_watch(fd_, directory.c_str(), IN_OPEN) >= 0) ++watched_;
    }
    ~DirectoryOpens() { close(fd_); }
    DirectoryOpens(DirectoryOpens const&) = delete;
    DirectoryOpens& operator=(DirectoryOpens const&) = delete;
    int Watched() const { return watched_; }
    int Opened() {
        alignas(inotify_event) char buffer[1 << 16];
        for (ssize_t got; (got = read(fd_, buffer, sizeof buffer)) > 0;)
            for (char* at = buffer; at < buffer + got;
                 at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(at)->len)
                if (reinterpret_cast<inotify_event*>(at)->len == 0) ++opened_;  // the directory itself
        return opened_;
    }

private:
    int fd_;
    int watched_ = 0;
    int opened_ = 0;
};

// A large tree below a candidate destination is not listed: without this folder's
// marker at its top the directory is not empty, and with it the first other marker
// ends the walk.
TEST_F(Destination, TheCheckStopsAtTheFirstEntryThatDecides) {
    auto const tree = [&](std::string const& posix) {
        for (int i = 0; i < 20; ++i)
            for (int j = 0; j < 20; ++j)
                InstallationFixture::WriteFile(posix + "/b/c" + std::to_string(i) + "/d" + std::to_string(j) + "/x.cpt",
                                               "x");
    };
    struct Case {
        char const* label;
        std::vector<std::string> top;
        bool free;
    };
    std::vector<Case> const cases = {
        {"no marker at the top", {"notes.txt"}, false},
        {"this folder, another's marker first", {"Durand.cpt", "a/Martin.cpt"}, false},
    };
    int n = 0;
    for (Case const& c : cases) {
        Chaine const directory = inst.Special(6) + Chaine::Format("\\Grand%d", ++n);
        std::string const posix = inst.Posix(directory);
        for (std::string const& file : c.top) InstallationFixture::WriteFile(posix + "/" + file, "x");
        tree(posix);
        DirectoryOpens opens(posix + "/b");
        ASSERT_EQ(opens.Watched(), 1 + 20 + 400) << c.label;
        EXPECT_EQ(engine->IsDestinationFree(directory), c.free) << c.label;
        EXPECT_EQ(opens.Opened(), 0) << c.label;
    }
    // This folder alone, its marker at the top, is free: its whole tree is looked at.
    Chaine const own = inst.Special(6) + "\\Grand3";
    InstallationFixture::WriteFile(inst.Posix(own) + "/Durand.cpt", "x");
    InstallationFixture::WriteFile(inst.Posix(own) + "/COMPTA.0/Exercice.btr", "x");
    EXPECT_TRUE(engine->IsDestinationFree(own));
    // The same folder one level down is another layout, not this one: not free.
    Chaine const nested = inst.Special(6) + "\\Grand4";
    InstallationFixture::WriteFile(inst.Posix(nested) + "/Durand/Durand.cpt", "x");
    EXPECT_FALSE(engine->IsDestinationFree(nested));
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
    InstallStrings();  // the application registers its own string lookup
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
