// The send against a real Apache 2 WebDAV server (mod_dav, mod_ssl, Basic
// authentication) started by each test on loopback: what arrives and under which
// name, a wrong password, the certificate check, plain http, a server killed in the
// middle of the upload, and cancels answered promptly while the server stalls or the
// send waits to try again.
#include "OnlineTestSupport.h"
#include "fixtures/ApacheDav.h"
#include "fixtures/FileText.h"
#include "fixtures/InstallationFixture.h"
#include "host/inet/EProxyFileHTTP.h"
#include "online/ESaveWebSender.h"
#include "platform/Win32.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

using onlinetest::Utf8;
using zavtest::ApacheDav;
using zavtest::InstallationFixture;

namespace {

constexpr const char kSite[] = "/dav/sauvegardes/cabinet/";  // two collections to make
constexpr const char kStored[] = "sauvegardes/cabinet/save.zip";

// A sink that runs an action once the upload has passed a percentage.
class ActingSink : public onlinetest::RecordingSink {
public:
    void SetCurrentPercentage(int const& value) override {
        RecordingSink::SetCurrentPercentage(value);
        if (action && value >= actAtPercent && !acted.exchange(true)) action();
    }
    // Confirms a cancel once a status text holds cancelOnText.
    void SetCurrentStatusMessage(Chaine const& text) override {
        RecordingSink::SetCurrentStatusMessage(text);
        if (!cancelOnText.empty() && text.ToUtf8().find(cancelOnText) != std::string::npos) Cancel();
    }
    int actAtPercent = 0;
    std::function<void()> action;
    std::atomic<bool> acted{false};
    std::string cancelOnText;
};

// The hidden temporary files of the send (".<file>.<random>.part") among the server's files.
std::vector<std::string> TemporaryFiles(const ApacheDav& server) {
    std::vector<std::string> found;
    for (const std::string& file : server.StoredFiles())
        if (file.size() > 5 && file.compare(file.size() - 5, 5, ".part") == 0) found.push_back(file);
    return found;
}

class ApacheSend : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing = ApacheDav::Missing();
        if (!missing.empty()) GTEST_SKIP() << missing;
        ASSERT_TRUE(onlinetest::ModuleTextsReady());
        ASSERT_TRUE(server.Start()) << server.Error();
    }
    void TearDown() override {
        if (restarter.joinable()) restarter.join();
    }
    // An installation whose site is site, with the account (the server's certificate
    // trusted unless told) and a random archive of size bytes.
    void Prepare(const std::string& site, std::size_t size, const std::string& password = ApacheDav::Password(),
                 bool trustServer = true, const char* name = "save.zip") {
        Installation::Layout layout = Installation::Layout::Default();
        layout.webURLs[11] = Chaine(site.c_str());
        inst.reset();  // one installation at a time
        inst = std::make_unique<InstallationFixture>(layout);
        ASSERT_TRUE(inst->Ok()) << inst->Error().Str();
        ASSERT_TRUE(onlinetest::WriteAccount(ApacheDav::User(), password,
                                             trustServer ? server.CertificateFile() : std::string()));
        archive = inst->Special(21) + "\\" + Chaine::FromUtf8(name);
        content = onlinetest::WriteRandomFile(inst->Posix(archive), size);
    }
    bool Send(ESaveWebSender& sender) {
        const bool sent = sender.Send(&sink);
        if (!sent) message = Utf8(sender.GetErrorText());
        return sent;
    }
    ESaveData Complete() const { return ESaveData(archive, "", "", "", "", ESaveData::eSaveTotale, true); }

    ApacheDav server;
    std::unique_ptr<InstallationFixture> inst;
    Chaine archive;
    std::string content;
    std::string message;
    ActingSink sink;
    std::thread restarter;
};

TEST_F(ApacheSend, TheArchiveArrivesWholeUnderItsNameWithItsSidecar) {
    Prepare(server.Url(kSite), 3 * 1024 * 1024 + 17);
    ESaveWebSender sender(Complete());
    ASSERT_TRUE(Send(sender)) << message << server.ErrorLog();
    EXPECT_TRUE(onlinetest::ReadAll(server.Stored(kStored)) == content);
    EXPECT_EQ(server.StoredFiles(), (std::vector<std::string>{kStored, std::string(kStored) + ".xml"}));
    const std::string sidecar = onlinetest::ReadAll(server.Stored(std::string(kStored) + ".xml"));
    EXPECT_NE(sidecar.find("<Description>Environnement de Appli ("), std::string::npos) << sidecar;
    EXPECT_NE(sidecar.find("<Taille>3145745</Taille>"), std::string::npos) << sidecar;

    const std::vector<int> percentages = sink.Percentages();
    ASSERT_FALSE(percentages.empty());
    EXPECT_TRUE(std::is_sorted(percentages.begin(), percentages.end()));
    EXPECT_EQ(percentages.back(), 100);
    EXPECT_EQ(sink.Messages(), (std::vector<std::string>{"Internet étape 1/4: Préparation de l'envoi",
                                                         "Internet étape 2/4: Connexion au serveur de sauvegarde",
                                                         "Internet étape 3/4: Envoi de save.zip",
                                                         "Internet étape 4/4: Sauvegarde envoyée"}));

    // A second send of a changed archive of that name replaces it.
    content = onlinetest::WriteRandomFile(inst->Posix(archive), 1000);
    ESaveWebSender again(Complete());
    ASSERT_TRUE(Send(again)) << message;
    EXPECT_TRUE(onlinetest::ReadAll(server.Stored(kStored)) == content);
    EXPECT_EQ(server.StoredFiles().size(), 2u);
}

