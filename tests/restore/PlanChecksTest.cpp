// The checks a run makes before anything is locked or written: an archive holding a
// file and a directory of one name is refused as damaged, naming both entries, and a
// destination that holds only empty directories is free and keeps them.
#include "RestoreTestSupport.h"

#include "fixtures/InstallationFixture.h"

#include <filesystem>
#include <sys/stat.h>

using namespace restoretest;
using zavtest::FolderInfo;
using zavtest::InstallationFixture;
namespace fs = std::filesystem;

namespace {

class PlanChecks : public RestoreTest {
protected:
    void SetUp() override {
        RestoreTest::SetUp();
        durand = inst.AddFolder({.directory = "Durand", .exercises = {0, 1}});
        archive = ZipFolders("durand.zip", "Durand");
        ASSERT_EQ(Choose(archive, "DURAND").result, 1);
    }
    // A copy of the folder's archive with entries appended (Python's zipfile, which
    // stores any name as given).
    std::string WithEntries(std::vector<std::pair<std::string, std::string>> const& entries) {
        std::string const copy = inst.Posix(archive) + ".copie.zip";
        fs::copy_file(inst.Posix(archive), copy, fs::copy_options::overwrite_existing);
        std::string script = "import zipfile\nz = zipfile.ZipFile(" + zavtest::Quote(copy) + ", 'a')\n";
        for (auto const& [name, content] : entries)
            script += "z.writestr(" + zavtest::Quote(name) + ", " + zavtest::Quote(content) + ")\n";
        script += "z.close()\n";
        std::string const scriptPath = copy + ".py";
        EXPECT_TRUE(InstallationFixture::WriteFile(scriptPath, script));
        int status = -1;
        Shell("python3 -W ignore " + zavtest::Quote(scriptPath), &status);
        EXPECT_EQ(status, 0);
        return InstallationFixture::ReadFile(copy);
    }
    FolderInfo durand;
    Chaine archive;
};

// The three ways an archive can hold a file where it also needs a directory: refused at
// reading, and by a run whose archive was swapped after the analysis, before any lock or
// write; a later restore of a sound archive into the same destination is clean.
TEST_F(PlanChecks, FileAndDirectoryOfOneNameInTheArchiveAreRefusedBeforeAnyChange) {
    struct Case {
        char const* label;
        std::vector<std::pair<std::string, std::string>> entries;
        std::string first, second;  // as named in the refusal: the earlier entry first
    };
    std::string const d = "Dossiers/Durand/";
    std::vector<Case> const cases = {
        {"a file and a file below it", {{d + "Notes", "a"}, {d + "Notes/y.txt", "b"}}, d + "Notes", d + "Notes/y.txt"},
        {"a file and a directory entry", {{d + "Notes", "a"}, {d + "Notes/", ""}}, d + "Notes", d + "Notes/"},
        {"a directory entry, then a file", {{d + "Vide/", ""}, {d + "Vide", "a"}}, d + "Vide/", d + "Vide"},
        {"a directory of the folder, then a file", {{d + "COMPTA.1", "a"}}, d + "COMPTA.1/", d + "COMPTA.1"},
    };
    std::string const good = InstallationFixture::ReadFile(inst.Posix(archive));
    for (Case const& c : cases) {
        std::string const bytes = WithEntries(c.entries);
        std::string const refusal =
            "Ce fichier de sauvegarde est endommagé : il contient un fichier et un répertoire "
            "du même nom (" +
            c.first + " et " + c.second + ").\nLa restauration a été refusée.";
        ASSERT_TRUE(InstallationFixture::WriteFile(inst.Posix(archive), bytes));
        {
            ERestoreEngine reader(&sink, new ERestoreData);
            Analysis const analysis = ReadAndAnalyse(reader, archive);
            EXPECT_EQ(analysis.readError, refusal) << c.label;
            EXPECT_EQ(analysis.result, -1) << c.label;
        }

        // Analysed sound, swapped before the run.
        ASSERT_TRUE(InstallationFixture::WriteFile(inst.Posix(archive), good));
        ASSERT_EQ(Choose(archive, "DURAND").result, 1);
        Data().SetDestinationPath(durand.directory);
        ASSERT_TRUE(InstallationFixture::WriteFile(inst.Posix(archive), bytes));
        std::map<std::string, std::string> const before = Snapshot(durand.directoryPosix);
        engine->SetThreadState(0);
        Outcome outcome = RunRestore(*engine, sink);
        EXPECT_EQ(outcome.resultCode, 6) << c.label;
        EXPECT_EQ(outcome.message, refusal) << c.label;
        EXPECT_EQ(engine->LockedFileCount(), 0) << c.label;
        EXPECT_EQ(Snapshot(durand.directoryPosix), before) << c.label;
        EXPECT_FALSE(InstallationFixture::Exists(durand.directoryPosix + "/ZavRestore.jnl")) << c.label;

        ASSERT_TRUE(InstallationFixture::WriteFile(inst.Posix(archive), good));
        engine->SetThreadState(0);
        outcome = RunRestore(*engine, sink);
        EXPECT_EQ(outcome.resultCode, 7) << c.label << ": " << outcome.message;
        EXPECT_FALSE(InstallationFixture::Exists(durand.directoryPosix + "/ZavRestore.jnl")) << c.label;
        EXPECT_TRUE(FilesEndingWith(durand.directoryPosix, ".new").empty()) << c.label;
        EXPECT_FALSE(InstallationFixture::Exists(durand.directoryPosix + "/Notes")) << c.label;
    }
}

// Only directories, at any depth: free, and the restore removes none of them. Anything
// else anywhere below (a file, a FIFO, a link, a name the lister cannot show) is not.
TEST_F(PlanChecks, ADestinationHoldingOnlyEmptyDirectoriesIsFreeAndKeepsThem) {
    Chaine const destination = inst.Special(6) + "\\Vides";
    std::string const posix = inst.Posix(destination);
    fs::create_directories(posix + "/a");
    fs::create_directories(posix + "/b/c/d");
    EXPECT_TRUE(engine->IsDestinationFree(destination));

    struct Case {
        char const* label;
        std::string path;
        void (*make)(std::string const& path);
    };
    std::vector<Case> const cases = {
        {"a file deep down", posix + "/b/c/d/f.txt",
         [](std::string const& p) { InstallationFixture::WriteFile(p, "x"); }},
        {"a FIFO", posix + "/b/c/tube", [](std::string const& p) { mkfifo(p.c_str(), 0600); }},
        {"a link to a directory", posix + "/b/lien",
         [](std::string const& p) { fs::create_directory_symlink("/", p); }},
        {"a link to nothing", posix + "/a/casse", [](std::string const& p) { fs::create_symlink("/nulle/part", p); }},
        {"a name outside Windows-1252", posix + "/a/\xE6\x97\xA5\xE6\x9C\xAC",
         [](std::string const& p) {
             fs::create_directories(p + "/x"), InstallationFixture::WriteFile(p + "/x/y", "z");
         }},
    };
    for (Case const& c : cases) {
        c.make(c.path);
        EXPECT_FALSE(engine->IsDestinationFree(destination)) << c.label;
        fs::remove_all(c.path);
        ASSERT_TRUE(engine->IsDestinationFree(destination)) << c.label;
    }
    Data().SetDestinationPath(destination);
    Outcome const outcome = RunRestore(*engine, sink);
    ASSERT_EQ(outcome.resultCode, 7) << outcome.message;
    EXPECT_TRUE(fs::is_directory(posix + "/a"));
    EXPECT_TRUE(fs::is_directory(posix + "/b/c/d"));
    EXPECT_EQ(InstallationFixture::ReadFile(posix + "/Infos.btr"),
              InstallationFixture::ReadFile(durand.directoryPosix + "/Infos.btr"));
}

}  // namespace
