// The send loop against the service library and a local HTTP server: what arrives,
// the notifications, cancel, and each failure's outcome and message.
#include "OnlineTestSupport.h"
#include "classlib/core/WinMessages.h"
#include "fixtures/InstallationFixture.h"
#include "host/inet/EProxyFileHTTP.h"
#include "host/inet/ESaveInetFile.h"
#include "host/tools/WebURL.h"
#include "online/CZBANotifier.h"
#include "online/ESaveWebSender.h"

#include <gtest/gtest.h>

#include <algorithm>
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
        ESaveInetConfig account;
        account.AccountId = "compte-123";
        ASSERT_TRUE(ESaveInetFile("").Write(account));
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

TEST_F(OnlineSend, TheArchiveArrivesWithItsRecordAndProgress) {
    Prepare(server.Url("/sauvegardes"));
    ESaveWebSender sender(Complete());
    ASSERT_TRUE(sender.Send(&sink)) << Utf8(sender.GetErrorText());
    EXPECT_EQ(sender.GetOutcome(), ESaveWebSender::eSendDone);
    EXPECT_FALSE(sender.IsFailed());
    EXPECT_EQ(sender.GetErrorText(), "");

    const std::vector<onlinetest::Request> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const onlinetest::Request& request = requests[0];
    EXPECT_EQ(request.method, "PUT");
    EXPECT_EQ(request.target, "/sauvegardes/save.zip");
    EXPECT_TRUE(request.body == content) << "received " << request.body.size() << " of " << content.size() << " bytes";
    EXPECT_EQ(request.headers.at("x-zba-account"), "compte-123");
    EXPECT_EQ(request.headers.at("x-zba-type"), "1");
    EXPECT_EQ(request.headers.at("user-agent"), "Appli/19.0.1012.0 Plexar/19.0000.1012.0");

    const std::vector<int> percentages = sink.Percentages();
    ASSERT_FALSE(percentages.empty());
    EXPECT_TRUE(std::is_sorted(percentages.begin(), percentages.end()));
    EXPECT_EQ(percentages.back(), 100);
    EXPECT_EQ(sink.Messages(), (std::vector<std::string>{"Internet étape 1/4: Préparation de l'envoi",
                                                          "Internet étape 2/4: Connexion au serveur de sauvegarde",
                                                          "Internet étape 3/4: Envoi de save.zip",
                                                          "Internet étape 4/4: Sauvegarde envoyée"}));
}

TEST_F(OnlineSend, FailuresGiveTheLibrarysText) {
    LocalHttpServer failing(500);
    ASSERT_TRUE(failing.Ok());
    const std::string refused = "http://127.0.0.1:" + std::to_string(onlinetest::ClosedPort()) + "/";
    const struct {
        std::string site;
        bool removeArchive;
        std::string text;   // expected start of the message
    } cases[] = {
        {failing.Url("/sauvegardes"), false, "Le serveur de sauvegarde a refusé l'envoi (code HTTP 500)."},
        {refused, false, "Échec de l'envoi vers le serveur de sauvegarde : "},
        {"", false, "Aucune adresse de sauvegarde en ligne n'est configurée."},
        {server.Url("/"), true, "L'archive à envoyer est introuvable : C:\\ZAV\\Sauvegardes\\save.zip"},
    };
    for (const auto& c : cases) {
        Prepare(c.site);
        if (c.removeArchive) std::remove(inst->Posix(archive).c_str());
        ESaveWebSender sender(Complete());
        EXPECT_FALSE(sender.Send(&sink)) << c.text;
        EXPECT_EQ(sender.GetOutcome(), ESaveWebSender::eSendFailed) << c.text;
        EXPECT_TRUE(sender.IsFailed());
        const std::string text = Utf8(sender.GetErrorText());
        EXPECT_EQ(text.substr(0, c.text.size()), c.text);
        inst.reset();
    }
    EXPECT_TRUE(server.Requests().empty()) << "a missing archive is not sent";
}

TEST_F(OnlineSend, ACancelDuringTheUploadStopsIt) {
    server.SetReadDelayMs(5);
    Prepare(server.Url("/"), 16 * 1024 * 1024);
    sink.cancelAtPercent = 1;
    ESaveWebSender sender(Complete());
    EXPECT_FALSE(sender.Send(&sink));
    EXPECT_EQ(sender.GetOutcome(), ESaveWebSender::eSendCancelled);
    EXPECT_EQ(Utf8(sender.GetErrorText()), "L'envoi de la sauvegarde a été annulé.");
    for (const onlinetest::Request& request : server.Requests()) EXPECT_FALSE(request.complete);
    ASSERT_FALSE(sink.Percentages().empty());
    EXPECT_LT(sink.Percentages().back(), 100);
}

TEST_F(OnlineSend, TheInstallationsHttpProxyCarriesTheUpload) {
    Prepare("http://sauvegarde.invalid/depot");
    EHTTPProxy proxy;
    proxy.Host = "127.0.0.1";
    proxy.Port = static_cast<WORD>(server.Port());
    proxy.UserName = "proxyuser";
    proxy.Password = "proxypass";
    ASSERT_TRUE(EProxyFileHTTP("").Write(proxy));
    ESaveWebSender sender(Complete());
    ASSERT_TRUE(sender.Send(&sink)) << Utf8(sender.GetErrorText());
    const std::vector<onlinetest::Request> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "http://sauvegarde.invalid/depot/save.zip");
    EXPECT_EQ(requests[0].headers.at("proxy-authorization"), "Basic cHJveHl1c2VyOnByb3h5cGFzcw==");
    EXPECT_TRUE(requests[0].body == content);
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
    EXPECT_EQ(CZBANotifier::Percentage(0, 10), -1);
}

}  // namespace
