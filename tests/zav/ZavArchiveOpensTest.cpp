// How often zav opens the archive it restores or verifies: the restore reads it once for
// its analysis and once for its run, the verification once, whatever the archive holds.
#include "SyscallSweep.h"
#include "ZavTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace zavcli;

namespace {

// The openat calls of the trace that name the archive (successful or not).
int OpensOf(const std::string& trace, const std::string& archive) {
    std::istringstream lines(ReadFile(trace));
    int opens = 0;
    for (std::string line; std::getline(lines, line);)
        if (line.find("openat(") != std::string::npos && line.find("\"" + archive + "\"") != std::string::npos) ++opens;
    return opens;
}

struct Traced {
    const char* what;
    std::vector<std::string> args;  // the archive is "a.zip"
    int maxOpens;
};

class ArchiveOpens : public ::testing::Test {
protected:
    void SetUp() override {
        if (!StraceCanTrace()) GTEST_SKIP() << "strace is missing or tracing is refused here";
    }
    // Runs zav under strace; the number of opens of the archive.
    int Opens(const std::vector<std::string>& args) {
        const std::string trace = box.Path("trace");
        // LeakSanitizer cannot work under ptrace.
        const Result r = box.RunUnder({"strace", "-f", "-o", trace, "-e", "trace=openat"}, args,
                                      {{"ASAN_OPTIONS", "detect_leaks=0"}});
        EXPECT_EQ(r.status, 0) << r.err;
        return OpensOf(trace, box.Path("a.zip"));
    }
    Sandbox box;
};

}  // namespace

TEST_F(ArchiveOpens, ARestoreOpensItsArchiveTwiceAndAVerificationOnce) {
    WriteFile(box.Path("pw"), "cle-du-dossier\n");
    ASSERT_EQ(box.Run({"backup", "--all", "--out", "a.zip"}).status, 0);
    const Traced plain[] = {
        {"folder", {"restore", "a.zip", "--folder", "DURAND SA", "--dest", "copie", "--yes"}, 2},
        {"one exercise", {"restore", "a.zip", "--folder", "DURAND SA", "--exercise", "1", "--dest", "un"}, 2},
        {"over the folder", {"restore", "a.zip", "--folder", "DURAND SA", "--dest", "copie", "--yes"}, 2},
        {"configuration", {"restore", "a.zip", "--config", "--yes"}, 2},
        {"verify", {"verify", "a.zip"}, 1},
    };
    for (const Traced& run : plain) EXPECT_LE(Opens(run.args), run.maxOpens) << run.what;

    ASSERT_EQ(box.Run({"folder", "create", "Prot", "--company", "PROTEGE", "--password-file", "pw"}).status, 0);
    ASSERT_EQ(box.Run({"backup", "--folder", "PROTEGE", "--out", "a.zip", "--yes"}).status, 0);
    EXPECT_LE(Opens({"restore", "a.zip", "--folder", "PROTEGE", "--dest", "p", "--password-file", "pw"}), 2);
    EXPECT_LE(Opens({"verify", "a.zip", "--password-file", "pw"}), 1);
}

// The inspection lists the configuration parts from the names its analysis read.
TEST_F(ArchiveOpens, AnInspectionOpensItsArchiveOnceAndStillNamesItsConfiguration) {
    WriteFile(box.Path("pw"), "cle-du-dossier\n");
    ASSERT_EQ(box.Run({"backup", "--all", "--out", "a.zip"}).status, 0);
    EXPECT_EQ(Opens({"inspect", "a.zip"}), 1);
    EXPECT_EQ(Opens({"inspect", "a.zip", "--json"}), 1);
    const Result listed = box.Run({"inspect", "a.zip", "--json"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out.find("\"configuration\":[]"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("\"configuration\":[\""), std::string::npos) << listed.out;

    ASSERT_EQ(box.Run({"folder", "create", "Prot", "--company", "PROTEGE", "--password-file", "pw"}).status, 0);
    ASSERT_EQ(box.Run({"backup", "--folder", "PROTEGE", "--out", "a.zip", "--yes"}).status, 0);
    EXPECT_EQ(Opens({"inspect", "a.zip", "--password-file", "pw"}), 1);
}
