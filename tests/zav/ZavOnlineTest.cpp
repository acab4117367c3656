// zav online config, zav backup --online and zav send against a real Apache WebDAV
// server started by each test on loopback: the settings keep the secret sealed and
// owner-only, the archive arrives byte-identical, a wrong password is told, a kept
// archive is sent again, and Ctrl-C during a stalled upload ends the send at once.
#include "ZavTestSupport.h"
#include "fixtures/ApacheDav.h"
#include "runtime/FaultPoints.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace zavcli;
using zavtest::ApacheDav;

namespace {

constexpr const char kSecret[] = "Le secret du cabinet";

std::string SettingsFile(const Sandbox& box) { return box.DriveC("ZAV/Partage/Config/Modeles/SauvegardeInternet.xml"); }

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

TEST(ZavOnline, ConfigKeepsTheSecretSealedOwnerOnlyAndOutOfTheArchives) {
    Sandbox box;
    WriteFile(box.Path("pw"), std::string(kSecret) + "\n");
    const Result r = box.Run({"online", "config", "--site", "nas.cabinet.example/dav/sauvegardes", "--login",
                              "comptable@cabinet-durand.example", "--password-file", box.Path("pw"), "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"passwordStored\":true"), std::string::npos) << r.out;
    EXPECT_EQ((r.out + r.err).find("secret"), std::string::npos);

    const std::string settings = ReadFile(SettingsFile(box));
    EXPECT_EQ(ModeOf(SettingsFile(box)), 0600u);
    EXPECT_NE(settings.find("<Compte>comptable@cabinet-durand.example</Compte>"), std::string::npos) << settings;
    EXPECT_NE(settings.find("<Donnees>zav-secret-1:"), std::string::npos) << settings;
    EXPECT_EQ(settings.find("secret du"), std::string::npos);
    const passwd* me = getpwuid(geteuid());
    ASSERT_NE(me, nullptr);
    EXPECT_EQ(ModeOf(box.Root() + "/Utilisateurs/" + me->pw_name + "/SauvegardeInternet.cle"), 0600u);
    EXPECT_NE(ReadFile(box.Root() + "/zav.ini").find("11=https://nas.cabinet.example/dav/sauvegardes/"),
              std::string::npos);

    // A complete backup carries the settings file, never a usable secret.
    ASSERT_EQ(box.Run({"backup", "--all", "--out", "all.zip"}).status, 0);
    const std::string archived =
        Shell("unzip -p " + zavtest::Quote(box.Path("all.zip")) + " '*SauvegardeInternet.xml'");
    EXPECT_NE(archived.find("zav-secret-1:"), std::string::npos) << archived;
    EXPECT_EQ(archived.find("secret du"), std::string::npos);

    // Refused before anything is written: plain http to another machine, a login in the address.
    for (const char* site : {"http://nas.cabinet.example/dav/", "https://jean:motdepasse@nas.example/"}) {
        const Result refused = box.Run({"online", "config", "--site", site});
        EXPECT_EQ(refused.status, 1) << site;
        EXPECT_NE(refused.err.find("adresse"), std::string::npos) << refused.err;
        EXPECT_EQ(ReadFile(SettingsFile(box)), settings);
    }
}

// A configuration restore brings the settings back with the archive's modes (rw-rw-rw-
// here): the copy it stages, readable for the whole run, would show the account and the
// sealed secret to every local user. It is owner-only from its first byte, and so is the
// file it becomes.
TEST(ZavOnline, AConfigurationRestoreNeverLetsOthersReadTheSettings) {
    if (!FaultPoints::kEnabled) GTEST_SKIP() << "needs the test build's fault points";
    Sandbox box;
    WriteFile(box.Path("pw"), std::string(kSecret) + "\n");
    ASSERT_EQ(box.Run({"online", "config", "--site", "https://nas.cabinet.example/dav/", "--login", "compta",
                       "--password-file", box.Path("pw")})
                  .status,
              0);
    ASSERT_EQ(chmod(SettingsFile(box).c_str(), 0644), 0);
    ASSERT_EQ(box.Run({"backup", "--all", "--out", "all.zip"}).status, 0);
    const std::string staged = SettingsFile(box) + ".new";
    const std::string err = box.Path("err");
    const pid_t pid = box.Spawn({"restore", "all.zip", "--config", "--yes"}, box.Path("out"), err,
                                {{"ZAV_TEST_PAUSE_BEFORE_COMMIT_MS", "1000"}});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForText(err, "Finalisation...")) << ReadFile(err);
    EXPECT_EQ(ModeOf(staged), 0600u);
    EXPECT_EQ(WaitFor(pid), 0) << ReadFile(err);
    EXPECT_EQ(ModeOf(SettingsFile(box)), 0600u);
    EXPECT_NE(ReadFile(SettingsFile(box)).find("<Compte>compta</Compte>"), std::string::npos);
}

