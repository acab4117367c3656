// zav restore against interruptions: SIGTERM and SIGHUP cancel a running restore, a
// SIGKILL at any point of the staging or of the finalisation leaves a journal that the
// next zav restore rolls back or completes, and a refused restore still prints JSON.
#include "ZavTestSupport.h"
#include "runtime/FaultPoints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <regex>

using namespace zavcli;
namespace fs = std::filesystem;

namespace {

// Every regular file below a directory with its content.
std::map<std::string, std::string> Tree(const std::string& directory) {
    std::map<std::string, std::string> tree;
    for (const std::string& name : Files(directory)) tree[name] = ReadFile(directory + "/" + name);
    return tree;
}

// The run's journal files (ZavRestore.<token>.jnl) directly in a directory.
void CopyTree(const std::string& from, const std::string& to) {
    fs::remove_all(to);
    fs::copy(from, to, fs::copy_options::recursive);
}

// A folder of a few thousand files (so that the restore takes a moment), zipped, and an
// older restored copy of it in "dst" that differs from the archive.
class Interrupted : public ::testing::Test {
protected:
    void SetUp() override {
        if (!FaultPoints::kEnabled) GTEST_SKIP() << "needs the fault points of the test build (ZAV_FAULT_POINTS)";
        ASSERT_EQ(box.Run({"init"}).status, 0);
        ASSERT_EQ(box.Run({"folder", "create", "src/Dupont", "--company", "DUPONT", "--exercises", "2"}).status, 0);
        // Data that does not compress, so that the extraction takes a moment.
        std::string block(4000, '\0');
        unsigned state = 2024;
        for (int i = 1; i <= 1500; ++i) {
            for (char& c : block) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
            WriteFile(box.Path("src/Dupont/Pieces/p" + std::to_string(i) + ".txt"), block);
        }
        ASSERT_EQ(ZipFromSource(box, "Dupont", "dupont.zip"), 0);
        ASSERT_EQ(Restore({}).status, 0);
        // The older state: changed, removed and added files.
        WriteFile(box.Path("dst/Pieces/p1.txt"), "ancien");
        fs::remove(box.Path("dst/Pieces/p2.txt"));
        WriteFile(box.Path("dst/notes-personnelles.txt"), "à garder");
        CopyTree(box.Path("dst"), box.Path("old"));
        oldTree = Tree(box.Path("dst"));
    }

    Result Restore(const std::map<std::string, std::string>& env) const {
        return box.Run({"restore", "dupont.zip", "--folder", "DUPONT", "--dest", "dst", "--yes", "--reason", kReason},
                       env);
    }
    // The events of the destination's log, without their dates and times.
    std::string Events() const {
        const Result log = box.Run({"log", "dst/EventLog.btr", "--json"});
        return std::regex_replace(log.out, std::regex("\"date\":\"[^\"]*\",\"time\":\"[^\"]*\","), "");
    }
    static std::string KeyOf(const std::string& marker) {
        std::smatch found;
        const std::string text = ReadFile(marker);
        return std::regex_search(text, found, std::regex("Cle=([0-9]+)")) ? found[1].str() : "";
    }
    static constexpr char kReason[] = "Contrôle\tde fin d'année\nsuite \\ fin";
    // A zav restore that stops at once (no such archive): only the recovery at start runs.
    Result StartAgain() const { return box.Run({"restore", "absente.zip", "--folder", "DUPONT"}); }

    // The run pauses once its files are staged, before its commit, so that a signal sent
    // after the first staged file always comes before the commit, however fast the run.
    pid_t SpawnRestore(const std::string& err) const {
        return box.Spawn({"restore", "dupont.zip", "--folder", "DUPONT", "--dest", "dst", "--yes"}, box.Path("out"),
                         err, {{"ZAV_TEST_PAUSE_BEFORE_COMMIT_MS", "60000"}});
    }
    // Waits until the spawned restore is writing its staged files.
    bool WaitForStaging(const std::string& err) const { return WaitForText(err, "Restauration du fichier"); }
    // A restore killed while it writes its staged files: its journal stays, listed.
    void KillDuringTheStaging() {
        const std::string err = box.Path("err");
        const pid_t pid = SpawnRestore(err);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(WaitForStaging(err)) << ReadFile(err);
        kill(pid, SIGKILL);
        ASSERT_EQ(WaitFor(pid), 128 + SIGKILL);
        ASSERT_EQ(RestoreJournalsIn(box.Path("dst")).size(), 1u);
    }
    void ExpectNoLeftOver() const {
        EXPECT_TRUE(RestoreJournalsIn(box.Path("dst")).empty());
        for (const std::string& name : Files(box.Path("dst")))
            EXPECT_FALSE(name.size() > 4 && name.compare(name.size() - 4, 4, ".new") == 0) << name;
    }

