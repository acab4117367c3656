// zav restore meeting an I/O error or a full disk at any one of the system calls that
// change files: the run, and the next start's recovery after it, end in the former state
// of the destination or the new one, and say which.
#include "SyscallSweep.h"
#include "ZavTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>

using namespace zavcli;
namespace fs = std::filesystem;

namespace {

// Every entry below a directory: a file with its content, a directory or a link marked
// as such (so that a journal, a staged or kept name or a directory left over shows).
std::map<std::string, std::string> Tree(const std::string& directory) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
        const std::string name = fs::relative(entry.path(), directory).string();
        if (entry.is_symlink())
            tree[name] = "<lien>";
        else if (entry.is_directory())
            tree[name] = "<répertoire>";
        else
            tree[name] = ReadFile(entry.path().string());
    }
    return tree;
}

// The names whose entry differs between two trees (for the failure messages).
std::string Differences(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
    std::string names;
    for (const auto& [name, content] : a)
        if (b.count(name) == 0 || b.at(name) != content) names += " " + name;
    for (const auto& [name, content] : b)
        if (a.count(name) == 0) names += " +" + name;
    return names;
}

void CopyTree(const std::string& from, const std::string& to) {
    fs::remove_all(to);
    fs::copy(from, to, fs::copy_options::recursive);
}

// The call's name and the error injected: ENOSPC where a full disk can meet the call.
struct Fault {
    const char* call;
    const char* error;
};
constexpr Fault kFaults[] = {
    {"openat", "ENOSPC"}, {"write", "ENOSPC"},  {"pwrite64", "ENOSPC"},  {"mkdir", "ENOSPC"}, {"mkdirat", "ENOSPC"},
    {"link", "ENOSPC"},   {"linkat", "ENOSPC"}, {"ftruncate", "ENOSPC"}, {"rename", "EIO"},   {"renameat", "EIO"},
    {"renameat2", "EIO"}, {"unlink", "EIO"},    {"unlinkat", "EIO"},     {"fsync", "EIO"},    {"fdatasync", "EIO"},
    {"syncfs", "EIO"},    {"fchmod", "EIO"},    {"fchmodat", "EIO"},     {"utimensat", "EIO"}};

const char* ErrorOf(const std::string& call) {
    for (const Fault& fault : kFaults)
        if (call == fault.call) return fault.error;
    return "EIO";
}

// A small folder, zipped, and an older restored copy of it in "dst": a file changed, one
// removed, one added, and a database file of the former data set with an older
// set-aside copy (two set-aside moves). "old" keeps that state; the tree a restore over
// it leaves is the new state.
class RestoreFault : public ::testing::Test {
protected:
    void SetUp() override {
        if (!StraceCanTrace()) GTEST_SKIP() << "strace is missing or tracing is refused here";
        ASSERT_EQ(box.Run({"init"}).status, 0);
        ASSERT_EQ(box.Run({"folder", "create", "src/Dupont", "--company", "DUPONT", "--exercises", "1"}).status, 0);
        for (int i = 1; i <= 4; ++i)
            WriteFile(box.Path("src/Dupont/Pieces/p" + std::to_string(i) + ".txt"), std::string(3000 + i, 'a' + i));
        ASSERT_EQ(ZipFromSource(box, "Dupont", "dupont.zip"), 0);
        ASSERT_EQ(Restore().status, 0);
        WriteFile(box.Path("dst/Pieces/p1.txt"), "ancien");
        fs::remove(box.Path("dst/Pieces/p2.txt"));
        WriteFile(box.Path("dst/notes-personnelles.txt"), "à garder");
        WriteFile(box.Path("dst/Ancien.btr"), "le plus récent");
        WriteFile(box.Path("dst/Ancien.bt_"), "le plus ancien");
        CopyTree(box.Path("dst"), box.Path("old"));
        oldTree = Tree(box.Path("dst"));
        ASSERT_EQ(Restore().status, 0);
        newTree = Comparable(Tree(box.Path("dst")));
        newEvents = Events();
        ASSERT_NE(newEvents.find("\"code\":\"RES\""), std::string::npos) << newEvents;
        CopyTree(box.Path("old"), box.Path("dst"));
    }

    std::vector<std::string> RestoreArgs() const {
        return {"restore", "dupont.zip", "--folder", "DUPONT", "--dest", "dst", "--yes", "--reason", "Contrôle"};
    }
    Result Restore() const { return box.Run(RestoreArgs()); }
    // A zav restore that stops at once (no such archive): only the recovery at start runs.
    Result StartAgain() const { return box.Run({"restore", "absente.zip", "--folder", "DUPONT"}); }
    // The events of the destination's log, without their dates and times.
    std::string Events() const {
        const Result log = box.Run({"log", "dst/EventLog.btr", "--json"});
        return std::regex_replace(log.out, std::regex("\"date\":\"[^\"]*\",\"time\":\"[^\"]*\","), "");
    }
    // The new state's tree without what differs from run to run: the log's bytes hold
    // the times of its events (compared as Events), the marker its random key.
    static std::map<std::string, std::string> Comparable(std::map<std::string, std::string> tree) {
        for (const char* name : {"EventLog.btr", "Dupont.cpt"})
            if (tree.count(name) != 0) tree[name] = "<variable>";
        return tree;
    }
    bool IsNew() const { return Comparable(Tree(box.Path("dst"))) == newTree && Events() == newEvents; }
    // Whether the installation's list of pending journals still names the destination.
    bool ListedPending() const {
        for (const auto& entry : fs::recursive_directory_iterator(box.Root()))
            if (entry.path().filename() == "ZavRestores.jnl" &&
                ReadFile(entry.path().string()).find(box.Path("dst")) != std::string::npos)
                return true;
        return false;
    }

