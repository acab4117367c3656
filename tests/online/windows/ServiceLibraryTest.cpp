// DERUzIZO.dll as the component loads it on Windows: LoadLibrary, the host's table
// handed over through ZBASetHost, then a send to the Apache that ctest starts on
// loopback (dav-server.sh), over HTTPS with WinHTTP, the test authority given as the
// settings' CA file. This program plays the host: its table answers from the test.
#include "classlib/core/WinUser.h"
#include "host/inet/ESaveInetConfig.h"
#include "online/ZBAHostServices.h"
#include "online/ZBARecords.h"
#include "platform/Http.h"
#include "platform/Win32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

constexpr UINT kProgress = WM_USER + 1014;
constexpr UINT kCancelCheck = WM_USER + 1017;

std::string Windows(const std::string& unixPath) {
    std::string path = "Z:" + unixPath;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

// What the host tells the library, set by each test.
struct Host {
    std::string site;
    std::string login = "sauvegarde";
    std::string secret = "Tr3s-secret du cabinet";
    std::string caFile;
    std::atomic<bool> stopOnProgress{false};
    std::atomic<bool> stopped{false};
    std::atomic<int> progress{0};
};
Host host;

LRESULT Send(HWND, UINT message, WPARAM, LPARAM) {
    if (message == kProgress) {
        ++host.progress;
        if (host.stopOnProgress) host.stopped = true;
    }
    return (message == kCancelCheck || message == kProgress) && host.stopped ? 1 : 0;
}

bool ToPosix(const char* windowsPath, std::string& path, DWORD*) {
    path = Chaine(windowsPath).ToUtf8();  // the identity map of Windows
    return true;
}

Chaine WebUrl(int number) { return number == 11 ? Chaine::FromUtf8(host.site.c_str()) : Chaine(); }

bool ReadSettings(const char*, ESaveInetConfig& config) {
    config.AccountId = Chaine::FromUtf8(host.login.c_str());
    config.AccountData = Chaine::FromUtf8(host.secret.c_str());
    config.CaFile = Chaine::FromUtf8(host.caFile.c_str());
    return true;
}

int OpenSecret(const Chaine& stored, const Chaine&, std::string& secret) {
    secret = stored.ToUtf8();
    return 1;  // the secret as it is (not sealed)
}

int FaultNumber(const char*, int fallback) { return fallback; }

const ZBAHostServices kTable = {sizeof(ZBAHostServices), &Send,       &ToPosix,    &WebUrl,
                                &ReadSettings,           &OpenSecret, &FaultNumber};

template <std::size_t N>
void Set(char (&field)[N], const std::string& text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(N - 1, text.size()));
}

class NoStop : public HttpObserver {
public:
    bool Stopped() override { return false; }
    void Progress(std::uint64_t, std::uint64_t) override {}
};

class ServiceLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::ifstream in(Windows(std::string(ZAV_TEST_DAV_DIR) + "/url"));
        if (!std::getline(in, davUrl) || davUrl.empty()) GTEST_SKIP() << "no test WebDAV server (apache2 missing?)";
        module = LoadLibraryA(Windows(ZAV_SERVICE_LIBRARY).c_str());
        ASSERT_NE(module, nullptr) << ZAV_SERVICE_LIBRARY;
        const auto setHost = reinterpret_cast<ZBASetHostFn>(GetProcAddress(module, kZBASetHostEntry));
        ASSERT_NE(setHost, nullptr);
        ASSERT_EQ(setHost(&kTable), 1);
        init = reinterpret_cast<std::uint32_t (*)(ZBAInitRecord*)>(GetProcAddress(module, "ZBAInit"));
        execute =
            reinterpret_cast<std::int32_t (*)(std::uint32_t, ZBABackupRecord*)>(GetProcAddress(module, "ZBAExecute"));
        status = reinterpret_cast<std::int32_t (*)(std::uint32_t, ZBAStatusRecord*)>(
            GetProcAddress(module, "ZBAGetErrorStatus"));
        exit = reinterpret_cast<std::int32_t (*)(std::uint32_t)>(GetProcAddress(module, "ZBAExit"));
        ASSERT_TRUE(init && execute && status && exit);
        host.site = davUrl + name + "/";
        host.caFile = Windows(std::string(ZAV_TEST_DAV_DIR) + "/ca.pem");
        host.login = "sauvegarde";
        host.stopOnProgress = false;
        host.stopped = false;
        host.progress = 0;
    }
    void TearDown() override {
        if (module) FreeLibrary(module);
    }

    // Sends an archive of size bytes; its error text, empty when sent.
    std::string SendArchive(std::size_t size) {
        archive.assign(size, '\0');
        for (std::size_t i = 0; i < size; ++i) archive[i] = static_cast<char>((i * 7919) >> 3);
        const std::string path = Windows(std::string(ZAV_TEST_DAV_DIR) + "/" + name + ".zip");
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file) return "no archive";
        std::fwrite(archive.data(), 1, archive.size(), file);
        std::fclose(file);
        ZBAInitRecord record{};
        record.size = sizeof record;
        Set(record.userAgent, "zav-test");
        record.window = 7;
        const std::uint32_t session = init(&record);
        if (!session) return "no session";
        ZBABackupRecord backup{};
        backup.size = sizeof backup;
        Set(backup.archivePath, path);
        Set(backup.description, "Dossier DURAND SA");
        const bool sent = execute(session, &backup) != 0;
        ZBAStatusRecord state{};
        state.size = sizeof state;
        status(session, &state);
        exit(session);
        return sent ? std::string() : Chaine(state.errorText).ToUtf8() + " ";
    }

    // The server's copy of a file of the site, through the client of this build.
    long Fetch(const std::string& file, std::string& bytes) {
        HttpSettings settings;
        settings.login = "sauvegarde";
        settings.password = "Tr3s-secret du cabinet";
        settings.caFile = host.caFile;
        HttpSession session(settings);
        HttpRequest request;
        request.method = file.empty() ? "PROPFIND" : "GET";
        request.url = host.site + file;
        if (file.empty()) request.headers = {"Depth: 1"};
        request.sink = [&bytes](const char* data, std::size_t size) {
            bytes.append(data, size);
            return true;
        };
        NoStop observer;
        return session.Perform(request, observer).status;
    }

    std::string davUrl;
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string archive;
    HMODULE module = nullptr;
    std::uint32_t (*init)(ZBAInitRecord*) = nullptr;
    std::int32_t (*execute)(std::uint32_t, ZBABackupRecord*) = nullptr;
    std::int32_t (*status)(std::uint32_t, ZBAStatusRecord*) = nullptr;
    std::int32_t (*exit)(std::uint32_t) = nullptr;
};

TEST_F(ServiceLibraryTest, TheArchiveAndItsSidecarArriveWhole) {
    ASSERT_EQ(SendArchive(2 * 1024 * 1024 + 3), "");
    EXPECT_GT(host.progress, 0);
    std::string copy, sidecar, listing;
    EXPECT_EQ(Fetch(name + ".zip", copy), 200);
    EXPECT_TRUE(copy == archive) << copy.size() << " bytes of " << archive.size();
    EXPECT_EQ(Fetch(name + ".zip.xml", sidecar), 200);
    EXPECT_NE(sidecar.find("<Description>Dossier DURAND SA</Description>"), std::string::npos) << sidecar;
    EXPECT_EQ(Fetch("", listing), 207);
    EXPECT_EQ(listing.find(".part"), std::string::npos) << listing;
}

TEST_F(ServiceLibraryTest, AnUntrustedServerOrAWrongAccountIsRefusedInFrench) {
    host.caFile = Windows(std::string(ZAV_TEST_DAV_DIR) + "/other-ca.pem");
    EXPECT_EQ(SendArchive(1000).rfind("Le certificat du serveur de sauvegarde n'est pas reconnu", 0), 0u);
    host.caFile = Windows(std::string(ZAV_TEST_DAV_DIR) + "/ca.pem");
    host.login = "inconnu";
    EXPECT_EQ(SendArchive(1000).rfind("Le serveur de sauvegarde a refusé l'identifiant ou le mot de passe", 0), 0u);
}

TEST_F(ServiceLibraryTest, ACancelDuringTheUploadLeavesNothingOnTheServer) {
    host.stopOnProgress = true;
    EXPECT_EQ(SendArchive(48 * 1024 * 1024), "L'envoi a été interrompu à la demande de l'utilisateur. ");
    std::string listing;
    EXPECT_EQ(Fetch("", listing), 207);
    EXPECT_EQ(listing.find(".part"), std::string::npos) << listing;
    EXPECT_EQ(listing.find(name + ".zip<"), std::string::npos) << listing;
}

}  // namespace
