// Reading and analysing archives: content codes, folders and their keys, exercises,
// passwords, archives that must not be restored.
#include "RestoreTestSupport.h"

#include "backup/ESaveEngine.h"
#include "backup/ESaveFilesEngineAll.h"
#include "backup/ESaveFilesEngineFolder.h"
#include "host/folders/EFolder.h"
#include "host/utility/EUnzipCmd.h"

#include <chrono>
#include <thread>

using namespace restoretest;
using zavtest::FolderInfo;
using zavtest::InstallationFixture;

namespace {

// Keeps the order in which the engine lists its folders, so the expectations below check that
// order too.
std::vector<std::string> Keys(ERestoreEngine& engine) {
    std::vector<std::string> keys;
    for (Chaine const& key : engine.GetFolderKeys()) keys.push_back(Utf8(key));
    return keys;
}

// The key stays set on the engine's data after the call. A GetFolderInfo that follows therefore
// answers for this folder, which several tests rely on.
std::vector<int> Exercises(ERestoreEngine& engine, char const* key) {
    engine.Data()->SetFolderKey(key);
    std::vector<int> numbers;
    for (int n : engine.GetFolderInfo().exercices) numbers.push_back(n);
    return numbers;
}

// The underscore keeps the fixture apart from the Analysis type that ReadAndAnalyse returns, which
// the tests use by its plain name.
class Analysis_ : public RestoreTest {};

TEST_F(Analysis_, ContentCodesOfArchivesWrittenByOtherTools) {
    struct Case {
        char const* label;
        std::vector<std::pair<std::string, std::string>> entries;
        int content;
    };
    // A .cpt file in a folder gives 3, or 2 when common data is there too; common data without a
    // folder gives 4, configuration alone 5, and none of these 1. The last row shows that
    // configuration beside a folder changes nothing and that the extension is matched without
    // case.
    std::vector<Case> const cases = {
        {"empty archive", {}, 1},
        {"nothing recognised", {{"notes/lisezmoi.doc", "x"}}, 1},
        {"configuration only", {{"Config/", ""}, {"Config/Utilisateurs.btr", "u"}}, 5},
        {"common data only", {{"Common/Banques.btr", "b"}}, 4},
        {"application name counts as common data", {{"Appli/Parametres.btr", "p"}}, 4},
        {"folder and common data", {{"Dossiers/Durand/Durand.cpt", "m"}, {"Common/Banques.btr", "b"}}, 2},
        {"folder alone", {{"Dossiers/Durand/DURAND.CPT", "m"}, {"Config/Utilisateurs.btr", "u"}}, 3},
    };
    for (Case const& c : cases) {
        Chaine const archive = Archive("contenu.zip");
        // All cases use the same archive name, so the one before has to go first.
        InstallationFixture::RemoveTree(inst.Posix(archive));
        ASSERT_TRUE(WriteZip(inst.Posix(archive), c.entries)) << c.label;
        Data().SetArchivePath(archive);
        // Both output values start out wrong on purpose: the test shows that ReadArchive sets them
        // even when there is nothing to report.
        bool isProtected = true;
        Chaine error("stale");
        EXPECT_EQ(engine->ReadArchive(isProtected, error), c.content) << c.label;
        EXPECT_EQ(Data().ArchiveContent(), c.content) << c.label;
        EXPECT_FALSE(isProtected) << c.label;
        EXPECT_EQ(Utf8(error), "") << c.label;
    }
}

TEST_F(Analysis_, AMissingOrDamagedArchiveGivesContentOneWithAText) {
    Data().SetArchivePath(Archive("absente.zip"));
    bool isProtected = false;
    Chaine error;
    EXPECT_EQ(engine->ReadArchive(isProtected, error), 1);
    EXPECT_FALSE(error.IsEmpty());
    // Find gives a negative value when the character is absent, so these lines require a text of a
    // single line.
    EXPECT_LT(error.Find('\n'), 0);
    EXPECT_LT(error.Find('\r'), 0);

    // 4000 equal letters make a file that exists but has no zip structure, which is a different
    // failure from the absent file above.
    InstallationFixture::WriteFile(inst.Posix(Archive("faux.zip")), std::string(4000, 'z'));
    Data().SetArchivePath(Archive("faux.zip"));
    EXPECT_EQ(engine->ReadArchive(isProtected, error), 1);
    EXPECT_EQ(Utf8(error), Utf8(EUnzipCmd::GetErrorMessage(EUnzipCmd::eCannotOpen)));
}

TEST_F(Analysis_, FolderAndCompleteBackupsOfTheBackupEngine) {
    FolderInfo const durand = inst.AddFolder({.directory = "Durand", .company = "DURAND SA"});
    FolderInfo const martin = inst.AddFolder({.directory = "Martin", .company = "MARTIN", .exercises = {3}});
    // Both rounds use the same restore engine, so the second also shows that the results of the
    // first analysis are replaced.
    for (bool complete : {false, true}) {
        Chaine const archive = Archive(complete ? "complete.zip" : "dossier.zip");
        ESaveData const config(archive, "", "", "", complete ? Chaine() : durand.markerPath,
                               complete ? ESaveData::eSaveTotale : ESaveData::eSaveDossier, false);
        ESavedFiles files;
        ESaveFilesEngineFolder folderSelection;
        ESaveFilesEngineAll allSelection;
        // The cast gives both branches of the conditional a common type; pointers to two different
        // derived classes would not compile.
        ESaveFilesEngine* selection = complete ? static_cast<ESaveFilesEngine*>(&allSelection) : &folderSelection;
        Sink backupSink;
        // Declared after the configuration, file list, selections and sink it is given, so it is
        // destroyed before them.
        ESaveEngine backup;
        ASSERT_NE(backup.Start(config, files, selection, &backupSink), 0);
        // Waits at most 6000 times 10 ms, about a minute, for the backup to end. The state is read
        // only after WaitForWorker.
        for (int i = 0; i < 6000 && !backup.IsEnded(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        backup.WaitForWorker();
        ASSERT_EQ(backup.GetThreadState(), ESaveEngine::eThreadSucceeded) << Utf8(backup.LastErrorMsg());

        Analysis const a = ReadAndAnalyse(*engine, archive);
        EXPECT_EQ(a.content, complete ? 2 : 3);
        ASSERT_EQ(a.result, 1) << a.analyseError;
        std::vector<std::string> const expected =
            complete ? std::vector<std::string>{"DURAND SA", "MARTIN"} : std::vector<std::string>{"DURAND SA"};
        EXPECT_EQ(Keys(*engine), expected);
        EXPECT_EQ(engine->FolderCount(), complete ? 2 : 1);
        EXPECT_EQ(Exercises(*engine, "DURAND SA"), (std::vector<int>{0, 1}));
        EXPECT_EQ(Utf8(engine->GetFolderInfo().zipDirectory), "Dossiers\\Durand");
        // This has to follow the Exercises call for DURAND SA, which has two exercises. After the
        // call for MARTIN, which has one, the same question gives false.
        EXPECT_TRUE(engine->HasSeveralExercices(""));
        if (complete) {
            EXPECT_EQ(Exercises(*engine, "MARTIN"), std::vector<int>{3});
            EXPECT_FALSE(engine->HasSeveralExercices(""));
        }
    }
}

TEST_F(Analysis_, InfoZipArchiveWithPassword) {
    inst.AddFolder({});
    Chaine const archive = ZipFolders("protege.zip", "Durand", "s3cret");
    Analysis a = ReadAndAnalyse(*engine, archive);
    EXPECT_EQ(a.content, 3);
    EXPECT_TRUE(a.isProtected);
    EXPECT_EQ(a.result, 3);  // no password given
    // A wrong password gives the same result as none. The correct one then succeeds on the same
    // engine, so a failed attempt leaves nothing behind that blocks the next.
    a = ReadAndAnalyse(*engine, archive, "faux");
    EXPECT_EQ(a.result, 3);
    a = ReadAndAnalyse(*engine, archive, "s3cret");
    ASSERT_EQ(a.result, 1) << a.analyseError;
    EXPECT_EQ(Keys(*engine), std::vector<std::string>{"DURAND"});
    EXPECT_EQ(Exercises(*engine, "DURAND"), (std::vector<int>{0, 1}));
}

TEST_F(Analysis_, OneEncryptedEntryMakesTheArchiveProtected) {
    FolderInfo const durand = inst.AddFolder({});
    Chaine const archive = Archive("mixte.zip");
    std::string const root = inst.Posix("C:\\ZAV");
    ASSERT_TRUE(ZipTree(root, inst.Posix(archive), "Dossiers/Durand/Durand.cpt"));
    // The second call adds to the same archive, this time with a password, so plain and encrypted
    // entries stand side by side.
    ASSERT_TRUE(ZipTree(root, inst.Posix(archive), "Dossiers/Durand/Infos.btr", "s3cret"));
    Data().SetArchivePath(archive);
    bool isProtected = false;
    Chaine error;
    EXPECT_EQ(engine->ReadArchive(isProtected, error), 3);
    EXPECT_TRUE(isProtected);
    // The marker itself is not encrypted: the analysis needs no password.
    EXPECT_EQ(engine->AnalyseArchive(error), 1);
}

TEST_F(Analysis_, AFolderStoredAtTheArchiveRoot) {
    // The exercises are created as 10, 9 and expected as 9, 10. Sorting them as text would put 10
    // first, so this shows a numeric order.
    FolderInfo const durand = inst.AddFolder({.exercises = {10, 9}});
    Chaine const archive = Archive("racine.zip");
    // Zipping "." from inside the folder puts its marker at the top of the archive, without a
    // directory; zipDirectory is then "*".
    ASSERT_TRUE(ZipTree(durand.directoryPosix, inst.Posix(archive), "."));
    Analysis const a = ReadAndAnalyse(*engine, archive);
    ASSERT_EQ(a.result, 1) << a.analyseError;
    EXPECT_EQ(Keys(*engine), std::vector<std::string>{"DURAND"});
    EXPECT_EQ(Exercises(*engine, "DURAND"), (std::vector<int>{9, 10}));
    EXPECT_EQ(Utf8(engine->GetFolderInfo().zipDirectory), "*");
    std::vector<std::string> names;
    for (Chaine const& name : engine->GetExerciceNames()) names.push_back(Utf8(name));
    EXPECT_EQ(names, (std::vector<std::string>{"Exercice 9", "Exercice 10"}));
}

TEST_F(Analysis_, ARootMarkerIsIgnoredBesideFoldersInDirectories) {
    Chaine const archive = Archive("mixte.zip");
    FolderInfo const durand = inst.AddFolder({});
    std::string const marker = InstallationFixture::ReadFile(durand.markerPosix);
    // All markers have the content of a real one, so the root marker would name the same company.
    // The plain key DURAND shows that it was dropped: two folders with one name would have their
    // paths added to the keys.
    ASSERT_TRUE(WriteZip(inst.Posix(archive), {{"Racine.cpt", marker},
                                               {"Dossiers/Durand/Durand.cpt", marker},
                                               {"Dossiers/Durand/COMPTA.2/Exercice.btr", "e"}}));
    Analysis const a = ReadAndAnalyse(*engine, archive);
    ASSERT_EQ(a.result, 1);
    EXPECT_EQ(Keys(*engine), std::vector<std::string>{"DURAND"});
    EXPECT_EQ(Exercises(*engine, "DURAND"), std::vector<int>{2});
    EXPECT_EQ(Utf8(engine->GetFolderInfo().zipDirectory), "Dossiers\\Durand");
}

TEST_F(Analysis_, TwoFoldersOfOneCompanyNameAndAnotherApplicationBesideOne) {
    FolderInfo const durand = inst.AddFolder({.directory = "Durand", .company = "DUPONT"});
    inst.AddFolder({.directory = "Martin", .company = "DUPONT", .exercises = {}});
    inst.AddOtherApplication(durand, "GESCOM", "DUPONT GESTION", {0, 4});
    Chaine const archive = ZipFolders("doubles.zip", "Durand Martin");
    Analysis const a = ReadAndAnalyse(*engine, archive);
    ASSERT_EQ(a.result, 1) << a.analyseError;
    // Two folders share the name DUPONT, so their keys get the path of the marker in the archive.
    // DUPONT GESTION is unique and stays plain, although its marker is in the same directory as
    // Durand's.
    EXPECT_EQ(Keys(*engine), (std::vector<std::string>{"DUPONT (Dossiers\\Durand\\Durand.cpt)",
                                                       "DUPONT (Dossiers\\Martin\\Martin.cpt)", "DUPONT GESTION"}));
    EXPECT_EQ(Exercises(*engine, "DUPONT (Dossiers\\Durand\\Durand.cpt)"), (std::vector<int>{0, 1}));
    // Must be read before the next Exercises call, which selects another folder. The file and the
    // prefix of the other application are at the same index of their two lists.
    ERestoreEngine::sInfosBtrSociete const record = engine->GetFolderInfo();
    ASSERT_EQ(record.otherFolderFiles.GetSize(), 1);
    EXPECT_EQ(Utf8(record.otherFolderFiles[0]), "Durand.gco");
    EXPECT_EQ(Utf8(record.otherSoftwarePrefixes[0]), "\\GESCOM.");
    EXPECT_EQ(Exercises(*engine, "DUPONT GESTION"), (std::vector<int>{0, 4}));
    EXPECT_TRUE(Exercises(*engine, "DUPONT (Dossiers\\Martin\\Martin.cpt)").empty());
    // The folder selected last is Martin, which has no exercises. The next line shows that an
    // unknown key gives false as well.
    EXPECT_FALSE(engine->HasSeveralExercices(""));
    EXPECT_FALSE(engine->HasSeveralExercices("INCONNU"));
}

TEST_F(Analysis_, TwoMarkersOfOneApplicationInADirectoryReportTheExtension) {
    FolderInfo const durand = inst.AddFolder({});
    std::string const marker = InstallationFixture::ReadFile(durand.markerPosix);
    Chaine const archive = Archive("deux.zip");
    ASSERT_TRUE(WriteZip(inst.Posix(archive), {{"Dossiers/Durand/A.cpt", marker}, {"Dossiers/Durand/B.cpt", marker}}));
    Analysis const a = ReadAndAnalyse(*engine, archive);
    // Result 2 comes with the extension of the duplicated marker, not a sentence, as the error
    // text.
    EXPECT_EQ(a.result, 2);
    EXPECT_EQ(a.analyseError, "cpt");
    EXPECT_EQ(Keys(*engine), std::vector<std::string>{"DURAND"});  // still usable
}

TEST_F(Analysis_, AnUnreachableDatabaseEngineStopsTheAnalysis) {
    inst.AddFolder({});
    Chaine const archive = ZipFolders("base.zip", "Durand");
    EFolder::SetEngineFailure(EFolder::eStatusEngineNotLoaded);
    Analysis const a = ReadAndAnalyse(*engine, archive);
    // The failure is set through a static function and so outlasts this test's engine. It is reset
    // before any check, so that a failing one cannot leave it on for later tests.
    EFolder::SetEngineFailure(0);
    EXPECT_EQ(a.result, 4);
    EXPECT_EQ(engine->ErrorCode(), 1021);
    EXPECT_NE(a.analyseError.find("Durand.cpt"), std::string::npos) << a.analyseError;
}

TEST_F(Analysis_, NamesLeavingTheDestinationOrCollidingRefuseTheArchive) {
    struct Case {
        char const* label;
        std::vector<std::pair<std::string, std::string>> entries;
        char const* offending;
    };
    // Each archive also holds an entry that would be recognised by itself, so content 1 shows that
    // the whole archive is refused. In the "same file twice" case the names match once case and
    // the "." part are ignored, and the later entry is the one reported.
    std::vector<Case> const cases = {
        {"parent part",
         {{"Dossiers/Durand/Durand.cpt", "m"}, {"Dossiers/Durand/../../evil.txt", "x"}},
         "../../evil.txt"},
        {"absolute name", {{"Dossiers/Durand/Durand.cpt", "m"}, {"/racine/evil.txt", "x"}}, "/racine/evil.txt"},
        {"drive letter", {{"C:/evil.txt", "x"}, {"Common/Banques.btr", "b"}}, "C:/evil.txt"},
        {"same file twice", {{"Common/Banques.btr", "a"}, {"common/./BANQUES.btr", "b"}}, "BANQUES.btr"},
        // The unzip command would refuse it during the extraction: refused before, as a whole.
        {"forbidden character", {{"Dossiers/Durand/Durand.cpt", "m"}, {"Common/a|b.btr", "x"}}, "a|b.btr"},
    };
    for (Case const& c : cases) {
        Chaine const archive = Archive("piege.zip");
        InstallationFixture::RemoveTree(inst.Posix(archive));
        ASSERT_TRUE(WriteZip(inst.Posix(archive), c.entries)) << c.label;
        Analysis const a = ReadAndAnalyse(*engine, archive);
        EXPECT_EQ(a.content, 1) << c.label;
        // The refusal is in readError, so it comes from reading the archive, before any folder is
        // analysed; the list of keys is accordingly empty.
        EXPECT_NE(a.readError.find("La restauration a été refusée."), std::string::npos) << c.label << a.readError;
        EXPECT_NE(a.readError.find(c.offending), std::string::npos) << c.label << a.readError;
        EXPECT_TRUE(engine->GetFolderKeys().IsEmpty());
    }
}

}  // namespace