    Sandbox box;
    std::map<std::string, std::string> oldTree;
};

TEST_F(Interrupted, SigtermAndSighupCancelTheRunningRestoreAndLeaveTheDestinationAsItWas) {
    for (const int signal : {SIGTERM, SIGHUP}) {
        const std::string err = box.Path("err" + std::to_string(signal));
        const pid_t pid = SpawnRestore(err);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(WaitForStaging(err)) << ReadFile(err);
        kill(pid, signal);
        EXPECT_EQ(WaitFor(pid), 3) << signal << ReadFile(err);
        EXPECT_NE(ReadFile(err).find("annulée par une action de l'utilisateur"), std::string::npos) << ReadFile(err);
        EXPECT_EQ(Tree(box.Path("dst")), oldTree) << signal;
        ExpectNoLeftOver();
    }
}

// Ctrl-C once the extraction is over (the run paused before its commit): zav says the
// finalisation is being completed and lets it finish; the folder is the restored one.
TEST_F(Interrupted, CtrlCDuringTheFinalisationLetsItComplete) {
    const std::string err = box.Path("errint");
    const pid_t pid = box.Spawn({"restore", "dupont.zip", "--folder", "DUPONT", "--dest", "dst", "--yes"},
                                box.Path("out"), err, {{"ZAV_TEST_PAUSE_BEFORE_COMMIT_MS", "3000"}});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForText(err, "Finalisation...")) << ReadFile(err);
    kill(pid, SIGINT);
    EXPECT_EQ(WaitFor(pid), 0) << ReadFile(err);
    EXPECT_NE(ReadFile(err).find("la mise en place des fichiers restaurés est en cours et va être menée à son terme"),
              std::string::npos)
        << ReadFile(err);
    EXPECT_EQ(ReadFile(box.Path("dst/Pieces/p1.txt")), ReadFile(box.Path("src/Dupont/Pieces/p1.txt")));
    EXPECT_TRUE(Exists(box.Path("dst/Pieces/p2.txt")));
    EXPECT_EQ(ReadFile(box.Path("dst/notes-personnelles.txt")), "à garder");
    ExpectNoLeftOver();
}

TEST_F(Interrupted, AKillDuringTheStagingIsRolledBackByTheNextStart) {
    ASSERT_NO_FATAL_FAILURE(KillDuringTheStaging());

    const Result next = StartAgain();
    EXPECT_NE(next.err.find("Une restauration interrompue dans « " + box.Path("dst") +
                            " » a été annulée : le répertoire a retrouvé son état d'avant la restauration"),
              std::string::npos)
        << next.err;
    EXPECT_EQ(Tree(box.Path("dst")), oldTree);
    ExpectNoLeftOver();
}

// A backup is a start too: the interrupted restore is rolled back before anything is
// read, so no backup ever stores a half-restored folder or the run's staged files.
TEST_F(Interrupted, ABackupAfterAKilledRestoreFirstRollsItBack) {
    ASSERT_NO_FATAL_FAILURE(KillDuringTheStaging());

    const Result backup = box.Run({"backup", "--folder", "DUPONT", "--out", box.Path("apres.zip"), "--yes"});
    EXPECT_NE(backup.err.find("Une restauration interrompue dans « " + box.Path("dst") + " » a été annulée"),
              std::string::npos)
        << backup.err;
    EXPECT_EQ(Tree(box.Path("dst")), oldTree);
    ExpectNoLeftOver();
}

// SIGKILL after 0, 1, many, all but one and all of the moves, and after the restore's
// event was added but before the journal says so (the test-only kill points of the
// journal): the next start completes the restore, which then equals an uninterrupted
// one, its restore event in the folder's log once and its own key included.
TEST_F(Interrupted, AKillAtAnyPointOfTheFinalisationIsCompletedByTheNextStart) {
    ASSERT_EQ(Restore({}).status, 0);
    const std::map<std::string, std::string> newTree = Tree(box.Path("dst"));
    const std::string newEvents = Events();
    ASSERT_NE(newEvents.find("\"code\":\"RES\""), std::string::npos) << newEvents;
    ASSERT_NE(newEvents.find("Contrôle\\tde fin d'année\\nsuite \\\\ fin"), std::string::npos) << newEvents;
    const std::string sourceKey = KeyOf(box.Path("src/Dupont/Dupont.cpt"));
    ASSERT_FALSE(sourceKey.empty());
    ASSERT_NE(KeyOf(box.Path("dst/Dupont.cpt")), sourceKey);  // a copy of its own

    const int moves = static_cast<int>(Files(box.Path("src/Dupont")).size());
    for (const std::string& after : {std::string("0"), std::string("1"), std::to_string(moves / 2),
                                     std::to_string(moves - 1), std::string("all"), std::string("events")}) {
        CopyTree(box.Path("old"), box.Path("dst"));
        const Result killed = Restore({{"ZAV_TEST_KILL_AFTER_MOVES", after}});
        ASSERT_EQ(killed.status, 128 + SIGKILL) << after << killed.err;
        ASSERT_EQ(RestoreJournalsIn(box.Path("dst")).size(), 1u) << after;

        const Result next = StartAgain();
        EXPECT_NE(next.err.find("a été menée à son terme : les fichiers restaurés sont en place"), std::string::npos)
            << next.err;
        std::map<std::string, std::string> recovered = Tree(box.Path("dst"));
        std::map<std::string, std::string> expected = newTree;
        // The log's bytes hold the times of its events, the marker its random key.
        EXPECT_EQ(Events(), newEvents) << after;
        const std::string key = KeyOf(box.Path("dst/Dupont.cpt"));
        EXPECT_FALSE(key.empty());
        EXPECT_NE(key, sourceKey) << after;
        for (const char* changed : {"EventLog.btr", "Dupont.cpt"}) {
            EXPECT_EQ(recovered.count(changed), 1u) << changed;
            recovered.erase(changed);
            expected.erase(changed);
        }
        EXPECT_EQ(recovered, expected) << after;
        ExpectNoLeftOver();
    }
}