TEST_F(ApacheSend, DigestAuthenticationAndANameWithBlanksAndAccents) {
    const std::string name = "Sauvegarde été 2024 #1.zip";
    Prepare(server.Url("/dav-digest/"), 2 * 1024 * 1024, ApacheDav::Password(), true, name.c_str());
    ESaveWebSender sender(Complete());
    ASSERT_TRUE(Send(sender)) << message << server.ErrorLog();
    EXPECT_TRUE(onlinetest::ReadAll(server.StoredDigest(name)) == content);
    EXPECT_TRUE(zavtest::Exists(server.StoredDigest(name + ".xml")));
}

TEST_F(ApacheSend, AWrongPasswordIsABadLoginAndLeavesNothing) {
    Prepare(server.Url(kSite), 200000, "pas le bon");
    ESaveWebSender sender(Complete());
    EXPECT_FALSE(Send(sender));
    EXPECT_EQ(sender.GetOutcome(), ESaveWebSender::eSendFailed);
    EXPECT_EQ(message, "Le serveur de sauvegarde a refusé l'identifiant ou le mot de passe du compte (code HTTP 401).");
    EXPECT_TRUE(server.StoredFiles().empty());
    EXPECT_FALSE(zavtest::Exists(server.Stored("sauvegardes")));
}

TEST_F(ApacheSend, TheCertificateMustBeTrusted) {
    for (const bool trusted : {false, true}) {
        Prepare(server.Url(kSite), 5000, ApacheDav::Password(), trusted);
        ESaveWebSender sender(Complete());
        EXPECT_EQ(Send(sender), trusted) << message;
        if (!trusted) {
            EXPECT_EQ(
                message.rfind("Le certificat du serveur de sauvegarde n'est pas reconnu : l'envoi est refusé.", 0), 0u)
                << message;
            EXPECT_TRUE(server.StoredFiles().empty());
        } else {
            EXPECT_TRUE(onlinetest::ReadAll(server.Stored(kStored)) == content);
        }
    }
}

TEST_F(ApacheSend, PlainHttpOnlyToThisMachine) {
    // Any connection would go through this proxy: it sees none for the refused address.
    onlinetest::LocalHttpServer proxyServer;
    ASSERT_TRUE(proxyServer.Ok());
    Prepare("http://sauvegarde.example.com/dav/", 5000);
    EHTTPProxy proxy;
    proxy.Host = "127.0.0.1";
    proxy.Port = static_cast<WORD>(proxyServer.Port());
    ASSERT_TRUE(EProxyFileHTTP("").Write(proxy));
    ESaveWebSender refused(Complete());
    EXPECT_FALSE(Send(refused));
    EXPECT_EQ(message,
              "Envoi refusé : l'adresse « http://sauvegarde.example.com/dav/ » n'est pas chiffrée (http://). "
              "Seul un serveur de ce poste peut être joint sans chiffrement ; utilisez une adresse https://.");
    EXPECT_TRUE(proxyServer.Requests().empty());
    EXPECT_EQ(sink.Messages().size(), 1u) << "refused before the connection step";

    Prepare(server.HttpUrl(kSite), 5000);
    ESaveWebSender local(Complete());
    EXPECT_TRUE(Send(local)) << message;
    EXPECT_TRUE(onlinetest::ReadAll(server.Stored(kStored)) == content);
}

TEST_F(ApacheSend, AServerKilledDuringTheUploadIsTriedAgainAndNothingHalfSentShows) {
    Prepare(server.Url(kSite), 48 * 1024 * 1024);
    bool finalNameSeenDuringOutage = true;
    sink.actAtPercent = 5;  // a few megabytes in
    sink.action = [&] {
        server.Kill();
        finalNameSeenDuringOutage = zavtest::Exists(server.Stored(kStored));
        restarter = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            EXPECT_TRUE(server.Start()) << server.Error();
        });
    };
    ESaveWebSender sender(Complete());
    ASSERT_TRUE(Send(sender)) << message << server.ErrorLog();
    EXPECT_TRUE(sink.acted);
    EXPECT_FALSE(finalNameSeenDuringOutage);
    EXPECT_TRUE(onlinetest::ReadAll(server.Stored(kStored)) == content);
    bool toldOfTheRetry = false;
    for (const std::string& text : sink.Messages())
        toldOfTheRetry = toldOfTheRetry || text.find("nouvelle tentative dans 1 s") != std::string::npos;
    EXPECT_TRUE(toldOfTheRetry);
    // Whatever the killed server left is hidden; only the archive and its sidecar show.
    for (const std::string& file : server.StoredFiles()) {
        if (file != kStored && file != std::string(kStored) + ".xml") {
            EXPECT_EQ(file.rfind("sauvegardes/cabinet/.", 0), 0u) << file;
        }
    }
}