    Sandbox box;
    std::map<std::string, std::string> oldTree, newTree;
    std::string newEvents;
};

// Every call of the finalisation (from the flush before the first kept former file's
// second name on), every sixth of the extraction before it: one run each.
std::vector<ChangingCall> Sampled(const std::vector<ChangingCall>& calls) {
    std::size_t firstKept = std::string::npos, start = 0;
    for (const ChangingCall& call : calls)
        if ((call.name == "linkat" || call.name == "link") && call.text.find(".old") != std::string::npos)
            firstKept = std::min(firstKept, call.line);
    for (const ChangingCall& call : calls)
        if (call.name == "syncfs" && call.line < firstKept) start = std::max(start, call.line);
    std::vector<ChangingCall> sampled;
    std::size_t extraction = 0;
    for (const ChangingCall& call : calls)
        if (call.lastLine >= start || extraction++ % 6 == 0) sampled.push_back(call);
    return sampled;
}

}  // namespace

// A fault (ENOSPC where a call can meet a full disk, EIO elsewhere) injected in turn into
// each call of a restore that changes files, then a start without fault: the destination
// is the former tree byte for byte, or the new one (the restore event once, the marker's
// key of its own), with no journal, staged or kept name left and nothing pending. A run
// that exits 0 left the new state; one that fails left the former, unless the next start
// says it completed the restore. A later restore succeeds.
TEST_F(RestoreFault, AnIoErrorAtAnyChangingCallEndsInTheFormerStateOrTheNewOneSaidTruly) {
    // LeakSanitizer cannot run under a tracer.
    const std::map<std::string, std::string> env{{"ASAN_OPTIONS", "detect_leaks=0"}};
    std::string traced;
    for (const Fault& fault : kFaults) traced += std::string(traced.empty() ? "" : ",") + fault.call;
    const std::string trace = box.Path("trace");
    ASSERT_EQ(box.RunUnder({"strace", "-f", "-y", "-o", trace, "-e", "trace=" + traced}, RestoreArgs(), env).status, 0);
    const std::vector<ChangingCall> calls = Sampled(ChangingCallsInOrder(ReadFile(trace)));
    ASSERT_FALSE(calls.empty());
    ASSERT_TRUE(IsNew());
    CopyTree(box.Path("old"), box.Path("dst"));

    unsigned failures = 0;
    for (const ChangingCall& call : calls) {
        const std::string what = call.name + " #" + std::to_string(call.n) + " " + ErrorOf(call.name) + " (" +
                                 call.text.substr(0, 160) + ")";
        const Result r =
            box.RunUnder({"strace", "-f", "-o", trace, "-e", "trace=" + call.name, "-e",
                          "inject=" + call.name + ":error=" + ErrorOf(call.name) + ":when=" + std::to_string(call.n)},
                         RestoreArgs(), env);
        if (SanitizerProbeFailed(r.err)) {
            CopyTree(box.Path("old"), box.Path("dst"));
            StartAgain();
            CopyTree(box.Path("old"), box.Path("dst"));
            continue;
        }
        EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << what << "\n" << r.err;
        EXPECT_LT(r.status, 128) << what << ": killed\n" << r.err;
        const bool outputFailed = InjectedIntoTheOutput(ReadFile(trace));
        const Result next = StartAgain();
        const bool completed = next.err.find("a été menée à son terme") != std::string::npos;
        const bool isOld = Tree(box.Path("dst")) == oldTree;
        const bool isNew = !isOld && IsNew();
        if (r.status == 0) {
            EXPECT_TRUE(isNew) << what << ": said to succeed, but not the new state\n" << r.err << next.err;
        } else {
            ++failures;
            EXPECT_TRUE(completed ? isNew : isOld)
                << what << ": failed (" << r.status << "), then " << (completed ? "completed" : "not completed")
                << ", but "
                << (isNew   ? "the new state"
                    : isOld ? "the former state"
                            : "neither state")
                << "; differs from the former:" << Differences(oldTree, Tree(box.Path("dst"))) << "\n"
                << r.err << "---\n"
                << next.err;
            if (!outputFailed) {
                EXPECT_FALSE(r.err.empty()) << what << ": failed without a word";
            }
        }
        EXPECT_FALSE(ListedPending()) << what << ": a journal still pending\n" << r.err << next.err;
        CopyTree(box.Path("old"), box.Path("dst"));
    }
    EXPECT_GT(failures, 0u) << "no fault of " << calls.size() << " made a restore fail: the injection did not work";
    // Nothing a faulty run left stops the next one.
    const Result after = Restore();
    EXPECT_EQ(after.status, 0) << after.err;
    EXPECT_TRUE(IsNew());
}