// A database file of the former data set is set aside over an older set-aside copy: the
// older copy moves to the numbered name, then the file to "Ancien.bt_". Killed between the
// two moves or after both, the next start completes them once: "Ancien.bt_" holds the
// newest copy, and no copy moves on to a further number.
TEST_F(Interrupted, AKillAfterTheSetAsidesKeepsTheNewestCopyAtTheSetAsideName) {
    const int replacements = static_cast<int>(Files(box.Path("src/Dupont")).size());
    for (const std::string& after : {std::to_string(replacements + 1), std::string("all")}) {
        CopyTree(box.Path("old"), box.Path("dst"));
        WriteFile(box.Path("dst/Ancien.btr"), "le plus récent");
        WriteFile(box.Path("dst/Ancien.bt_"), "le plus ancien");
        const Result killed = Restore({{"ZAV_TEST_KILL_AFTER_MOVES", after}});
        ASSERT_EQ(killed.status, 128 + SIGKILL) << after << killed.err;

        const Result next = StartAgain();
        EXPECT_NE(next.err.find("a été menée à son terme"), std::string::npos) << after << next.err;
        EXPECT_FALSE(Exists(box.Path("dst/Ancien.btr"))) << after;
        EXPECT_EQ(ReadFile(box.Path("dst/Ancien.bt_")), "le plus récent") << after;
        EXPECT_EQ(ReadFile(box.Path("dst/Ancien.1.bt_")), "le plus ancien") << after;
        EXPECT_FALSE(Exists(box.Path("dst/Ancien.2.bt_"))) << after;
        ExpectNoLeftOver();
    }
}

TEST(ZavRestoreRefusal, ARefusedRestoreStillPrintsItsJsonObject) {
    Sandbox box;
    ASSERT_EQ(box.Run({"backup", "--folder", "Durand", "--out", "d.zip"}).status, 0);
    // Names the lister cannot show, a FIFO: the destination is not empty.
    WriteFile(box.Path("pleine/日本語.txt"), "à moi");
    int status = 0;
    Shell("mkfifo '" + box.Path("tube/fifo") + "' 2>/dev/null || (mkdir -p '" + box.Path("tube") + "' && mkfifo '" +
              box.Path("tube/fifo") + "')",
          &status);
    ASSERT_EQ(status, 0);
    for (const char* destination : {"pleine", "tube"}) {
        const Result r = box.Run({"restore", "d.zip", "--folder", "DURAND SA", "--dest", destination, "--json"});
        EXPECT_EQ(r.status, 1) << destination;
        EXPECT_NE(r.out.find("\"resultCode\":6"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\"message\":\"Vous ne pouvez pas restaurer vers ce répertoire."), std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("\"destination\":\"" + box.Path(destination) + "\""), std::string::npos) << r.out;
    }
    EXPECT_EQ(ReadFile(box.Path("pleine/日本語.txt")), "à moi");
    EXPECT_TRUE(fs::is_fifo(box.Path("tube/fifo")));
}

// A user's own file named like the journal of earlier versions, in the folder and in the
// destination: restored like any other file, and no obstacle to the restore.
TEST(ZavRestoreRefusal, AUsersFileNamedLikeAJournalIsRestoredAsAnyOther) {
    Sandbox box;
    ASSERT_EQ(box.Run({"init"}).status, 0);
    ASSERT_EQ(box.Run({"folder", "create", "src/Dupont", "--company", "DUPONT", "--exercises", "1"}).status, 0);
    WriteFile(box.Path("src/Dupont/ZavRestore.jnl"), "ZAVRESTORE\tmes notes\n");
    ASSERT_EQ(ZipFromSource(box, "Dupont", "dupont.zip"), 0);
    const std::vector<std::string> restore = {"restore", "dupont.zip", "--folder", "DUPONT", "--dest", "dst", "--yes"};
    Result r = box.Run(restore);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(box.Path("dst/ZavRestore.jnl")), "ZAVRESTORE\tmes notes\n");
    WriteFile(box.Path("dst/ZavRestore.jnl"), "autre chose\n");
    r = box.Run(restore);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(box.Path("dst/ZavRestore.jnl")), "ZAVRESTORE\tmes notes\n");
    EXPECT_TRUE(RestoreJournalsIn(box.Path("dst")).empty());
}

}  // namespace
