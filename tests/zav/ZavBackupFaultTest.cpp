// zav backup meeting faults a user cannot see coming: a file rewritten in place during
// its read by a program that ignores the locks, and an I/O error or a full disk at any
// one of the system calls that change files.
#include "SyscallSweep.h"
#include "ZavTestSupport.h"

#include "fixtures/ChunkHandshake.h"
#include "fixtures/TempDir.h"
#include "runtime/FaultPoints.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <thread>

using namespace zavcli;

namespace {

// Two states of one size of a large folder file (read in many chunks).
std::string State(char letter) {
    std::string data(24u << 20, letter);
    for (std::size_t i = 0; i < data.size(); i += 4093) data[i] = static_cast<char>('0' + i % 10);
    return data;
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The test side of the backup's pause between the archive's check and its rename (the
// test-build point ZAV_TEST_RENAME_HANDSHAKE): when the run says it is about to rename,
// the action runs, then the run goes on.
class RenameHandshake {
public:
    RenameHandshake(std::string directory, std::function<void()> action)
        : directory_(std::move(directory)), thread_([this, action] {
              const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
              while (!std::filesystem::exists(directory_ + "/rename") && std::chrono::steady_clock::now() < end)
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
              if (!std::filesystem::exists(directory_ + "/rename")) return;
              reached_ = true;
              action();
              WriteFile(directory_ + "/go", "");
          }) {}
    ~RenameHandshake() { Join(); }
    bool Reached() {
        Join();
        return reached_;
    }

private:
    void Join() {
        if (thread_.joinable()) thread_.join();
    }
    std::string directory_;
    bool reached_ = false;
    std::thread thread_;
};

std::string AsNobody(const std::string& command) {
    int status = -1;
    const std::string out = Shell(
        "setpriv --reuid=nobody --regid=nogroup --clear-groups sh -c " + zavtest::Quote(command) + " 2>&1", &status);
    return status == 0 ? "" : "failed: " + out;
}

}  // namespace

// A backup into a directory every user can write (no sticky bit): another user gives the
// temporary archive's name to a link or to a file of theirs between the check and the
// rename. The run never publishes it: it fails saying the archive could not be put in
// place safely, the earlier archive and the log stay as they were, and the other user's
// files are left where they are.
TEST(ZavBackupFault, AnArchiveSwappedBeforeItsRenameIsNeverPublished) {
    if (!FaultPoints::kEnabled) GTEST_SKIP() << "needs the test build's fault points";
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    Sandbox box;
    ASSERT_EQ(box.Run({"folders"}).status, 0);
    chmod(box.Dir().c_str(), 0755);
    const std::string out = box.Path("out");
    std::filesystem::create_directory(out);
    chmod(out.c_str(), 0777);
    const std::string archive = out + "/n.zip", victim = box.Path("victim.zip");
    WriteFile(victim, "PK\x05\x06 the attacker's archive");
    const std::vector<std::string> backup{"backup", "--folder", "Durand", "--out", archive, "--yes"};
    ASSERT_EQ(box.Run(backup).status, 0);
    const std::string event = "SAV  Dossier " + archive;

    struct Case {
        const char* what;
        const char* swap;  // run as nobody in the archive's directory; $T is the temporary archive
    };
    const Case cases[] = {
        {"a link at the temporary name", "mv \"$T\" \"$T.stolen\" && ln -s VICTIM \"$T\""},
        {"another file at the temporary name", "mv \"$T\" \"$T.stolen\" && printf 'PK\\003\\004x' > \"$T\""},
    };
    for (const Case& c : cases) {
        const std::string earlier = ReadFile(archive);
        const std::string logBefore = box.Run({"log", "--folder", "Durand"}).out;
        zavtest::TempDir markers;
        chmod(markers.Posix().c_str(), 0755);
        std::string swap = c.swap;
        if (swap.find("VICTIM") != std::string::npos) swap.replace(swap.find("VICTIM"), 6, zavtest::Quote(victim));
        RenameHandshake handshake(markers.Posix(), [&] {
            EXPECT_EQ(AsNobody("cd " + zavtest::Quote(out) + " && T=$(ls | grep -v stolen | grep zav-tmp-) && " + swap),
                      "")
                << c.what;
        });
        const Result r = box.Run(backup, {{"ZAV_TEST_RENAME_HANDSHAKE", markers.Posix()}});
        ASSERT_TRUE(handshake.Reached()) << c.what;
        EXPECT_NE(r.status, 0) << c.what;
        EXPECT_NE(r.err.find("L'archive " + archive + " n'a pas pu être mise en place en sûreté"), std::string::npos)
            << c.what << "\n"
            << r.out << r.err;
        EXPECT_EQ(r.out.find("succès"), std::string::npos) << c.what << "\n" << r.out;
        EXPECT_TRUE(ReadFile(archive) == earlier) << c.what << ": the earlier archive changed";
        EXPECT_FALSE(std::filesystem::is_symlink(archive)) << c.what;
        EXPECT_EQ(box.Run({"log", "--folder", "Durand"}).out, logBefore) << c.what << ": an event of no archive";
        // The other user's work stays: nothing of theirs is removed.
        unsigned temporaries = 0, stolen = 0;
        for (const auto& entry : std::filesystem::directory_iterator(out)) {
            const std::string name = entry.path().filename().string();
            if (name.find(".zav-tmp-") == std::string::npos) continue;
            ++(name.find(".stolen") != std::string::npos ? stolen : temporaries);
            std::filesystem::remove(entry.path());  // the next case starts clean
        }
        EXPECT_EQ(temporaries, 1u) << c.what;
        EXPECT_EQ(stolen, 1u) << c.what;
        EXPECT_EQ(ReadFile(victim), "PK\x05\x06 the attacker's archive");
    }
}

// The file is rewritten at the backup's pauses between two chunk reads: once, it is read
// again and stored in its new state; at every pause, the backup fails naming it, and the
// earlier archive, the event log and the directory stay as they were.
TEST(ZavBackupFault, AFileRewrittenDuringItsReadIsNeverStoredTorn) {
    Sandbox box;
    ASSERT_EQ(box.Run({"folders"}).status, 0);
    const std::string big = box.DriveC("ZAV/Dossiers/Durand/Grand.btr");
    WriteFile(big, State('a'));
    ASSERT_EQ(box.Run({"backup", "--folder", "Durand", "--out", "n.zip"}).status, 0);
    if (!FaultPoints::kEnabled) GTEST_SKIP() << "needs the test build's fault points";

    struct Case {
        const char* what;
        bool everyPause;
    };
    for (const Case c : {Case{"once", false}, Case{"at every pause", true}}) {
        const std::string earlier = ReadFile(box.Path("n.zip"));
        zavtest::TempDir markers;
        const std::string a = State('a'), b = State('b');
        zavtest::ChunkHandshake handshake(markers.Posix(), [&](unsigned pause) {
            if (c.everyPause || pause == 0) {
                EXPECT_TRUE(zavtest::RewriteInPlace(big, pause % 2 == 0 ? b : a));
            }
        });
        const Result r = box.Run({"backup", "--folder", "Durand", "--out", "n.zip", "--yes"},
                                 {{"ZAV_TEST_CHUNK_HANDSHAKE", markers.Posix()}});
        EXPECT_GT(handshake.Pauses(), 0u) << c.what;
        const std::string log = box.Run({"log", "--folder", "Durand"}).out;
        if (!c.everyPause) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(Shell("unzip -p '" + box.Path("n.zip") + "' Dossiers/Durand/Grand.btr") == b)
                << "not the new state whole";
            EXPECT_EQ(Count(log, "SAV  Dossier " + box.Path("n.zip")), 2u) << log;
            continue;
        }
        EXPECT_NE(r.status, 0) << c.what;
        EXPECT_NE(r.err.find("Le fichier " + big +
                             " a changé pendant sa lecture : un autre programme l'écrit sans le "
                             "verrouiller. La sauvegarde n'a pas été créée"),
                  std::string::npos)
            << r.err;
        EXPECT_TRUE(ReadFile(box.Path("n.zip")) == earlier) << "the earlier archive changed";
        EXPECT_EQ(Count(log, "SAV  Dossier " + box.Path("n.zip")), 2u) << "no event of the failed run\n" << log;
        for (const auto& entry : std::filesystem::directory_iterator(box.Dir()))
            EXPECT_EQ(entry.path().filename().string().find(".zav-tmp-"), std::string::npos) << entry.path();
    }
}

// A fault (ENOSPC where a call can meet a full disk, EIO elsewhere) injected in turn into
// each call of a backup that changes files: every run ends in the former state or the
// new one, and says which. Failed: the earlier archive byte for byte, no temporary
// archive, no new event, a message and a failing status. Succeeded: the archive at its
// name reads back whole and its event is in the log, or the result says it is not; the
// same when only the folder's marker could not be updated, which is said and fails.
TEST(ZavBackupFault, AnIoErrorAtAnyChangingCallEndsInTheFormerStateOrTheNewOneSaidTruly) {
    if (!StraceCanTrace()) GTEST_SKIP() << "strace is missing or tracing is refused here";
    Sandbox box;
    ASSERT_EQ(box.Run({"folders"}).status, 0);
    const std::vector<std::string> backup{"backup", "--folder", "Durand", "--out", "n.zip", "--yes"};
    ASSERT_EQ(box.Run(backup).status, 0);
    // LeakSanitizer cannot run under a tracer.
    const std::map<std::string, std::string> env{{"ASAN_OPTIONS", "detect_leaks=0"}};
    const char* const kCalls[][2] = {
        {"write", "ENOSPC"},  {"pwrite64", "ENOSPC"}, {"openat", "ENOSPC"}, {"mkdir", "ENOSPC"}, {"rename", "EIO"},
        {"renameat", "EIO"},  {"renameat2", "EIO"},   {"unlink", "EIO"},    {"unlinkat", "EIO"}, {"fsync", "EIO"},
        {"fdatasync", "EIO"}, {"ftruncate", "EIO"},   {"fchmod", "EIO"},    {"link", "ENOSPC"},  {"linkat", "ENOSPC"}};
    std::string traced;
    for (const auto& call : kCalls) traced += std::string(traced.empty() ? "" : ",") + call[0];
    const std::string trace = box.Path("trace");
    ASSERT_EQ(box.RunUnder({"strace", "-f", "-y", "-o", trace, "-e", "trace=" + traced}, backup, env).status, 0);
    const std::map<std::string, std::set<unsigned>> calls = ChangingCalls(ReadFile(trace));
    ASSERT_FALSE(calls.empty());

    unsigned runs = 0, failures = 0;
    for (const auto& call : kCalls) {
        const auto found = calls.find(call[0]);
        if (found == calls.end()) continue;
        for (const unsigned n : found->second) {
            const std::string what = std::string(call[0]) + " #" + std::to_string(n) + " " + call[1];
            const std::string earlier = ReadFile(box.Path("n.zip"));
            const std::string logBefore = box.Run({"log", "--folder", "Durand"}).out;
            const std::string event = "SAV  Dossier " + box.Path("n.zip");
            const Result r =
                box.RunUnder({"strace", "-f", "-o", trace, "-e", std::string("trace=") + call[0], "-e",
                              std::string("inject=") + call[0] + ":error=" + call[1] + ":when=" + std::to_string(n)},
                             backup, env);
            ++runs;
            if (SanitizerProbeFailed(r.err)) {
                box.Run(backup);  // which removes what the stopped run left
                continue;
            }
            const Result logAfter = box.Run({"log", "--folder", "Durand"});
            EXPECT_EQ(logAfter.status, 0) << what << ": the event log is left unreadable\n" << logAfter.err;
            const std::string& log = logAfter.out;
            EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << what << "\n" << r.err;
            EXPECT_LT(r.status, 128) << what << ": killed\n" << r.err;
            for (const auto& entry : std::filesystem::directory_iterator(box.Dir()))
                EXPECT_EQ(entry.path().filename().string().find(".zav-tmp-"), std::string::npos)
                    << what << ": " << entry.path();
            // A folder marker that cannot take the new date fails the backup, whose archive
            // stands all the same, and says so.
            const bool markerUnsaved =
                r.status == 1 && r.err.find(
                                     "La sauvegarde a été créée, mais la date de dernière sauvegarde n'a pas pu "
                                     "être enregistrée dans") != std::string::npos;
            const bool stands = r.status == 0 || r.status == 4 || markerUnsaved;
            if (stands) {
                int unzipStatus = -1;
                Shell("unzip -tq '" + box.Path("n.zip") + "' >/dev/null 2>&1", &unzipStatus);
                EXPECT_EQ(unzipStatus, 0) << what << ": said to stand, but not whole\n" << r.err;
                const bool recorded = Count(log, event) == Count(logBefore, event) + 1;
                const bool saidNotRecorded = r.err.find("n'a pas pu être inscrite") != std::string::npos;
                EXPECT_TRUE(recorded || saidNotRecorded) << what << ": its event is missing, unsaid\n" << r.err;
                EXPECT_TRUE(r.status != 0 || recorded) << what << ": a clean exit without its event";
                continue;
            }
            ++failures;
            EXPECT_TRUE(ReadFile(box.Path("n.zip")) == earlier) << what << ": failed, and the earlier archive changed";
            EXPECT_EQ(Count(log, event), Count(logBefore, event)) << what << ": an event of no archive\n" << log;
            if (!InjectedIntoTheOutput(ReadFile(trace))) {
                EXPECT_FALSE(r.err.empty()) << what << ": failed without a word";
            }
        }
    }
    EXPECT_GT(failures, 0u) << "no fault of " << runs << " made a backup fail: the injection did not work";
    // Nothing a faulty run left stops the next one.
    const Result after = box.Run(backup);
    EXPECT_EQ(after.status, 0) << after.err;
}
