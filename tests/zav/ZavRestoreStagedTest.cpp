// zav restore when a file it staged is taken away before its move: the run does not look
// for its own staged files again before the moves, so the move of the missing one fails
// and the run undoes what it moved. The destination is the former one, nothing of the run
// is left and nothing stays pending, in a directory the folder had and in one the run
// created alike.
#include "ZavTestSupport.h"
#include "runtime/FaultPoints.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

using namespace zavcli;
namespace fs = std::filesystem;

namespace {

// Every regular file below a directory with its content.
std::map<std::string, std::string> Tree(const std::string& directory) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(directory))
        if (entry.is_regular_file())
            tree[fs::relative(entry.path(), directory).string()] = ReadFile(entry.path().string());
    return tree;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(RestoreStaged, AStagedFileTakenAwayBeforeItsMoveLeavesTheFormerFolder) {
    if (!FaultPoints::kEnabled) GTEST_SKIP() << "needs the fault points of the test build (ZAV_FAULT_POINTS)";
    Sandbox box;
    ASSERT_EQ(box.Run({"init"}).status, 0);
    ASSERT_EQ(box.Run({"folder", "create", "src/Dupont", "--company", "DUPONT", "--exercises", "1"}).status, 0);
    const auto restore = [&](const std::string& dest) {
        return box.Run({"restore", "dupont.zip", "--folder", "DUPONT", "--dest", dest, "--yes"});
    };
    ASSERT_EQ(ZipFromSource(box, "Dupont", "dupont.zip"), 0);
    ASSERT_EQ(restore("old").status, 0);
    WriteFile(box.Path("old/Infos.btr"), "ancien");
    // The archive gets a directory the former folder lacks: the run creates it.
    WriteFile(box.Path("src/Dupont/Pieces/p1.txt"), "pièce");
    fs::remove(box.Path("dupont.zip"));
    ASSERT_EQ(ZipFromSource(box, "Dupont", "dupont.zip"), 0);
    const std::map<std::string, std::string> former = Tree(box.Path("old"));

    for (const char* taken : {"Infos.btr.new", "Pieces/p1.txt.new"}) {
        SCOPED_TRACE(taken);
        fs::remove_all(box.Path("dst"));
        fs::copy(box.Path("old"), box.Path("dst"), fs::copy_options::recursive);
        const std::string err = box.Path("err");
        fs::remove(err);
        const pid_t pid = box.Spawn({"restore", "dupont.zip", "--folder", "DUPONT", "--dest", "dst", "--yes"},
                                    box.Path("out"), err, {{"ZAV_TEST_PAUSE_BEFORE_COMMIT_MS", "1500"}});
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(WaitForText(err, "Finalisation...")) << ReadFile(err);
        ASSERT_TRUE(fs::remove(box.Path("dst/") + taken));
        EXPECT_EQ(WaitFor(pid), 1) << ReadFile(err);
        EXPECT_EQ(Tree(box.Path("dst")), former) << ReadFile(err);
        // Nothing pending: the next run goes through and restores the new folder.
        const Result again = restore("dst");
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_FALSE(Has(again.err, "journal")) << again.err;
        EXPECT_EQ(ReadFile(box.Path("dst/Pieces/p1.txt")), "pièce");
    }
}

// A run stopped before its commit leaves the destination it created as it was: its staged
// names go, a staged-looking name it did not make stays, and the same restore then goes
// through.
TEST(RestoreStaged, AStoppedRunLeavesNoStagedNameAndCanBeMadeAgain) {
    if (!FaultPoints::kEnabled) GTEST_SKIP() << "needs the fault points of the test build (ZAV_FAULT_POINTS)";
    Sandbox box;
    ASSERT_EQ(box.Run({"init"}).status, 0);
    ASSERT_EQ(box.Run({"folder", "create", "src/Dupont", "--company", "DUPONT", "--exercises", "1"}).status, 0);
    ASSERT_EQ(ZipFromSource(box, "Dupont", "dupont.zip"), 0);
    const auto restore = [&](const std::string& dest) {
        return box.Run({"restore", "dupont.zip", "--folder", "DUPONT", "--dest", dest, "--yes"});
    };
    for (const bool planted : {false, true}) {
        SCOPED_TRACE(planted ? "with a planted name" : "alone");
        fs::remove_all(box.Path("dst"));
        const std::string err = box.Path("err");
        fs::remove(err);
        const pid_t pid = box.Spawn({"restore", "dupont.zip", "--folder", "DUPONT", "--dest", "dst", "--yes"},
                                    box.Path("out"), err, {{"ZAV_TEST_PAUSE_BEFORE_COMMIT_MS", "3000"}});
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(WaitForText(err, "Finalisation...")) << ReadFile(err);
        ASSERT_TRUE(fs::exists(box.Path("dst/Infos.btr.new"))) << ReadFile(err);
        if (planted) WriteFile(box.Path("dst/Infos.btr.1.new"), "pas celui du programme");
        ::kill(pid, SIGTERM);
        EXPECT_NE(WaitFor(pid), 0) << ReadFile(err);
        if (planted) {
            EXPECT_EQ(Tree(box.Path("dst")),
                      (std::map<std::string, std::string>{{"Infos.btr.1.new", "pas celui du programme"}}));
            fs::remove(box.Path("dst/Infos.btr.1.new"));
        } else {
            EXPECT_FALSE(fs::exists(box.Path("dst"))) << ReadFile(err);  // it made the destination: it goes
        }
        const Result again = restore("dst");
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_FALSE(Has(again.err, "journal")) << again.err;
        EXPECT_TRUE(fs::exists(box.Path("dst/Infos.btr")));
    }
}
