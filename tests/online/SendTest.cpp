// The send loop against the service library and a small local WebDAV server: the
// requests and what arrives, the proxy, and each failure's outcome and message.
#include "OnlineTestSupport.h"
#include "classlib/core/WinMessages.h"
#include "fixtures/InstallationFixture.h"
#include "host/inet/EProxyFileHTTP.h"
#include "host/inet/ESaveInetFile.h"
#include "host/tools/WebURL.h"
#include "online/CZBANotifier.h"
#include "online/ESaveWebSender.h"
#include "runtime/FaultPoints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>

using onlinetest::LocalHttpServer;
using onlinetest::RecordingSink;
using onlinetest::Utf8;
using zavtest::InstallationFixture;

namespace {

std::unique_ptr<InstallationFixture> MakeInstallation(const std::string& site) {
    Installation::Layout layout = Installation::Layout::Default();
    layout.webURLs[11] = Chaine(site);
    return std::make_unique<InstallationFixture>(layout);
}

class OnlineSend : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(onlinetest::ModuleTextsReady());
        ASSERT_TRUE(server.Ok());
    }
    // An installation whose site is the given address, with an account and an archive.
    void Prepare(const std::string& site, std::size_t archiveSize = 300000) {
        inst = MakeInstallation(site);
        ASSERT_TRUE(inst->Ok()) << inst->Error().Str();
        ASSERT_EQ(GetZAVWebURL(11).Str(), site);
        ASSERT_TRUE(onlinetest::WriteAccount("compte-123", "secret du compte"));
        archive = inst->Special(21) + "\\save.zip";
        content = onlinetest::WriteRandomFile(inst->Posix(archive), archiveSize);
    }
    ESaveData Complete() const { return ESaveData(archive, "", "", "", "", ESaveData::eSaveTotale, true); }

    LocalHttpServer server;
    std::unique_ptr<InstallationFixture> inst;
    Chaine archive;
    std::string content;
    RecordingSink sink;
};

TEST_F(OnlineSend, TheWebDavSequenceCarriesNoSecretOutsideTheAuthorization) {
    Prepare(server.Url("/sauvegardes/"));
    ESaveWebSender sender(Complete());
    ASSERT_TRUE(sender.Send(&sink)) << Utf8(sender.GetErrorText());
    EXPECT_EQ(sender.GetOutcome(), ESaveWebSender::eSendDone);

    std::vector<onlinetest::Request> requests = server.Requests();
    std::vector<std::string> methods;
    for (const onlinetest::Request& request : requests) {
        methods.push_back(request.method);
        EXPECT_EQ(request.headers.count("x-zba-account"), 0u);
        EXPECT_EQ(request.target.find("compte-123"), std::string::npos) << request.target;
        for (const auto& [name, value] : request.headers) {
            if (name != "authorization") {
                EXPECT_EQ(value.find("c2VjcmV0"), std::string::npos) << name;
            }
        }
    }
    // The directory (asked again with the login once the server asked for it), the archive
    // under a temporary name, its move and check, then the sidecar the same way.
    EXPECT_EQ(methods,
              (std::vector<std::string>{"PROPFIND", "PROPFIND", "PUT", "MOVE", "PROPFIND", "PUT", "MOVE", "PROPFIND"}));
    ASSERT_EQ(requests.size(), 8u);
    EXPECT_EQ(requests[0].headers.count("authorization"), 0u);
    requests.erase(requests.begin());
    EXPECT_EQ(requests[1].target.rfind("/sauvegardes/.save.zip.", 0), 0u) << requests[1].target;
    EXPECT_EQ(requests[1].headers.at("authorization"), "Basic Y29tcHRlLTEyMzpzZWNyZXQgZHUgY29tcHRl");
    EXPECT_EQ(requests[1].headers.at("user-agent"), "Appli/19.0.1012.0 Plexar/19.0000.1012.0");
    EXPECT_EQ(requests[2].headers.at("destination"), server.Url("/sauvegardes/save.zip"));

    const std::map<std::string, std::string> stored = server.Stored();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_TRUE(stored.at("/sauvegardes/save.zip") == content);
    const std::string sidecar = stored.at("/sauvegardes/save.zip.xml");
    EXPECT_NE(sidecar.find("<Description>Environnement de Appli ("), std::string::npos) << sidecar;
    EXPECT_NE(sidecar.find("<Taille>300000</Taille>"), std::string::npos) << sidecar;
    EXPECT_EQ(sidecar.find("secret"), std::string::npos);
}

