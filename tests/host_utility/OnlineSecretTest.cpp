// The online account's secret as the settings keep it: sealed under the user's key,
// bound to the login, refused when anything about it changed; and the settings file
// replaced atomically and owner-only.
#include "host/inet/ESaveInetConfig.h"
#include "host/inet/ESaveInetFile.h"
#include "host/inet/OnlineSecret.h"
#include "host/inet/XmlSettings.h"
#include "host/installation/Installation.h"

#include "fixtures/FileText.h"
#include "fixtures/InstallationFixture.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Built from the current installation at each call, so it has a meaning only once a test's
// InstallationFixture exists.
std::string KeyFile() { return Installation::Current()->UserDirectory() + "/SauvegardeInternet.cle"; }

TEST(OnlineSecret, SealedSecretsOpenOnlyWithTheirLoginAndTheUsersKey) {
    zavtest::InstallationFixture inst;
    ASSERT_TRUE(inst.Ok()) << inst.Error().Str();
    const std::string secret = "mot de passe \xC3\xA9t\xC3\xA9 2024";
    Chaine sealed;
    ASSERT_TRUE(OnlineSecret::Seal(secret, "comptable", sealed));
    EXPECT_TRUE(OnlineSecret::IsSealed(sealed));
    EXPECT_EQ(sealed.Str().find("passe"), std::string::npos);
    EXPECT_LE(sealed.Length(), 250u);  // fits the record's account data
    EXPECT_EQ(fs::status(KeyFile()).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);

    std::string opened;
    EXPECT_EQ(OnlineSecret::Open(sealed, "comptable", opened), OnlineSecret::kOpened);
    EXPECT_EQ(opened, secret);
    Chaine again;
    ASSERT_TRUE(OnlineSecret::Seal(secret, "comptable", again));
    EXPECT_NE(again, sealed) << "a fresh nonce each time";

    EXPECT_EQ(OnlineSecret::Open(sealed, "autre", opened), OnlineSecret::kFailed);
    EXPECT_TRUE(opened.empty());
    std::string tampered = sealed.Str();
    tampered[tampered.size() - 6] = tampered[tampered.size() - 6] == 'A' ? 'B' : 'A';
    EXPECT_EQ(OnlineSecret::Open(Chaine(tampered.c_str()), "comptable", opened), OnlineSecret::kFailed);
    EXPECT_EQ(OnlineSecret::Open("zav-secret-1:pas du base64", "comptable", opened), OnlineSecret::kFailed);

    // A hand-written value is the secret itself.
    EXPECT_EQ(OnlineSecret::Open("en clair", "comptable", opened), OnlineSecret::kPlain);
    EXPECT_EQ(opened, "en clair");

    // A key others may read is not used; another key does not open it.
    chmod(KeyFile().c_str(), 0644);
    EXPECT_EQ(OnlineSecret::Open(sealed, "comptable", opened), OnlineSecret::kFailed);
    fs::remove(KeyFile());
    ASSERT_TRUE(OnlineSecret::Seal("x", "comptable", again));  // a new key
    EXPECT_EQ(OnlineSecret::Open(sealed, "comptable", opened), OnlineSecret::kFailed);

    EXPECT_FALSE(OnlineSecret::Seal(std::string(OnlineSecret::kMaxSecretLength + 1, 'x'), "comptable", again));
    EXPECT_TRUE(OnlineSecret::Seal(std::string(OnlineSecret::kMaxSecretLength, 'x'), "comptable", again));
    EXPECT_LE(again.Length(), 250u);
}

TEST(OnlineSecret, TheSettingsFileIsReplacedWholeAndOwnerOnly) {
    zavtest::InstallationFixture inst;
    ASSERT_TRUE(inst.Ok()) << inst.Error().Str();
    const ESaveInetFile file("");
    const std::string posix = inst.Posix(file.Path());
    // The file to be replaced starts out readable by everyone (0644) and with another account, so
    // a Write that kept its mode or its content would fail below.
    zavtest::WriteFile(posix, "<SauvegardeInternet><Compte>ancien</Compte></SauvegardeInternet>");
    chmod(posix.c_str(), 0644);
    ESaveInetConfig config;
    config.AccountId = "comptable";
    config.AccountData = "zav-secret-1:AAAA";
    config.CaFile = "Z:\\etc\\ssl\\cabinet.pem";
    ASSERT_TRUE(file.Write(config));
    EXPECT_EQ(fs::status(posix).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    ESaveInetConfig back;
    ASSERT_TRUE(file.Read(back));
    EXPECT_EQ(back.AccountId, "comptable");
    EXPECT_EQ(back.AccountData, "zav-secret-1:AAAA");
    EXPECT_EQ(back.CaFile, "Z:\\etc\\ssl\\cabinet.pem");
    std::size_t files = 0;
    // Counts names that begin with SauvegardeInternet.xml: the file itself gives 1, and a leftover
    // with an added suffix would give 2.
    for (const auto& entry : fs::directory_iterator(fs::path(posix).parent_path()))
        files += entry.path().filename().string().rfind("SauvegardeInternet.xml", 0) == 0 ? 1 : 0;
    EXPECT_EQ(files, 1u) << "no temporary file left beside it";
}

}  // namespace

namespace {

// A process that opened or sealed a secret is non-dumpable: no core file carries it.
// Run in a child, so the test program itself stays as it was.
TEST(OnlineSecret, AProcessHoldingASecretLeavesNoCoreDump) {
    zavtest::InstallationFixture inst;
    ASSERT_TRUE(inst.Ok()) << inst.Error().Str();
    Chaine sealed;
    ASSERT_TRUE(OnlineSecret::Seal("secret", "comptable", sealed));
    prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string opened;
        const bool dumpableBefore = prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 1;
        const bool opens = OnlineSecret::Open(sealed, "comptable", opened) == OnlineSecret::kOpened;
        _exit(dumpableBefore && opens && prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0 ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Settings files that can hold a secret come back owner-only whatever left them open
// (a configuration restore writes them with the archive's modes); a FIFO in a settings
// file's place is refused at once, never waited on.
TEST(OnlineSecret, SecretSettingsFilesAreMadeOwnerOnlyAndAFifoIsNeverWaitedOn) {
    zavtest::InstallationFixture inst;
    ASSERT_TRUE(inst.Ok()) << inst.Error().Str();
    ESaveInetConfig config;
    config.AccountId = "comptable";
    ESaveInetFile settings("");
    ASSERT_TRUE(settings.Write(config));
    const std::string posix = inst.Posix(settings.Path());
    const std::string proxy = fs::path(posix).parent_path() / "ProxyHTTP.xml";
    zavtest::WriteFile(proxy, "<ProxyHTTP/>");
    for (const std::string& path : {posix, proxy}) ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    XmlSettings::KeepSecretFilesPrivate();
    for (const std::string& path : {posix, proxy}) {
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << path;
    }

    ASSERT_EQ(chmod(posix.c_str(), 0640), 0);
    ESaveInetConfig read;
    EXPECT_TRUE(settings.Read(read));  // a read heals it too
    struct stat st {};
    ASSERT_EQ(stat(posix.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ASSERT_EQ(unlink(posix.c_str()), 0);
    ASSERT_EQ(mkfifo(posix.c_str(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(settings.Read(read));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

}  // namespace
