// A whole backup through the engine with the online flag: the archive it wrote is the
// one the local WebDAV server holds, and a refused send is the engine's web error.
#include "OnlineTestSupport.h"
#include "backup/ESaveEngine.h"
#include "backup/ESaveFilesEngineFolder.h"
#include "fixtures/InstallationFixture.h"
#include "host/inet/ESaveInetFile.h"
#include "online/OnlineSend.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using onlinetest::LocalHttpServer;
using zavtest::InstallationFixture;

namespace {

// Polls up to 6000 times with a 10 ms sleep, so it gives up after about a minute and returns
// false. Only the true path has called WaitForWorker.
bool WaitForEnd(ESaveEngine& engine) {
    for (int i = 0; i < 6000; ++i) {
        if (engine.IsEnded()) {
            engine.WaitForWorker();
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

struct Outcome {
    ESaveEngine::_eThreadState state;
    ESaveEngine::_eErrorSource source;
    std::string message;
    std::string archive;  // the bytes at the destination
};

// Returns a value, so its checks are EXPECT: the ASSERT macros need a void function. A failed
// check is recorded and the run still goes on to the return.
Outcome BackUp(const std::string& site) {
    Installation::Layout layout = Installation::Layout::Default();
    // Set before the fixture is built, since the layout is handed over in its constructor.
    layout.webURLs[11] = Chaine(site);
    InstallationFixture inst(layout);
    EXPECT_TRUE(inst.Ok()) << inst.Error().Str();
    EXPECT_TRUE(onlinetest::WriteAccount("compte-123", "secret"));
    const zavtest::FolderInfo durand = inst.AddFolder({});
    const Chaine destination = inst.Special(21) + "\\durand.zip";

    RegisterOnlineSend();
    ESaveEngine engine;
    ESavedFiles files;
    ESaveFilesEngineFolder selection;
    onlinetest::RecordingSink sink;
    const ESaveData config(destination, "", "", "", durand.markerPath, ESaveData::eSaveDossier, true);
    EXPECT_NE(engine.Start(config, files, &selection, &sink), 0);
    EXPECT_TRUE(WaitForEnd(engine));
    // Read only after the wait, and while inst still exists, as its Posix gives the path of the
    // archive.
    return {engine.GetThreadState(), engine.ErrorSource(), onlinetest::Utf8(engine.LastErrorMsg()),
            onlinetest::ReadAll(inst.Posix(destination))};
}

TEST(OnlineEndToEnd, ABackupWithTheOnlineFlagSendsItsArchive) {
    ASSERT_TRUE(onlinetest::ModuleTextsReady());
    LocalHttpServer server;
    ASSERT_TRUE(server.Ok());
    const Outcome outcome = BackUp(server.Url("/sauvegardes/"));
    EXPECT_EQ(outcome.state, ESaveEngine::eThreadSucceeded) << outcome.message;
    EXPECT_EQ(outcome.source, ESaveEngine::eNoErrorWeb);

    const std::map<std::string, std::string> stored = server.Stored();
    ASSERT_EQ(stored.count("/sauvegardes/durand.zip"), 1u);
    // A ZIP end record without a comment takes 22 bytes, so an archive with no entries would stop
    // here, as would an unread file.
    ASSERT_GT(outcome.archive.size(), 22u);
    EXPECT_EQ(outcome.archive.compare(0, 2, "PK"), 0);
    // Compared inside EXPECT_TRUE so that a mismatch does not print both binary archives.
    EXPECT_TRUE(stored.at("/sauvegardes/durand.zip") == outcome.archive);
    const std::string sidecar = stored.at("/sauvegardes/durand.zip.xml");
    EXPECT_NE(sidecar.find("<Type>Dossier</Type>"), std::string::npos) << sidecar;
    EXPECT_NE(sidecar.find("<Description>Dossier DURAND pour Appli ("), std::string::npos) << sidecar;
}

TEST(OnlineEndToEnd, ARefusedSendFailsTheBackupAndKeepsTheArchive) {
    ASSERT_TRUE(onlinetest::ModuleTextsReady());
    LocalHttpServer server(403);
    ASSERT_TRUE(server.Ok());
    const Outcome outcome = BackUp(server.Url("/"));
    EXPECT_EQ(outcome.state, ESaveEngine::eThreadFailed);
    EXPECT_EQ(outcome.source, ESaveEngine::eErrorWeb);
    EXPECT_EQ(outcome.message, "Le compte n'a pas le droit d'écrire à l'adresse de sauvegarde (code HTTP 403).");
    // An empty archive fails here without throwing, since compare accepts position 0 in an empty
    // string.
    EXPECT_EQ(outcome.archive.compare(0, 2, "PK"), 0);
}

}  // namespace