TEST_F(OnlineSend, FailuresGiveTheirOwnText) {
    const struct {
        int status;        // of a server answering every request so; 0: no server
        std::string site;  // when there is no server
        bool removeArchive;
        std::string text;      // expected start of the message
        std::size_t requests;  // that reached the server
    } cases[] = {
        {401, "", false,
         "Le serveur de sauvegarde a refusé l'identifiant ou le mot de passe du compte (code HTTP 401).", 1},
        {403, "", false, "Le compte n'a pas le droit d'écrire à l'adresse de sauvegarde (code HTTP 403).", 1},
        // 404 on the directory walks up to its parent (404 again) and stops at the root.
        {404, "", false,
         "L'adresse de sauvegarde est introuvable sur le serveur : vérifiez l'adresse du site (code HTTP 404).", 2},
        {507, "", false,
         "Le serveur de sauvegarde est plein : l'archive n'a pas pu y être enregistrée (code HTTP 507).", 1},
        {0, "", false, "Aucune adresse de sauvegarde en ligne n'est configurée.", 0},
        {0, "ftp://127.0.0.1/", false, "L'adresse du site de sauvegarde en ligne doit commencer par https://", 0},
        {0, "https://compte:secret@localhost/", false,
         "L'adresse du site de sauvegarde en ligne ne doit contenir ni identifiant", 0},
        {201, "", true, "L'archive à envoyer est introuvable : C:\\ZAV\\Sauvegardes\\save.zip", 0},
    };
    for (const auto& c : cases) {
        LocalHttpServer answering(c.status);
        ASSERT_TRUE(answering.Ok());
        Prepare(c.status ? answering.Url("/d/") : c.site);
        if (c.removeArchive) std::remove(inst->Posix(archive).c_str());
        ESaveWebSender sender(Complete());
        EXPECT_FALSE(sender.Send(&sink)) << c.text;
        EXPECT_EQ(sender.GetOutcome(), ESaveWebSender::eSendFailed) << c.text;
        const std::string text = Utf8(sender.GetErrorText());
        EXPECT_EQ(text.substr(0, c.text.size()), c.text);
        EXPECT_EQ(answering.Requests().size(), c.requests) << c.text;
        inst.reset();
    }
}

// Tried again after 1, 2 and 4 s, then reported.
TEST_F(OnlineSend, TransientFailuresAreTriedAgainThenReported) {
    LocalHttpServer failing(500);
    ASSERT_TRUE(failing.Ok());
    Prepare(failing.Url("/d/"));
    ESaveWebSender sender(Complete());
    EXPECT_FALSE(sender.Send(&sink));
    EXPECT_EQ(Utf8(sender.GetErrorText()), "Le serveur de sauvegarde a refusé l'envoi (code HTTP 500).");
    EXPECT_EQ(failing.Requests().size(), 4u);
    const std::vector<std::string> messages = sink.Messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        "Internet étape 2/4: Connexion au serveur de sauvegarde : nouvelle tentative dans 4 s "
                        "(code HTTP 500)"),
              messages.end());
}

TEST_F(OnlineSend, AServerThatCannotBeReachedIsReportedAfterTheRetries) {
    Prepare("http://127.0.0.1:" + std::to_string(onlinetest::ClosedPort()) + "/");
    ESaveWebSender sender(Complete());
    EXPECT_FALSE(sender.Send(&sink));
    // Said in French only; libcurl's own English text is the detail.
    EXPECT_EQ(Utf8(sender.GetErrorText()),
              "Le serveur de sauvegarde ne répond pas : la connexion a été refusée ou n'a pas pu être établie.");
    EXPECT_NE(Utf8(sender.GetErrorDetail()).find("onnect"), std::string::npos) << Utf8(sender.GetErrorDetail());
}

// A server that answers the move with success and does nothing: a failed move, not a
// wrong address, and the hidden copy it still holds is removed.
TEST_F(OnlineSend, AMoveAnsweredButNotDoneIsAFailedMoveAndLeavesNoTemporaryFile) {
    server.SetFault(LocalHttpServer::Fault::kMoveDoesNothing);
    Prepare(server.Url("/sauvegardes/"));
    ESaveWebSender sender(Complete());
    EXPECT_FALSE(sender.Send(&sink));
    EXPECT_EQ(sender.GetOutcome(), ESaveWebSender::eSendFailed);
    EXPECT_EQ(Utf8(sender.GetErrorText()),
              "Le serveur de sauvegarde a répondu au déplacement de l'archive envoyée vers son nom (code HTTP 201) "
              "sans l'avoir fait : l'envoi a échoué.");
    EXPECT_TRUE(server.Stored().empty()) << server.Stored().begin()->first;
    const std::vector<onlinetest::Request> requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().method, "DELETE");
    EXPECT_EQ(requests.back().target.rfind("/sauvegardes/.save.zip.", 0), 0u) << requests.back().target;
}