// The cancel the backup engine makes: pause the worker at its next safe point, ask the
// sink, resume it. Measured from the request to the end of the send.
struct CancelRun {
    ESaveWebSender* sender;
    IProgress* sink;
    bool sent = false;
};

DWORD SendOnWorker(void* parameter) {
    CancelRun& run = *static_cast<CancelRun*>(parameter);
    run.sent = run.sender->Send(run.sink);
    return 0;
}

TEST_F(ApacheSend, ACancelIsAnsweredPromptlyWhileTheServerStallsOrTheSendWaits) {
    // After the cancel the send makes one DELETE of its temporary file, given up after
    // a second when the server does not answer (the stalled one).
    const struct {
        const char* phase;
        bool kill;  // killed: the send waits to try again; else paused: a stalled upload
        long endBoundMs;
    } phases[] = {{"stalled upload", false, 2500}, {"wait before another try", true, 2500}};
    for (const auto& phase : phases) {
        ASSERT_TRUE(server.Start()) << server.Error();
        Prepare(server.Url(kSite), 64 * 1024 * 1024);
        std::atomic<bool> reached{false};
        ActingSink phaseSink;
        phaseSink.actAtPercent = 3;
        phaseSink.action = [&] {
            if (phase.kill)
                server.Kill();
            else
                server.Pause();
            reached = true;
        };
        ESaveWebSender sender(Complete());
        CancelRun run{&sender, &phaseSink};
        const HANDLE worker = CreateThread(nullptr, 0, &SendOnWorker, &run, 0, nullptr);
        ASSERT_NE(worker, nullptr);
        for (int i = 0; i < 3000 && !reached; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(reached) << phase.phase;
        std::this_thread::sleep_for(std::chrono::milliseconds(400));  // well into the stall or the wait

        const auto asked = std::chrono::steady_clock::now();
        SuspendThread(worker);
        const auto paused = std::chrono::steady_clock::now();
        phaseSink.Cancel();
        ResumeThread(worker);
        WaitForSingleObject(worker, INFINITE);
        const auto ended = std::chrono::steady_clock::now();
        CloseHandle(worker);
        const auto ms = [](auto d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
        std::printf("cancel during the %s: paused after %lld ms, send ended after %lld ms\n", phase.phase,
                    static_cast<long long>(ms(paused - asked)), static_cast<long long>(ms(ended - asked)));
        EXPECT_LT(ms(paused - asked), 200) << phase.phase;
        EXPECT_LT(ms(ended - asked), phase.endBoundMs) << phase.phase;
        EXPECT_FALSE(run.sent);
        EXPECT_EQ(sender.GetOutcome(), ESaveWebSender::eSendCancelled) << phase.phase;
        EXPECT_EQ(Utf8(sender.GetErrorText()), "L'envoi de la sauvegarde a été annulé.");
        server.Resume();
        EXPECT_FALSE(zavtest::Exists(server.Stored(kStored))) << phase.phase;
        server.Stop();  // the stalled server ends the upload it was reading
        EXPECT_EQ(TemporaryFiles(server), std::vector<std::string>{}) << phase.phase;
        inst.reset();
    }
}

// The archive is whole on the server under its temporary name when its move fails: for
// a while (cancelled during the wait before another try) or for good. The temporary
// file is deleted; the final name never shows.
TEST_F(ApacheSend, ATemporaryFileLeftByACancelOrAFailedMoveIsDeleted) {
    const struct {
        const char* site;
        const char* cancelOnText;  // empty: no cancel
        ESaveWebSender::_eSendOutcome outcome;
        const char* message;
    } cases[] = {
        {"/dav/occupe/", "nouvelle tentative", ESaveWebSender::eSendCancelled,
         "L'envoi de la sauvegarde a été annulé."},
        {"/dav/interdit/", "", ESaveWebSender::eSendFailed,
         "Le compte n'a pas le droit d'écrire à l'adresse de sauvegarde (code HTTP 403)."},
    };
    for (const auto& c : cases) {
        Prepare(server.Url(c.site), 2 * 1024 * 1024);
        ActingSink caseSink;
        caseSink.cancelOnText = c.cancelOnText;
        ESaveWebSender sender(Complete());
        EXPECT_FALSE(sender.Send(&caseSink)) << c.site;
        EXPECT_EQ(sender.GetOutcome(), c.outcome) << c.site;
        EXPECT_EQ(Utf8(sender.GetErrorText()), c.message) << c.site;
        const std::string directory = std::string(c.site).substr(5);  // below /dav/
        EXPECT_EQ(server.StoredFiles(), std::vector<std::string>{}) << c.site;
        EXPECT_TRUE(zavtest::Exists(server.Stored(directory))) << c.site;
    }
}

}  // namespace
