// Restore data and engine state: defaults, the application table, folder lookups.
#include "RestoreTestSupport.h"

#include "host/installation/Installation.h"

using namespace restoretest;
using zavtest::InstallationFixture;

namespace {

// Builds restore data and engines directly, without starting a worker thread, and checks what they
// report before an archive is read, after one is analysed, and after a cancel with no run under
// way. The two engine tests install the strings and an installation fixture before they create the
// engine.
TEST(RestoreData, AFreshOneRestoresAllExercisesOfAFolderAndHoldsNoText) {
    ERestoreData const data;
    EXPECT_EQ(data.Exercice(), -1);
    EXPECT_EQ(data.RestoreType(), 0);
    EXPECT_EQ(data.ArchiveContent(), 0);
    EXPECT_FALSE(data.IsProtected());
    for (Chaine const& text :
         {data.ArchivePath(), data.Password(), data.DestinationPath(), data.FolderKey(), data.Raisons()})
        EXPECT_TRUE(text.IsEmpty());
}

TEST(RestoreEngineState, ALaterApplicationOfTheSameExtensionWins) {
    InstallStrings();
    Installation::Layout layout = Installation::Layout::Default();
    // Appended after the default applications, so this entry comes later in the table for the
    // extension "cpt".
    layout.applications.push_back({"DOUBLON", "cpt", "Appli Doublon"});
    InstallationFixture inst(layout);
    ASSERT_TRUE(inst.Ok()) << inst.Error().Str();
    zavtest::FolderInfo const durand = inst.AddFolder({});
    Chaine const archive = inst.Special(21) + "\\doublon.zip";
    // The marker of a real folder is reused in the archive, so the analysis finds the folder under
    // the key DURAND.
    std::string const marker = InstallationFixture::ReadFile(durand.markerPosix);
    ASSERT_TRUE(WriteZip(inst.Posix(archive), {{"Dossiers/Durand/Durand.cpt", marker},
                                               {"Dossiers/Durand/COMPTA.0/Exercice.btr", "c"},
                                               {"Dossiers/Durand/DOUBLON.5/Exercice.btr", "d"},
                                               {"Dossiers/Durand/DOUBLON.7/Exercice.btr", "d"}}));
    Sink sink;
    ERestoreEngine engine(&sink, new ERestoreData);
    ASSERT_EQ(ReadAndAnalyse(engine, archive).result, 1);
    engine.Data()->SetFolderKey("DURAND");
    // The exercise number is the suffix of a directory named after the winning application:
    // DOUBLON.5 and DOUBLON.7 give 5 and 7, while COMPTA.0 is left out.
    PTableau<int> const exercises = engine.GetFolderInfo().exercices;
    ASSERT_EQ(exercises.GetSize(), 2);
    EXPECT_EQ(exercises[0], 5);
    EXPECT_EQ(exercises[1], 7);
}

TEST(RestoreEngineState, InitialStateAndAbsentFolderKey) {
    InstallStrings();
    InstallationFixture inst;
    Sink sink;
    ERestoreEngine engine(&sink, new ERestoreData);
    EXPECT_EQ(engine.GetThreadState(), 0);
    EXPECT_EQ(engine.FolderCount(), 0);
    EXPECT_EQ(engine.ErrorCode(), 0);
    EXPECT_FALSE(engine.HasUnzipError());
    EXPECT_TRUE(engine.GetFolderKeys().IsEmpty());
    // An unknown key is no error: the lookup returns a folder info with an empty marker path.
    engine.Data()->SetFolderKey("ABSENT");
    EXPECT_TRUE(engine.GetFolderInfo().markerPath.IsEmpty());
    EXPECT_FALSE(engine.HasSeveralExercices(""));
    EXPECT_TRUE(engine.GetExerciceNames().IsEmpty());
    // With no thread running, the cancel takes effect within the call: the state goes from 0 to 2,
    // not to the 4 of a started run that has ended, and the result is already set.
    engine.CancelRestore();
    EXPECT_EQ(engine.GetThreadState(), 2);
    EXPECT_EQ(engine.ResultCode(), 6);
    EXPECT_EQ(Utf8(engine.ResultMessage()),
              "La restauration de la sauvegarde a été annulée par une action de l'utilisateur.");
}

}  // namespace