// The same server when an earlier archive of the name, of another size, is already there:
// that archive is not taken for a short copy of this one and deleted.
TEST_F(OnlineSend, AMoveAnsweredButNotDoneNeverDeletesTheEarlierArchiveOfTheName) {
    Prepare(server.Url("/sauvegardes/"), 1000);
    ESaveWebSender first(Complete());
    ASSERT_TRUE(first.Send(&sink)) << Utf8(first.GetErrorText());
    const std::string earlier = content;
    server.SetFault(LocalHttpServer::Fault::kMoveDoesNothing);
    content = onlinetest::WriteRandomFile(inst->Posix(archive), 300000);
    ESaveWebSender sender(Complete());
    EXPECT_FALSE(sender.Send(&sink));
    EXPECT_EQ(Utf8(sender.GetErrorText()),
              "Le serveur de sauvegarde a répondu au déplacement de l'archive envoyée vers son nom (code HTTP 201) "
              "sans l'avoir fait : l'envoi a échoué.");
    const std::map<std::string, std::string> stored = server.Stored();
    ASSERT_EQ(stored.count("/sauvegardes/save.zip"), 1u);
    EXPECT_TRUE(stored.at("/sauvegardes/save.zip") == earlier);
    for (const auto& [path, data] : stored) EXPECT_EQ(path.find(".part"), std::string::npos) << path;
}

// Each failure is told in French only; libcurl's English is the detail, apart. An answer
// that never ends, fast or a few bytes at a time, is cut at its bound and not tried
// again, so the send ends within the time bound (shortened here to 1 s).
TEST_F(OnlineSend, EachFailureIsFrenchAndAnEndlessAnswerEndsTheSendWithinItsBound) {
    if (!FaultPoints::kEnabled) GTEST_SKIP() << "needs the test build's fault points";
    FaultPoints::Set("ZAV_TEST_ONLINE_ANSWER_MS", "1000");
    const struct {
        LocalHttpServer::Fault fault;  // of the test's server; kNone: no server at site
        std::string site;
        std::string text;
    } cases[] = {
        {LocalHttpServer::Fault::kTricklingPropfind, "",
         "Le serveur de sauvegarde n'a pas fini de répondre dans le temps admis (1 s) : l'envoi est abandonné."},
        {LocalHttpServer::Fault::kEndlessPropfind, "",
         "Le serveur de sauvegarde a envoyé une réponse plus grande que la taille admise (1 Mo) : l'envoi est "
         "abandonné."},
        {LocalHttpServer::Fault::kNone, "http://127.0.0.1:" + std::to_string(onlinetest::ClosedPort()) + "/",
         "Le serveur de sauvegarde ne répond pas : la connexion a été refusée ou n'a pas pu être établie."},
        {LocalHttpServer::Fault::kNone, "https://serveur-absent.invalid/",
         "Le serveur de sauvegarde est introuvable : son nom n'a pas pu être résolu."},
    };
    for (const auto& c : cases) {
        LocalHttpServer misbehaving;
        ASSERT_TRUE(misbehaving.Ok());
        misbehaving.SetFault(c.fault);
        Prepare(c.site.empty() ? misbehaving.Url("/d/") : c.site);
        ESaveWebSender sender(Complete());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(sender.Send(&sink));
        const auto took = std::chrono::steady_clock::now() - start;
        const std::string message = Utf8(sender.GetErrorText());
        const std::string detail = Utf8(sender.GetErrorDetail());
        EXPECT_EQ(message, c.text);
        EXPECT_FALSE(detail.empty()) << c.text;
        EXPECT_EQ(message.find(detail), std::string::npos) << detail;
        inst.reset();
        if (!c.site.empty()) continue;
        EXPECT_EQ(misbehaving.Requests().size(), 1u) << "tried again: " << c.text;
        EXPECT_LT(took, std::chrono::seconds(5)) << c.text;
    }
    FaultPoints::Set("ZAV_TEST_ONLINE_ANSWER_MS", nullptr);
}

