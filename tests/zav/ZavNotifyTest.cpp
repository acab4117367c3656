// Desktop notifications of backups, received by a stand-in notification service on
// a private session bus started by the test.
#include "ZavTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace zavcli;

namespace {

class ZavNotify : public ::testing::Test {
protected:
    void SetUp() override {
        if (Shell("command -v dbus-daemon").empty()) GTEST_SKIP() << "dbus-daemon is missing";
        ASSERT_EQ(box.Run({"folders"}).status, 0);
        const std::string pid =
            Shell("dbus-daemon --session --address=unix:path='" + box.Path("bus") + "' --fork --print-pid=1");
        busPid = std::atoi(pid.c_str());
        ASSERT_GT(busPid, 0) << pid;
        address = "unix:path=" + box.Path("bus");
        standIn = fork();
        if (standIn == 0) {
            setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
            execl(ZAV_NOTIFICATION_STANDIN, ZAV_NOTIFICATION_STANDIN, received.c_str(), box.Path("ready").c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 100 && !Exists(box.Path("ready")); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(Exists(box.Path("ready"))) << "the stand-in notification service did not start";
    }

    void TearDown() override {
        if (standIn > 0) {
            kill(standIn, SIGTERM);
            WaitFor(standIn);
        }
        if (busPid > 0) kill(busPid, SIGTERM);
    }

    std::map<std::string, std::string> Env() const { return {{"DBUS_SESSION_BUS_ADDRESS", address}}; }

    Sandbox box;
    const std::string received = box.Path("received.txt");
    std::string address;
    pid_t busPid = -1;
    pid_t standIn = -1;
};

TEST_F(ZavNotify, ABackupSaysItsOutcomeNamingTheFolder) {
    Result r = box.Run({"backup", "--folder", "Durand", "--out", box.Path("d.zip"), "--notify"}, Env());
    ASSERT_EQ(r.status, 0) << r.err;
    std::string said = ReadFile(received);
    EXPECT_EQ(said, "Sauvegarde de DURAND SA réussie\nSauvegarde créée avec succès\n" + box.Path("d.zip") +
                        "\nurgency 1\n---\n");

    // A failure is critical and says why; no archive is named.
    r = box.Run({"backup", "--folder", "Durand", "--out", box.Path("missing/d.zip"), "--notify"}, Env());
    ASSERT_EQ(r.status, 1);
    said = ReadFile(received);
    const std::string failure = said.substr(said.find("---\n") + 4);
    EXPECT_EQ(failure.rfind("Sauvegarde de DURAND SA échouée\nLe répertoire « " + box.Path("missing"), 0), 0u) << said;
    EXPECT_NE(failure.find("\nurgency 2\n"), std::string::npos) << said;
    EXPECT_EQ(r.err.find("Notification non envoyée"), std::string::npos) << r.err;
}

TEST_F(ZavNotify, AScheduledRunNotifiesWarningsButNotASuccess) {
    const std::vector<std::string> run = {"schedule", "run", "--all", "--out-dir", box.Path("")};
    ASSERT_EQ(box.Run(run, Env()).status, 0);
    EXPECT_FALSE(Exists(received));
    ASSERT_EQ(mkfifo(box.DriveC("ZAV/Dossiers/Martin/tube").c_str(), 0644), 0);
    const Result r = box.Run(run, Env());
    ASSERT_EQ(r.status, 4) << r.err;
    const std::string said = ReadFile(received);
    EXPECT_EQ(said.rfind("Sauvegarde de tous les dossiers réussie avec des avertissements\n", 0), 0u) << said;
    EXPECT_NE(said.find("1 avertissement(s)"), std::string::npos) << said;
    // The run has no schedule of its own: its outcome is recorded all the same.
    EXPECT_NE(ReadFile(box.Root() + "/Planifications/complete.outcome").find("notification=notification envoyée"),
              std::string::npos);
}

}  // namespace
