// The online module on Windows: CZBAModule loads DERUzIZO.dll with LoadLibrary (all nine
// entry points or none, the reason kept), hands it this process's functions, and a
// session sends an archive through them to the Apache that ctest starts on loopback:
// the installation's web address 11, the settings file's account and CA file; then the
// sender as the backup calls it, its notifier window between the library and the sink.
#include "fixtures/NullProgress.h"
#include "host/inet/ESaveInetConfig.h"
#include "host/inet/ESaveInetFile.h"
#include "host/installation/Installation.h"
#include "online/CZBAModule.h"
#include "online/CZBASession.h"
#include "online/ESaveWebSender.h"
#include "platform/Http.h"
#include "platform/windows/WindowsTempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>
#include <fstream>
#include <string>

namespace {

std::string Windows(const std::string& unixPath) {
    std::string path = "Z:" + unixPath;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

ZBAInitRecord InitRecord() {
    ZBAInitRecord record;
    std::memset(&record, 0, sizeof record);
    record.size = kZBAInitRecordSize;
    return record;
}

TEST(WindowsOnlineModule, AnUnusableLibraryAnswersNothingAndTellsWhy) {
    const CZBAModule absent("DERUzIZOAbsent.dll");
    EXPECT_FALSE(absent.IsLoaded());
    EXPECT_EQ(absent.FileName(), "DERUzIZOAbsent.dll");  // the name this system loads
    EXPECT_EQ(absent.MissingEntry(), "");
    EXPECT_NE(absent.LoadError().find("DERUzIZOAbsent.dll: "), std::string::npos) << absent.LoadError();

    const CZBAModule partial("DERUzIZOPartial.dll");
    EXPECT_FALSE(partial.IsLoaded());
    EXPECT_EQ(partial.MissingEntry(), "ZBACancel");
    EXPECT_FALSE(partial.LoadError().empty());
    ZBAInitRecord init = InitRecord();
    EXPECT_EQ(partial.Init(&init), 0u);

    const CZBAModule whole;
    ASSERT_TRUE(whole.IsLoaded()) << whole.LoadError();
    EXPECT_EQ(whole.LoadError(), "");
    const std::uint32_t handle = whole.Init(&init);
    ASSERT_NE(handle, 0u);
    EXPECT_TRUE(whole.Exit(handle));
    EXPECT_FALSE(whole.Exit(handle));
}

// An installation of its own whose web address 11 is the test server's directory.
class Installed {
public:
    explicit Installed(const std::string& site) {
        Installation::Layout layout = Installation::Layout::Default();
        for (auto& [id, path] : layout.specialDirs) path = Chaine(dir_.Path().c_str()) + path.Mid(2);  // drops "C:"
        layout.webURLs[11] = Chaine::FromUtf8(site.c_str());
        ok_ = !dir_.Path().empty() && Installation::Create(dir_ / "Installation", layout, &error_);
    }
    ~Installed() { Installation::Close(); }
    bool Ok() const { return ok_; }
    const Chaine& Error() const { return error_; }
    std::string File(const char* name) { return dir_ / name; }

private:
    zavtest::WindowsTempDir dir_;
    bool ok_ = false;
    Chaine error_;
};

class NoStop : public HttpObserver {
public:
    bool Stopped() override { return false; }
    void Progress(std::uint64_t, std::uint64_t) override {}
};

// Fetches a file of the test server into copy with the account's login and CA; the status.
int Download(const std::string& url, std::string& copy) {
    HttpSettings settings;
    settings.login = "sauvegarde";
    settings.password = "Tr3s-secret du cabinet";
    settings.caFile = Windows(std::string(ZAV_TEST_DAV_DIR) + "/ca.pem");
    HttpSession client(settings);
    HttpRequest get;
    get.method = "GET";
    get.url = url;
    get.sink = [&copy](const char* data, std::size_t size) {
        copy.append(data, size);
        return true;
    };
    NoStop observer;
    return client.Perform(get, observer).status;
}

TEST(WindowsOnlineModule, ASessionSendsThroughTheHostsOwnFunctions) {
    std::string davUrl;
    std::ifstream in(Windows(std::string(ZAV_TEST_DAV_DIR) + "/url"));
    if (!std::getline(in, davUrl) || davUrl.empty()) GTEST_SKIP() << "no test WebDAV server (apache2 missing?)";
    const std::string site = davUrl + "module/";
    Installed installed(site);
    ASSERT_TRUE(installed.Ok()) << installed.Error().Str();
    ESaveInetConfig account;
    account.AccountId = "sauvegarde";
    account.AccountData = "Tr3s-secret du cabinet";  // not sealed: the secret itself
    account.CaFile = Chaine(Windows(std::string(ZAV_TEST_DAV_DIR) + "/ca.pem").c_str());
    ASSERT_TRUE(ESaveInetFile("").Write(account));

    const std::string archive = installed.File("Appli-DURAND SA.zip");
    const std::string bytes(300000, 'z');
    std::FILE* file = std::fopen(archive.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);

    ZBAInitRecord init = InitRecord();
    CZBASession session(&init);
    ASSERT_NE(session.Handle(), 0u);
    ZBABackupRecord backup{};
    backup.size = kZBABackupRecordSize;
    ZBASetField(backup.archivePath, archive.c_str());
    const bool sent = session.Execute(&backup);
    ZBAStatusRecord status{};
    status.size = kZBAStatusRecordSize;
    EXPECT_TRUE(session.GetErrorStatus(&status));
    EXPECT_TRUE(sent) << Chaine(status.errorText).ToUtf8();
    EXPECT_TRUE(session.Close());

    std::string copy;
    EXPECT_EQ(Download(site + EscapeUrlSegment("Appli-DURAND SA.zip"), copy), 200);
    EXPECT_TRUE(copy == bytes) << copy.size() << " bytes of " << bytes.size();
}

// The progress a sender reports, as a backup's window would take it.
class Sink : public zavtest::NullProgress {
public:
    void SetCurrentPercentage(int const& value) override {
        std::lock_guard<std::mutex> lock(mutex_);
        percentages_.push_back(value);
    }
    void SetCurrentStatusMessage(Chaine const& text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.push_back(text.ToUtf8());
    }
    std::vector<int> Percentages() {
        std::lock_guard<std::mutex> lock(mutex_);
        return percentages_;
    }

private:
    std::mutex mutex_;
    std::vector<int> percentages_;
    std::vector<std::string> messages_;
};

TEST(WindowsOnlineModule, TheSenderSendsThroughItsNotifierOrSaysWhyNotInFrench) {
    std::string davUrl;
    std::ifstream in(Windows(std::string(ZAV_TEST_DAV_DIR) + "/url"));
    if (!std::getline(in, davUrl) || davUrl.empty()) GTEST_SKIP() << "no test WebDAV server (apache2 missing?)";
    const std::string site = davUrl + "sender/";
    Installed installed(site);
    ASSERT_TRUE(installed.Ok()) << installed.Error().Str();
    const std::string archive = installed.File("Cabinet.zip");
    const std::string bytes(5 * 1024 * 1024, 'q');
    std::FILE* file = std::fopen(archive.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    struct Case {
        const char* caFile;
        bool sent;
        const char* error;  // the start of the French text of a refusal
    } const cases[] = {{"other-ca.pem", false, "Le certificat du serveur de sauvegarde n'est pas reconnu"},
                       {"ca.pem", true, ""}};
    for (const Case& c : cases) {
        ESaveInetConfig account;
        account.AccountId = "sauvegarde";
        account.AccountData = "Tr3s-secret du cabinet";
        account.CaFile = Chaine(Windows(std::string(ZAV_TEST_DAV_DIR) + "/" + c.caFile).c_str());
        ASSERT_TRUE(ESaveInetFile("").Write(account));
        Sink sink;
        ESaveWebSender sender(ESaveData(archive.c_str(), "", "", "", "", ESaveData::eSaveTotale, true));
        EXPECT_EQ(sender.Send(&sink), c.sent) << c.caFile << ": " << sender.GetErrorText().ToUtf8();
        EXPECT_EQ(sender.GetOutcome(), c.sent ? ESaveWebSender::eSendDone : ESaveWebSender::eSendFailed);
        EXPECT_EQ(sender.GetErrorText().ToUtf8().rfind(c.error, 0), 0u) << sender.GetErrorText().ToUtf8();
        if (c.sent) {
            EXPECT_FALSE(sink.Percentages().empty());
        }
    }
    std::string copy;
    EXPECT_EQ(Download(site + "Cabinet.zip", copy), 200);
    EXPECT_TRUE(copy == bytes) << copy.size() << " bytes of " << bytes.size();
}

}  // namespace
