// zav extract: the matching entries of a backup into a new or empty directory, with
// the restore's checks and none of its folder work.
#include "ZavTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace zavcli;
namespace fs = std::filesystem;

namespace {

class ZavExtract : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT in SetUp makes the framework skip the test body, so no test runs without
        // its two archives.
        ASSERT_EQ(box.Run({"backup", "--all", "--out", archive}).status, 0);
        WriteFile(box.Path("pw"), "secret\n");
        ASSERT_EQ(box.Run({"backup", "--folder", "Durand", "--out", locked, "--password-file", box.Path("pw")}).status,
                  0);
    }

    // Must stay above the two paths: members are initialised in the order they are declared, and
    // both call box.Path().
    Sandbox box;
    const std::string archive = box.Path("all.zip");
    const std::string locked = box.Path("locked.zip");
};

TEST_F(ZavExtract, TakesOutTheMatchingEntriesAndTouchesNoFolder) {
    // Both listings are taken before the extraction and compared after it: an extraction must
    // leave neither a log entry nor a change in the folder list.
    const std::string folders = box.Run({"folders"}).out, log = box.Run({"log", "--folder", "Durand"}).out;
    const Result r =
        box.Run({"extract", archive, "--dest", "out", "Dossiers/Durand/COMPTA.0/*", "Config/Param?tres.btr", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The star takes the three files of COMPTA.0 and the question mark stands for the one letter
    // "a" in Parametres, which makes the 4 reported below. Entries keep their full path under the
    // destination.
    EXPECT_EQ(
        Files(box.Path("out")),
        (std::vector<std::string>{"Config/Parametres.btr", "Dossiers/Durand/COMPTA.0/Ecritures1.btr",
                                  "Dossiers/Durand/COMPTA.0/Ecritures2.btr", "Dossiers/Durand/COMPTA.0/Exercice.btr"}));
    EXPECT_EQ(ReadFile(box.Path("out/Dossiers/Durand/COMPTA.0/Ecritures1.btr")),
              Shell("unzip -p '" + archive + "' Dossiers/Durand/COMPTA.0/Ecritures1.btr"));
    EXPECT_NE(r.out.find("\"extracted\":4"), std::string::npos) << r.out;
    EXPECT_EQ(box.Run({"folders"}).out, folders);
    EXPECT_EQ(box.Run({"log", "--folder", "Durand"}).out, log);
}

TEST_F(ZavExtract, AProtectedBackupNeedsItsPassword) {
    Result r = box.Run({"extract", locked, "--dest", "a"});
    EXPECT_EQ(r.status, 1);
    WriteFile(box.Path("wrong"), "nope\n");
    r = box.Run({"extract", locked, "--dest", "b", "--password-file", box.Path("wrong")});
    EXPECT_EQ(r.status, 1);
    // The password is checked before anything is written: neither refused run may leave its
    // destination directory behind.
    EXPECT_FALSE(fs::exists(box.Path("a")) || fs::exists(box.Path("b")));
    r = box.Run({"extract", locked, "--dest", "c", "--password-file", box.Path("pw"), "*.cpt"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The star also crosses slashes, so *.cpt finds a file two directories down.
    EXPECT_EQ(Files(box.Path("c")), (std::vector<std::string>{"Dossiers/Durand/Durand.cpt"}));
    EXPECT_NE(ReadFile(box.Path("c/Dossiers/Durand/Durand.cpt")).find("RaisonSociale=DURAND SA"), std::string::npos);
}

TEST_F(ZavExtract, RefusesWhatARestoreWouldRefuseAndRegisteredFolders) {
    fs::create_directories(box.Path("full"));
    WriteFile(box.Path("full/keep.txt"), "mine");
    fs::create_directories(box.Path("empty"));
    // The link leads to an empty directory, which would be accepted under its own path; it is the
    // link that is refused.
    fs::create_symlink(box.Path("empty"), box.Path("link"));
    // One ordinary entry comes before one that climbs out of the destination. The whole archive
    // must be refused, so Config/a.btr may not be written either.
    Shell("cd '" + box.Dir() +
          "' && python3 -c \"import zipfile; z=zipfile.ZipFile('evil.zip','w'); "
          "z.writestr('Config/a.btr','a'); z.writestr('../evil.txt','x'); z.close()\"");
    struct Case {
        std::vector<std::string> args;
        const char* said;
    };
    // Several cases share the destination "new", which works only because each must fail without
    // creating it. In the first, copie does not exist yet, but it would lie inside a registered
    // folder.
    const std::vector<Case> cases = {
        {{"extract", archive, "--dest", box.DriveC("ZAV/Dossiers/Durand/copie")}, "dossier inscrit"},
        {{"extract", archive, "--dest", box.DriveC("ZAV")}, "nouveau ou vide"},
        {{"extract", archive, "--dest", box.Path("full")}, "nouveau ou vide"},
        {{"extract", archive, "--dest", box.Path("link")}, "nouveau ou vide"},
        {{"extract", archive, "--dest", box.Path("new"), "Nulle/part/*"}, "Aucune entrée"},
        {{"extract", box.Path("evil.zip"), "--dest", box.Path("new")}, ""},
        {{"extract", box.Path("absent.zip"), "--dest", box.Path("new")}, "Archive introuvable"},
    };
    for (const Case& c : cases) {
        const Result r = box.Run(c.args);
        // args[3] is the destination, the part that differs most between cases.
        EXPECT_EQ(r.status, 1) << c.args[3];
        EXPECT_NE(r.err.find(c.said), std::string::npos) << c.args[3] << r.err;
    }
    EXPECT_EQ(Files(box.Path("full")), std::vector<std::string>{"keep.txt"});
    EXPECT_TRUE(fs::is_empty(box.Path("empty")));
    EXPECT_FALSE(fs::exists(box.Path("new")));
    EXPECT_FALSE(fs::exists(box.Path("evil.txt")));
    EXPECT_FALSE(fs::exists(box.DriveC("ZAV/Dossiers/Durand/copie")));
    // Leaving out --dest is a usage error, so 2 and not 1.
    EXPECT_EQ(box.Run({"extract", archive}).status, 2);
}

}  // namespace