class ZavOnlineApache : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing = ApacheDav::Missing();
        if (!missing.empty()) GTEST_SKIP() << missing;
        ASSERT_TRUE(server.Start()) << server.Error();
    }
    Result Configure(const std::string& password) {
        WriteFile(box.Path("pw"), password + "\n");
        return box.Run({"online", "config", "--site", server.Url("/dav/zav/"), "--login", ApacheDav::User(),
                        "--password-file", box.Path("pw"), "--ca-file", server.CertificateFile()});
    }
    ApacheDav server;
    Sandbox box;
};

TEST_F(ZavOnlineApache, ABackupWithOnlineArrivesByteIdentical) {
    ASSERT_EQ(Configure(ApacheDav::Password()).status, 0);
    const Result r = box.Run({"backup", "--folder", "Durand", "--out", "durand.zip", "--online", "--json"});
    ASSERT_EQ(r.status, 0) << r.err << server.ErrorLog();
    EXPECT_NE(r.out.find("\"errorSource\":\"eNoErrorWeb\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"online\":true"), std::string::npos) << r.out;
    const std::string local = ReadFile(box.Path("durand.zip"));
    ASSERT_GT(local.size(), 100u);
    EXPECT_TRUE(ReadFile(server.Stored("zav/durand.zip")) == local);
    EXPECT_NE(ReadFile(server.Stored("zav/durand.zip.xml")).find("<Description>Dossier DURAND SA pour Appli ("),
              std::string::npos)
        << ReadFile(server.Stored("zav/durand.zip.xml"));
}

TEST_F(ZavOnlineApache, AWrongPasswordIsToldAndNothingIsStored) {
    ASSERT_EQ(Configure("pas le bon").status, 0);
    const Result r = box.Run({"backup", "--folder", "Durand", "--out", "durand.zip", "--online"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(
        r.err.find("Le serveur de sauvegarde a refusé l'identifiant ou le mot de passe du compte (code HTTP 401)."),
        std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("zav send " + box.Path("durand.zip")), std::string::npos) << r.err;
    EXPECT_TRUE(Exists(box.Path("durand.zip"))) << "the archive is kept";
    EXPECT_TRUE(server.StoredFiles().empty());
}

TEST_F(ZavOnlineApache, SendResendsAKeptArchive) {
    ASSERT_EQ(box.Run({"backup", "--folder", "Durand", "--out", "durand.zip", "--comment", "Clôture 2024"}).status, 0);
    ASSERT_EQ(Configure(ApacheDav::Password()).status, 0);
    for (int round = 0; round < 2; ++round) {
        const Result r = box.Run({"send", box.Path("durand.zip"), "--json"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("\"sent\":true"), std::string::npos) << r.out;
        EXPECT_TRUE(ReadFile(server.Stored("zav/durand.zip")) == ReadFile(box.Path("durand.zip")));
        const std::string sidecar = ReadFile(server.Stored("zav/durand.zip.xml"));
        EXPECT_NE(sidecar.find("<Type>Dossier</Type>"), std::string::npos) << sidecar;
        EXPECT_NE(sidecar.find("<Commentaire>Clôture 2024</Commentaire>"), std::string::npos) << sidecar;
        std::filesystem::remove(server.Stored("zav/durand.zip"));  // lost on the server: sent again
    }
    // A complete backup is described as one.
    ASSERT_EQ(box.Run({"backup", "--all", "--out", "all.zip"}).status, 0);
    ASSERT_EQ(box.Run({"send", box.Path("all.zip")}).status, 0);
    EXPECT_NE(ReadFile(server.Stored("zav/all.zip.xml")).find("<Type>Complete</Type>"), std::string::npos);

    const Result missing = box.Run({"send", box.Path("absent.zip")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("Archive introuvable"), std::string::npos);
}

TEST_F(ZavOnlineApache, CtrlCDuringAStalledSendEndsItAtOnce) {
    ASSERT_EQ(Configure(ApacheDav::Password()).status, 0);
    WriteFile(box.Path("big.zip"), std::string(96 * 1024 * 1024, 'x'));
    const pid_t pid = box.Spawn({"send", box.Path("big.zip")}, box.Path("out"), box.Path("err"));
    // Stall the server once part of the upload has reached it.
    bool uploading = false;
    for (int i = 0; i < 1000 && !uploading; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (const std::string& file : server.StoredFiles()) {
            struct stat info {};
            uploading = uploading || (stat(server.Stored(file).c_str(), &info) == 0 && info.st_size > (4 << 20));
        }
    }
    ASSERT_TRUE(uploading) << ReadFile(box.Path("err"));
    server.Pause();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const auto asked = std::chrono::steady_clock::now();
    kill(pid, SIGINT);
    const int status = WaitFor(pid);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
    std::printf("zav send: Ctrl-C answered in %lld ms\n", static_cast<long long>(ms.count()));
    server.Resume();
    EXPECT_EQ(status, 3) << ReadFile(box.Path("err"));
    EXPECT_NE(ReadFile(box.Path("err")).find("L'envoi de la sauvegarde a été annulé."), std::string::npos)
        << ReadFile(box.Path("err"));
    // The send ends after one removal of its temporary file, given up after a second here;
    // without the cancel a stalled send never ends. The bound leaves room for a loaded machine.
    EXPECT_LT(ms.count(), 5000);
    EXPECT_FALSE(Exists(server.Stored("zav/big.zip")));
}

}  // namespace
