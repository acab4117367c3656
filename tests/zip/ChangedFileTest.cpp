// Files rewritten in place while the ZIP command reads them, by a program that ignores
// the locks: never stored torn. The rewrite happens at the command's test-build pause
// between two chunk reads, so it always lands in the middle of a read.
#include "host/utility/EZipCmd.h"
#include "runtime/FaultPoints.h"

#include "ZipTestSupport.h"
#include "fixtures/ChunkHandshake.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using namespace ziptest;

namespace {

constexpr std::size_t kSize = 40u << 20;  // many more chunks than the workers read at once

// Two states of one size, each a run of one letter with a little variety.
std::string Version(char letter) {
    std::string data(kSize, letter);
    for (std::size_t i = 0; i < data.size(); i += 4093) data[i] = static_cast<char>('0' + i % 10);
    return data;
}

struct Changed {
    std::vector<std::string> paths;
};

int OnMessage(int number, std::intptr_t, std::intptr_t, std::intptr_t v3, std::intptr_t, std::intptr_t, EZipCmd* cmd) {
    if (number == EZipCmd::eMsgChanged && v3 != 0)
        static_cast<Changed*>(cmd->openData)->paths.emplace_back(reinterpret_cast<const char*>(v3));
    return 0;
}

struct Case {
    const char* what;
    int level;
    const char* password;
};

// What the two progress callbacks were told, in order.
struct Reports {
    std::vector<std::pair<std::string, int>> files;
    std::vector<int> overall;
};

int OnFileReport(const char* name, int percent, void* user) {
    static_cast<Reports*>(user)->files.emplace_back(name, percent);
    return 0;
}

int OnOverallReport(const char*, int percent, void* user) {
    static_cast<Reports*>(user)->overall.push_back(percent);
    return 0;
}

// One run over src/big.btr and a small file beside it, with the file rewritten at the
// pauses rewrite() chooses; answers dzip's result.
int RunRewriting(const TempDir& dir, const Case& c, const std::function<bool(unsigned)>& rewrite, Changed& changed,
                 Reports* reports = nullptr) {
    const std::string path = dir.Posix("src/big.btr");
    const std::string a = Version('a'), b = Version('b');
    TempDir markers;
    zavtest::ChunkHandshake handshake(markers.Posix(), [&](unsigned pause) {
        if (rewrite(pause)) {
            EXPECT_TRUE(zavtest::RewriteInPlace(path, pause % 2 == 0 ? b : a));
        }
    });
    FaultPoints::Set("ZAV_TEST_CHUNK_HANDSHAKE", handshake.Directory().c_str());
    const std::string items = "\"" + dir.Win("src/small.txt").Str() + "\" \"" + dir.Win("src/big.btr").Str() + "\"";
    const Chaine archive = dir.Win("out.zip");
    const Chaine password = c.password != nullptr ? Chaine(c.password) : Chaine();
    EZipCmd cmd;
    cmd.operation = EZipCmd::eZipAddItems;
    cmd.archivePath = archive;
    cmd.itemList = items.c_str();
    cmd.level = c.level;
    cmd.bufferSize = 1 << 20;
    if (c.password != nullptr) {
        cmd.encryptFlag = 1;
        cmd.password = password;
    }
    cmd.messageProc = OnMessage;
    cmd.openData = &changed;
    if (reports != nullptr) {
        cmd.fileProgress = OnFileReport;
        cmd.fileProgressData = reports;
        cmd.overallProgress = OnOverallReport;
        cmd.overallProgressData = reports;
    }
    const int result = cmd.dzip();
    FaultPoints::Set("ZAV_TEST_CHUNK_HANDSHAKE", nullptr);
    EXPECT_GT(handshake.Pauses(), 0u) << c.what;
    return result;
}

// Every entry's data, in the archive's order, by 7-Zip (which checks each CRC and
// authentication code); status: its exit status.
std::string Extracted(const TempDir& dir, const char* password, int& status) {
    const std::string key = password != nullptr ? " -p" + Quote(password) : std::string(" -p");
    return zavtest::Shell("7z e -so" + key + " " + Quote(dir.Posix("out.zip")) + " 2>/dev/null", &status);
}

const Case kCases[] = {
    {"deflated in chunks on the workers", 1, nullptr},
    {"deflated, with a password", 1, "Mot de passe"},
    {"stored", 0, nullptr},
};

}  // namespace

