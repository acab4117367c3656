// Configuration restores (types 1 and 2) into the special directories.
#include "RestoreTestSupport.h"

#include "host/folders/EDynFolders.h"
#include "host/installation/Installation.h"
#include "platform/Win32.h"

using namespace restoretest;
using zavtest::InstallationFixture;

namespace {

// Writes small zip archives, has the engine read them as restore type 1 or 2, runs the restore and
// checks where each entry landed. Read returns the engine's content code, which depends on what
// the archive holds, and leaves path and type in the engine's data for the steps that follow.
// Directories asks for the target list, and RunRestore then does the copying. The last test stands
// outside the fixture because it needs an installation with a different layout.
class Configuration : public RestoreTest {
protected:
    // Every call reuses config.zip, so the previous archive is removed first. The value returned
    // is the content code, not a success flag: here 2 comes from folders plus configuration, 3
    // from folders alone, 4 from Common alone and 5 from Config alone.
    int Read(std::vector<std::pair<std::string, std::string>> const& entries, int type) {
        Chaine const archive = Archive("config.zip");
        InstallationFixture::RemoveTree(inst.Posix(archive));
        EXPECT_TRUE(WriteZip(inst.Posix(archive), entries));
        Data().SetArchivePath(archive);
        Data().SetRestoreType(type);
        bool isProtected = false;
        Chaine error;
        return engine->ReadArchive(isProtected, error);
    }
    // Sets the destination to special directory 3 as a side effect, and that value stays in place
    // for a later restore unless the test changes it.
    std::vector<std::string> Directories() {
        PTableau<Chaine> directories;
        Chaine specification;
        Data().SetDestinationPath(inst.Special(3));
        engine->BuildConfigurationFilter(directories, specification);
        std::vector<std::string> list;
        for (Chaine const& d : directories) list.push_back(Utf8(d));
        return list;
    }
    std::string Special(int id, std::string const& relative) { return inst.SpecialPosix(id) + "/" + relative; }
};

TEST_F(Configuration, TypeOneRestoresTheCommonTreeAndTheConfigurationFiles) {
    ASSERT_EQ(Read({{"Common/Banques.btr", "banques restaurées"},
                    {"Common/Sous/Nouveau.btr", "nouveau"},
                    {"Config/Utilisateurs.btr", "utilisateurs restaurés"},
                    {"Config/Modeles/Autre.ewg", "modèle"},
                    {"Dossiers/Durand/Durand.cpt", "m"},
                    {"Dossiers/Durand/Infos.btr", "i"}},
                   1),
              2);
    std::vector<std::string> const directories = Directories();
    EXPECT_EQ(directories, (std::vector<std::string>{Utf8(inst.Special(10)), Utf8(inst.Special(4)),
                                                     Utf8(inst.Special(3) + "\\Common")}));
    // Clears the path left by Directories(), so the check after the restore proves that the engine
    // itself filled in special directory 3.
    Data().SetDestinationPath("");
    Outcome const outcome = RunRestore(*engine, sink);
    ASSERT_EQ(outcome.resultCode, 7) << outcome.message;
    EXPECT_EQ(Utf8(Data().DestinationPath()), Utf8(inst.Special(3)));
    EXPECT_EQ(InstallationFixture::ReadFile(Special(3, "Common/Banques.btr")), "banques restaurées");
    EXPECT_EQ(InstallationFixture::ReadFile(Special(3, "Common/Sous/Nouveau.btr")), "nouveau");
    // Communes.btr is not in the archive: the restore merges into the common tree instead of
    // replacing it.
    EXPECT_TRUE(InstallationFixture::Exists(Special(3, "Common/Communes.btr")));  // untouched
    EXPECT_EQ(InstallationFixture::ReadFile(Special(4, "Utilisateurs.btr")), "utilisateurs restaurés");
    EXPECT_EQ(InstallationFixture::ReadFile(Special(10, "Autre.ewg")), "modèle");
    EXPECT_TRUE(FilesEndingWith(inst.SpecialPosix(3), ".new").empty());
    EXPECT_FALSE(InstallationFixture::Exists(Special(3, "Dossiers")));
    EXPECT_FALSE(InstallationFixture::Exists(Special(6, "Durand")));
    // The archive does hold Durand's marker, yet a type 1 read lists no folder keys.
    EXPECT_TRUE(engine->GetFolderKeys().IsEmpty());
}

// Mixte's first entry is a.ewg, so the whole directory goes to special directory 10, including
// b.btr. Utilisateurs.btr, directly under Config, goes to 4 instead.
TEST_F(Configuration, TypeTwoPutsConfigurationFilesFlatByTheirDirectorysFirstEntry) {
    ASSERT_EQ(Read({{"Config/Utilisateurs.btr", "u"},
                    {"Config/Modeles/Nouveau.ewg", "n"},
                    {"Config/Mixte/a.ewg", "a"},
                    {"Config/Mixte/b.btr", "b"},
                    {"Config/Mixte/c.zav", "c"},
                    {"Config/Mixte/lisezmoi.doc", "suit son répertoire"}},
                   2),
              5);
    EXPECT_EQ(Directories(), (std::vector<std::string>{Utf8(inst.Special(10)), Utf8(inst.Special(4))}));
    HANDLE const changed = EDynFolders::Default("Appli").GetChangeEvent();
    // Reset first, so that a signal seen afterwards can only date from the restore.
    ResetEvent(changed);
    Outcome const outcome = RunRestore(*engine, sink);
    ASSERT_EQ(outcome.resultCode, 7) << outcome.message;
    // A zero timeout only polls: the event must already be set when the restore returns.
    EXPECT_EQ(WaitForSingleObject(changed, 0), WAIT_OBJECT_0);
    EXPECT_EQ(InstallationFixture::ReadFile(Special(4, "Utilisateurs.btr")), "u");
    EXPECT_EQ(InstallationFixture::ReadFile(Special(10, "Nouveau.ewg")), "n");
    for (char const* name : {"a.ewg", "b.btr", "c.zav"})
        EXPECT_TRUE(InstallationFixture::Exists(Special(10, name))) << name;
    EXPECT_FALSE(InstallationFixture::Exists(Special(4, "b.btr")));
    EXPECT_EQ(InstallationFixture::ReadFile(Special(10, "lisezmoi.doc")), "suit son répertoire");
    // Only the file names are kept; the Mixte level is not recreated.
    EXPECT_FALSE(InstallationFixture::Exists(Special(3, "Config/Mixte")));
    EXPECT_TRUE(FilesEndingWith(inst.SpecialPosix(3), ".new").empty());
}

TEST_F(Configuration, ExistingConfigurationIsReported) {
    ASSERT_EQ(Read({{"Common/Banques.btr", "b"}}, 0), 4);
    // The answer depends on the restore type: the same installation gives false for type 0 and
    // true for type 1.
    EXPECT_FALSE(engine->ConfigurationExists());  // a folder restore
    Data().SetRestoreType(1);
    EXPECT_TRUE(engine->ConfigurationExists());  // the models directory holds a file
    InstallationFixture::RemoveTree(inst.SpecialPosix(4));
    EXPECT_TRUE(engine->ConfigurationExists());  // the common directory holds files
    // The test never sets this path itself.
    EXPECT_EQ(Utf8(Data().DestinationPath()), Utf8(inst.Special(3)));
    InstallationFixture::RemoveTree(Special(3, "Common"));
    EXPECT_FALSE(engine->ConfigurationExists());
}

// Having nothing to restore ends with code 6 and an empty message, and the sink still receives its
// closing "end" event.
TEST_F(Configuration, AnArchiveWithoutConfigurationRestoresNothing) {
    ASSERT_EQ(Read({{"Dossiers/Durand/Durand.cpt", "m"}}, 1), 3);
    Outcome const outcome = RunRestore(*engine, sink);
    EXPECT_EQ(outcome.resultCode, 6);
    EXPECT_EQ(outcome.message, "");
    EXPECT_EQ(sink.Events().back(), "end");
}

TEST(ConfigurationLocks, DataFoldersBelowTheSharedDirectoryAreNotLocked) {
    InstallStrings();
    Installation::Layout layout = Installation::Layout::Default();
    // Must be changed before the fixture is built from the layout; it places the data folders
    // below the shared directory.
    layout.specialDirs[6] = "C:\\ZAV\\Partage\\Dossiers";
    InstallationFixture inst(layout);
    ASSERT_TRUE(inst.Ok()) << inst.Error().Str();
    zavtest::FolderInfo const durand = inst.AddFolder({});
    Chaine const archive = inst.Special(21) + "\\commun.zip";
    ASSERT_TRUE(WriteZip(inst.Posix(archive), {{"Common/Banques.btr", "nouvelles banques"}}));
    // Keeps a data folder's file locked during the restore. A lock check covering everything below
    // the shared directory would meet it, whereas code 7 shows that the restore of Common went
    // through.
    LockHolder holder(durand.directory + "\\Infos.btr");
    ASSERT_TRUE(holder.Held());
    // Declared before the engine, which keeps a pointer to it and is therefore destroyed first.
    Sink sink;
    ERestoreEngine engine(&sink, new ERestoreData);
    engine.Data()->SetArchivePath(archive);
    engine.Data()->SetRestoreType(1);
    bool isProtected = false;
    Chaine error;
    ASSERT_EQ(engine.ReadArchive(isProtected, error), 4);
    Outcome const outcome = RunRestore(engine, sink);
    EXPECT_EQ(outcome.resultCode, 7) << outcome.message;
    EXPECT_EQ(InstallationFixture::ReadFile(inst.SpecialPosix(3) + "/Common/Banques.btr"), "nouvelles banques");
}

}  // namespace