TEST_F(OnlineSend, TheInstallationsHttpProxyCarriesTheUpload) {
    Prepare("http://127.0.0.1:9/depot");
    EHTTPProxy proxy;
    proxy.Host = "127.0.0.1";
    proxy.Port = static_cast<WORD>(server.Port());
    proxy.UserName = "proxyuser";
    proxy.Password = "proxypass";
    ASSERT_TRUE(EProxyFileHTTP("").Write(proxy));
    ESaveWebSender sender(Complete());
    ASSERT_TRUE(sender.Send(&sink)) << Utf8(sender.GetErrorText());
    const std::vector<onlinetest::Request> requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    for (const onlinetest::Request& request : requests) {
        EXPECT_EQ(request.target.rfind("http://127.0.0.1:9/depot/", 0), 0u) << request.target;
        EXPECT_EQ(request.headers.at("proxy-authorization"), "Basic cHJveHl1c2VyOnByb3h5cGFzcw==");
    }
    EXPECT_TRUE(server.Stored().at("/depot/save.zip") == content);
}

TEST_F(OnlineSend, AnInvalidConfigurationIsRefusedBeforeAnyWindow) {
    Prepare(server.Url("/"));
    ESaveWebSender sender(ESaveData(archive, "", "", "", "", ESaveData::eSaveDossier, true));
    EXPECT_FALSE(sender.Send(&sink));
    EXPECT_EQ(sender.GetOutcome(), ESaveWebSender::eSendNone);
    EXPECT_FALSE(sender.IsFailed());
    EXPECT_EQ(Utf8(sender.GetErrorText()), "Erreur lors de l'envoi de la sauvegarde");
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(sink.Messages().empty());
}

TEST(OnlineNotifier, NotificationsReachTheSinkAndAnswerItsCancel) {
    ASSERT_TRUE(onlinetest::ModuleTextsReady());
    ESaveWebSender sender(ESaveData("C:\\B\\save.zip", "", "", "", "", ESaveData::eSaveTotale, true));
    RecordingSink sink;
    CZBANotifier notifier(&sender, &sink);
    ASSERT_TRUE(notifier.Create());
    const HWND window = notifier.GetSafeHwnd();
    EXPECT_EQ(notifier.GetWindowTextChaine(), "Notifier ZAV Backup");
    EXPECT_FALSE(notifier.IsWindowVisible());

    EXPECT_EQ(SendMessage(window, 0x07F6, 3000000000u, 1500000000), 0);
    EXPECT_EQ(SendMessage(window, 0x07F6, 0, 5), 0) << "a total of 0 changes nothing";
    EXPECT_EQ(sink.Percentages(), std::vector<int>{50});

    EXPECT_EQ(SendMessage(window, 0x07F4, 0, 0), 0);
    EXPECT_TRUE(sink.Messages().empty()) << "step 0 shows nothing";
    SendMessage(window, 0x07F4, 9, 0);
    SendMessage(window, 0x07F4, 2, 0);
    EXPECT_EQ(sink.Messages(), (std::vector<std::string>{"Internet étape 4/4: ", "Internet étape 2/4: "}));

    EXPECT_EQ(SendMessage(window, 0x07F5, 4, 0), 1);
    EXPECT_EQ(SendMessage(window, 0x07F5, 3, 0), 0);
    EXPECT_EQ(SendMessage(window, 0x07F9, 0, 0), 0);
    EXPECT_EQ(sender.GetOutcome(), ESaveWebSender::eSendNone);

    sink.Cancel();
    for (UINT message : {0x07F4u, 0x07F5u, 0x07F6u, 0x07F7u, 0x07F8u})
        EXPECT_EQ(SendMessage(window, message, 1, 1), 1) << std::hex << message;
    EXPECT_EQ(sender.GetOutcome(), ESaveWebSender::eSendNone) << "only the cancel check records it";
    EXPECT_EQ(SendMessage(window, 0x07F9, 0, 0), 1);
    EXPECT_EQ(sender.GetOutcome(), ESaveWebSender::eSendCancelled);
    EXPECT_EQ(Utf8(sender.GetErrorText()), "L'envoi de la sauvegarde a été annulé.");

    notifier.DestroyWindow();
    EXPECT_FALSE(IsWindow(window));
}

TEST(OnlineNotifier, PercentagesOfLargeTotalsDoNotOverflow) {
    EXPECT_EQ(CZBANotifier::Percentage(3000000000ull, 1500000000ull), 50);
    EXPECT_EQ(CZBANotifier::Percentage(~0ull, ~0ull), 100);
    EXPECT_EQ(CZBANotifier::Percentage(~0ull, ~0ull - 1), 99);
    EXPECT_EQ(CZBANotifier::Percentage(~0ull, ~0ull / 3), 33);
    EXPECT_EQ(CZBANotifier::Percentage(7, 3), 42);
    EXPECT_EQ(CZBANotifier::Percentage(0, 10), -1);
}

}  // namespace
