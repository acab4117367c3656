// What zav reads is opened without waiting: an archive, an event log or a password file
// that is a FIFO nobody writes to is refused at once; a pipe with a writer is read to
// its end (`--password-file <(...)`, /dev/stdin) and Ctrl-C ends the wait for it; an
// empty file or a directory is never stored as an empty secret.
#include "ZavTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace zavcli;

namespace {

const std::string kZav = ZAV_BUILD_DIR "/apps/zav/zav";

std::string SettingsFile(const Sandbox& box) { return box.DriveC("ZAV/Partage/Config/Modeles/SauvegardeInternet.xml"); }

void Configure(const Sandbox& box) {
    WriteFile(box.Path("pw"), "secret\n");
    ASSERT_EQ(box.Run({"online", "config", "--site", "http://127.0.0.1:9/", "--login", "compta", "--password-file",
                       box.Path("pw")})
                  .status,
              0);
}

TEST(ZavSpecialFiles, AFifoWithoutWriterIsRefusedAtOnce) {
    Sandbox box;
    Configure(box);
    ASSERT_EQ(mkfifo(box.Path("fifo").c_str(), 0600), 0);
    const struct {
        std::vector<std::string> command;
        std::string said;
    } cases[] = {
        {{"send", box.Path("fifo")}, "L'archive n'est pas un fichier ordinaire"},
        {{"log", box.Path("fifo")}, "Le journal des événements n'est pas un fichier ordinaire"},
        {{"verify", box.Path("fifo")}, ""},
        {{"online", "config", "--password-file", box.Path("fifo")}, "n'a pas d'écrivain"},
        {{"online", "config", "--ca-file", box.Path("fifo")},
         "Le fichier de certificats n'est pas un fichier ordinaire (tube nommé, périphérique ou répertoire) : " +
             box.Path("fifo")},
    };
    for (const auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        const Result r = box.Run(c.command);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.command[0];
        EXPECT_EQ(r.status, 1) << c.command[0] << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << c.command[0] << ": " << r.err;
    }
}

// The installation's own settings file a FIFO (never waited on), or a root that cannot be
// made: said at once, in French written as UTF-8 once (not its bytes encoded again).
TEST(ZavSpecialFiles, AnInstallationThatCannotBeReadOrMadeIsSaidInFrench) {
    Sandbox box;
    ASSERT_EQ(box.Run({"init"}).status, 0);
    ASSERT_EQ(unlink((box.Root() + "/zav.ini").c_str()), 0);
    ASSERT_EQ(mkfifo((box.Root() + "/zav.ini").c_str(), 0600), 0);
    WriteFile(box.Path("file"), "a file, not a directory\n");
    const struct {
        std::vector<std::string> command;
        std::string said;
    } cases[] = {
        {{"--root", box.Root(), "folders"}, "Fichier de paramètres introuvable : "},
        {{"--root", box.Path("file/root"), "folders"}, "Impossible de créer le répertoire de l'installation "},
    };
    for (const auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        const Result r = box.RunBare(c.command);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.command[1];
        EXPECT_EQ(r.status, 1) << c.command[1] << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << c.command[1] << ": " << r.err;
        EXPECT_EQ(r.err.find("\xC3\x83"), std::string::npos) << r.err;  // "Ã": UTF-8 encoded twice
    }
}

TEST(ZavSpecialFiles, APipeWithAWriterIsReadAndAnEmptyFileOrADirectoryIsRefused) {
    Sandbox box;
    Configure(box);
    const std::string before = ReadFile(SettingsFile(box));
    // Process substitution and standard input: pipes whose writer is still running.
    int status = -1;
    Shell("cd " + zavtest::Quote(box.Dir()) + " && bash -c " +
              zavtest::Quote("\"$0\" --root \"$1\" online config --password-file <(sleep 0.3; echo nouveau) "
                             "< /dev/null") +
              " " + zavtest::Quote(kZav) + " " + zavtest::Quote(box.Root()),
          &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(ReadFile(SettingsFile(box)), before) << "the new secret is stored";
    Shell("(sleep 0.3; echo encore) | " + zavtest::Quote(kZav) + " --root " + zavtest::Quote(box.Root()) +
              " online config --password-file /dev/stdin",
          &status);
    EXPECT_EQ(status, 0);

    WriteFile(box.Path("vide"), "");
    WriteFile(box.Path("ligne-vide"), "\nsecret\n");
    const std::string stored = ReadFile(SettingsFile(box));
    for (const std::string& file : {box.Path("vide"), box.Path("ligne-vide"), box.Dir()}) {
        const Result r = box.Run({"online", "config", "--login", "autre", "--password-file", file, "--json"});
        EXPECT_EQ(r.status, 1) << file;
        EXPECT_EQ(r.out.find("passwordStored\":true"), std::string::npos) << r.out;
        EXPECT_TRUE(r.err.find("Le mot de passe est vide.") != std::string::npos ||
                    r.err.find("est un répertoire") != std::string::npos)
            << r.err;
        EXPECT_EQ(ReadFile(SettingsFile(box)), stored) << "nothing stored for " << file;
    }
}

// The writer is there but writes nothing: zav waits, and Ctrl-C ends the wait.
TEST(ZavSpecialFiles, CtrlCEndsTheWaitForAPasswordPipe) {
    Sandbox box;
    Configure(box);
    ASSERT_EQ(mkfifo(box.Path("fifo").c_str(), 0600), 0);
    const int writer = open(box.Path("fifo").c_str(), O_RDWR | O_CLOEXEC);  // a writer that never writes
    ASSERT_GE(writer, 0);
    const pid_t pid =
        box.Spawn({"online", "config", "--password-file", box.Path("fifo")}, box.Path("out"), box.Path("err"));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "it waits for the writer";
    kill(pid, SIGINT);
    const auto start = std::chrono::steady_clock::now();
    const int status = WaitFor(pid);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(status, 1);
    EXPECT_NE(ReadFile(box.Path("err")).find("interrompue"), std::string::npos) << ReadFile(box.Path("err"));
    close(writer);
}

}  // namespace