// Rewritten once, mid-read: the file is read again and stored whole in its new state.
TEST(ZipChangedFile, RewrittenOnceIsReadAgainAndStoredInItsNewState) {
    if (!FaultPoints::kEnabled) GTEST_SKIP() << "needs the test build's fault points";
    for (const Case& c : kCases) {
        TempDir dir;
        WriteFile(dir.Posix("src/small.txt"), "petit");
        WriteFile(dir.Posix("src/big.btr"), Version('a'));
        Changed changed;
        ASSERT_EQ(RunRewriting(
                      dir, c, [](unsigned pause) { return pause == 0; }, changed),
                  0)
            << c.what;
        EXPECT_TRUE(changed.paths.empty()) << c.what;
        int status = -1;
        const std::string stored = Extracted(dir, c.password, status);
        EXPECT_EQ(status, 0) << c.what;
        EXPECT_TRUE(stored == "petit" + Version('b'))
            << c.what << ": " << stored.size() << " bytes, not the new state whole";
    }
}

// The file read again from its start is not shown going back: its own percentage and the
// run's both wait for the new read to pass them, and each reaches 100 once, at the end.
TEST(ZipChangedFile, ProgressNeverGoesBackWhileAFileIsReadAgain) {
    if (!FaultPoints::kEnabled) GTEST_SKIP() << "needs the test build's fault points";
    for (const Case& c : kCases) {
        TempDir dir;
        WriteFile(dir.Posix("src/small.txt"), "petit");
        WriteFile(dir.Posix("src/big.btr"), Version('a'));
        Changed changed;
        Reports reports;
        // A late pause: much of the file was reported before it changed.
        ASSERT_EQ(RunRewriting(
                      dir, c, [](unsigned pause) { return pause == 6; }, changed, &reports),
                  0)
            << c.what;
        std::vector<int> big;
        for (const auto& [name, percent] : reports.files)
            if (name.ends_with("big.btr")) big.push_back(percent);
        ASSERT_GE(big.size(), 10u) << c.what;
        EXPECT_TRUE(std::is_sorted(big.begin(), big.end())) << c.what;
        EXPECT_EQ(std::count(big.begin(), big.end(), 100), 1) << c.what;
        EXPECT_EQ(big.back(), 100) << c.what;
        ASSERT_FALSE(reports.overall.empty()) << c.what;
        EXPECT_TRUE(std::is_sorted(reports.overall.begin(), reports.overall.end())) << c.what;
        EXPECT_EQ(std::count(reports.overall.begin(), reports.overall.end(), 100), 1) << c.what;
        EXPECT_EQ(reports.overall.back(), 100) << c.what;
    }
}

// Rewritten at every pause: after its rereads the run fails with 18 naming the file, and
// the earlier archive stays as it was, nothing beside it.
TEST(ZipChangedFile, AlwaysRewrittenFailsNamingItAndKeepsTheEarlierArchive) {
    if (!FaultPoints::kEnabled) GTEST_SKIP() << "needs the test build's fault points";
    for (const Case& c : kCases) {
        TempDir dir;
        WriteFile(dir.Posix("src/small.txt"), "petit");
        WriteFile(dir.Posix("src/big.btr"), Version('a'));
        WriteFile(dir.Posix("out.zip"), "the earlier archive");
        Changed changed;
        EXPECT_EQ(RunRewriting(
                      dir, c, [](unsigned) { return true; }, changed),
                  18)
            << c.what;
        EXPECT_EQ(changed.paths, std::vector<std::string>{dir.Win("src/big.btr").Str()}) << c.what;
        EXPECT_EQ(ReadFile(dir.Posix("out.zip")), "the earlier archive") << c.what;
        EXPECT_EQ(ListTree(dir.Posix()), (std::vector<std::string>{"out.zip", "src/", "src/big.btr", "src/small.txt"}))
            << c.what;
    }
}
