/*
 * Checks the directory walk of FileIterator against real trees on a POSIX file system. Files are
 * created under their UTF-8 POSIX names, the tree's Windows spelling is given as root, and the
 * listing is compared as Windows-1252 paths with backslashes. The cases cover order, name
 * patterns, stepwise iteration, spelling of the root, and entries that are reported instead of
 * listed. Errors are read after a walk, since it is the walk that fills them.
 */
#include "host/utility/FileIterator.h"

#include "TempTree.h"

#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The listing as paths relative to the root, to compare with expectations.
std::vector<std::string> Relative(const TempTree& tree, const PTableau<Chaine>& paths) {
    // The separator belongs to the prefix, so a sibling whose name merely begins like the root
    // does not count as inside it.
    const std::string prefix = tree.Windows().Str() + "\\";
    std::vector<std::string> out;
    for (const Chaine& path : paths) {
        const std::string text = path.Str();
        // Searching backwards from position 0 can only match at the start. A path outside the root
        // keeps its full text behind "!", so it fails the comparison visibly instead of being cut
        // at a wrong place.
        out.push_back(text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : "!" + text);
    }
    return out;
}

// Googletest builds a new fixture for each test, so every test starts from its own copy of this
// tree.
class FileIteratorTest : public ::testing::Test {
protected:
    void SetUp() override {
        tree.File("b.txt");
        tree.File("A.txt");
        tree.File(
            "\xC3\x89"
            "cole.txt");  // "École.txt" on disk (UTF-8)
        tree.File("Sub/z.btr");
        tree.File("Sub/Deep/x.dat");
        // Holds no file, so it can appear only when folders are asked for.
        tree.Dir("Empty");
    }

    // Each call uses a new iterator, so patterns from one listing never carry over to the next. It
    // also expects no errors, which holds because every name in the fixture can be written in
    // Windows-1252.
    std::vector<std::string> List(bool folders, std::vector<const char*> includes = {},
                                  std::vector<const char*> excludes = {}) {
        FileIterator it;
        it.IncludeFolders(folders);
        it.SetRoot(tree.Windows());
        for (const char* p : includes) it.AddNameInclude(p);
        for (const char* p : excludes) it.AddNameExclude(p);
        const PTableau<Chaine> paths = it.GetFiles();
        EXPECT_TRUE(it.Errors().IsEmpty());
        return Relative(tree, paths);
    }

    TempTree tree;
};

TEST_F(FileIteratorTest, ListsEveryDepthInStableOrderWithFoldersBeforeTheirContent) {
    // Folded order ("\xC9" is a negative byte, so it sorts before "A").
    const std::vector<std::string> withFolders = {
        "\xC9"
        "cole.txt",
        "A.txt",
        "b.txt",
        "Empty",
        "Sub",
        "Sub\\Deep",
        "Sub\\Deep\\x.dat",
        "Sub\\z.btr"};
    // "Empty" after "b.txt" shows the case folding: by raw bytes 'E' (0x45) would come before 'b'
    // (0x62). Likewise "Sub\Deep" and its content come before "Sub\z.btr".
    EXPECT_EQ(List(true), withFolders);

    const std::vector<std::string> filesOnly = {
        "\xC9"
        "cole.txt",
        "A.txt", "b.txt", "Sub\\Deep\\x.dat", "Sub\\z.btr"};
    EXPECT_EQ(List(false), filesOnly);
}

TEST_F(FileIteratorTest, PatternsApplyToNamesAndEveryDirectoryIsWalked) {
    // "*.TXT" removes the three .txt files, so matching ignores case; "*.btr" removes z.btr, which
    // leaves x.dat alone.
    EXPECT_EQ(List(false, {"*"}, {"*.btr", "*.TXT"}), std::vector<std::string>{"Sub\\Deep\\x.dat"});
    // A directory is listed only when its own name passes the patterns...
    EXPECT_EQ(List(true, {"*.btr"}), std::vector<std::string>{"Sub\\z.btr"});
    // Several includes are alternatives: a name passes when one of them matches.
    EXPECT_EQ(List(true, {"*.btr", "*.dat"}), (std::vector<std::string>{"Sub\\Deep\\x.dat", "Sub\\z.btr"}));
    // ...and an excluded directory name still has its content listed.
    EXPECT_EQ(List(true, {}, {"Sub", "*.txt", "Empty"}),
              (std::vector<std::string>{"Sub\\Deep", "Sub\\Deep\\x.dat", "Sub\\z.btr"}));
}

TEST_F(FileIteratorTest, StepByStepMatchesGetFiles) {
    FileIterator it;
    it.IncludeFolders(true);
    it.SetRoot(tree.Windows());
    const PTableau<Chaine> all = it.GetFiles();
    std::size_t i = 0;
    // GetFirst starts a new walk on the iterator GetFiles has already used. The index advances
    // with GetNext, so it ends as the number of entries seen.
    for (bool more = it.GetFirst(); more; more = it.GetNext(), ++i) {
        // Stops the test before all[i] could be read past the end.
        ASSERT_LT(i, all.Size());
        EXPECT_EQ(it.PathName(), all[i]);
        EXPECT_EQ(it.IsFolder(),
                  all[i].EndsWithNoCase("Sub") || all[i].EndsWithNoCase("Deep") || all[i].EndsWithNoCase("Empty"));
    }
    // Catches a stepwise walk that ends too early, which the checks inside the loop cannot see.
    EXPECT_EQ(i, all.Size());
    EXPECT_FALSE(it.GetNext());
    EXPECT_TRUE(it.PathName().IsEmpty());
}

TEST_F(FileIteratorTest, PathsStartWithTheRootAsGiven) {
    // A root in another case and with a trailing backslash: paths keep the
    // caller's spelling, so callers can cut the root off by its length.
    Chaine root = tree.Windows("Sub");
    // The directory on disk is still "Sub", so the lister has to find it whatever the case.
    root.MakeUpper();
    FileIterator it;
    it.SetRoot(root + "\\");
    const PTableau<Chaine> paths = it.GetFiles();
    ASSERT_EQ(paths.Size(), 2u);
    // One separator follows the root although it was given with a trailing backslash, and the part
    // below it keeps the case found on disk.
    EXPECT_EQ(paths[0], root + "\\Deep\\x.dat");
    EXPECT_EQ(paths[1], root + "\\z.btr");
}

TEST(FileIterator, GetFirstTellsWhetherAnythingIsThere) {
    TempTree tree;
    tree.Dir("Only/Nested");
    FileIterator it;
    it.SetRoot(tree.Windows());
    EXPECT_FALSE(it.GetFirst());  // no file at any depth
    // The setting changes after a completed walk and applies from the next GetFirst, without
    // setting the root again.
    it.IncludeFolders(true);
    EXPECT_TRUE(it.GetFirst());  // but directories are there

    FileIterator missing;
    // A root that does not exist gives an empty listing and no error, unlike a directory that
    // exists but cannot be read.
    missing.SetRoot(tree.Windows("NoSuchDir"));
    EXPECT_FALSE(missing.GetFirst());
    EXPECT_TRUE(missing.GetFiles().IsEmpty());
    EXPECT_TRUE(missing.Errors().IsEmpty());
}

// Every entry the lister cannot hand over is reported with its reason, never
// dropped in silence and never renamed or followed.
TEST(FileIterator, EveryEntryLeftOutIsReported) {
    TempTree tree;
    TempTree outside;
    outside.File("secret.txt");
    tree.File("Good.txt");
    tree.File(
        "\xE2\x82\xAC"
        "Dir/inside.txt");  // "€Dir": Windows-1252 holds it
    tree.File("Sub/real.txt");
    // The name is the raw POSIX path below the root, as it is on disk; the code is the one its
    // report must carry.
    struct Case {
        std::string name;
        DWORD code;
    };
    const std::vector<Case> cases = {
        {"\xE6\x97\xA5\xE6\x9C\xAC.txt", ERROR_NO_UNICODE_TRANSLATION},  // Japanese
        {"\xCE\xB1\xCE\xB2\xCE\xB3.txt", ERROR_NO_UNICODE_TRANSLATION},  // Greek
        {"\xF0\x9F\x98\x80.txt", ERROR_NO_UNICODE_TRANSLATION},          // emoji
        {"bad\xFF\xFE.txt", ERROR_NO_UNICODE_TRANSLATION},               // not UTF-8
        {"\xE6\x97\xA5"
         "Dir",
         ERROR_NO_UNICODE_TRANSLATION},  // a directory: its content too
        {"a:b.txt", ERROR_INVALID_NAME},
        {"a*b.txt", ERROR_INVALID_NAME},
        {"a?b.txt", ERROR_INVALID_NAME},
        {"a\"b.txt", ERROR_INVALID_NAME},
        {"a<b.txt", ERROR_INVALID_NAME},
        {"a>b.txt", ERROR_INVALID_NAME},
        {"a|b.txt", ERROR_INVALID_NAME},
        {"a\\b.txt", ERROR_INVALID_NAME},
        {"a\tb.txt", ERROR_INVALID_NAME},
        {"a\nb.txt", ERROR_INVALID_NAME},
        {"good.txt", ERROR_ALREADY_EXISTS},  // a case twin of Good.txt, which sorts first
        {"fifo", ERROR_NOT_SUPPORTED},
        {"dangling", ERROR_NOT_SUPPORTED},
        {"linkdir", ERROR_NOT_SUPPORTED},
        {"linkout.txt", ERROR_NOT_SUPPORTED},
        {"Sub/linkin.txt", ERROR_NOT_SUPPORTED},
    };
    // Only entries that can be made as plain files are created here; the fifo and the links
    // follow. The Japanese directory gets a file inside it, which must not produce a report of its
    // own.
    for (const Case& c : cases)
        if (c.code == ERROR_NO_UNICODE_TRANSLATION || c.code == ERROR_INVALID_NAME || c.code == ERROR_ALREADY_EXISTS)
            tree.File(c.name ==
                              "\xE6\x97\xA5"
                              "Dir"
                          ? c.name + "/hidden.txt"
                          : c.name);
    ASSERT_EQ(mkfifo(tree.Posix("fifo").c_str(), 0644), 0);
    std::filesystem::create_symlink(tree.Posix("gone"), tree.Posix("dangling"));
    std::filesystem::create_directory_symlink(outside.Posix(), tree.Posix("linkdir"));
    std::filesystem::create_symlink(outside.Posix("secret.txt"), tree.Posix("linkout.txt"));
    // Even a link whose target lies inside the tree is reported, not followed.
    std::filesystem::create_symlink(tree.Posix("Sub/real.txt"), tree.Posix("Sub/linkin.txt"));

    FileIterator it;
    it.IncludeFolders(true);
    it.SetRoot(tree.Windows());
    EXPECT_EQ(Relative(tree, it.GetFiles()), (std::vector<std::string>{"\x80"
                                                                       "Dir",
                                                                       "\x80"
                                                                       "Dir\\inside.txt",
                                                                       "Good.txt", "Sub", "Sub\\real.txt"}));

    std::map<std::string, DWORD> reported;
    for (const FileIterator::Error& e : it.Errors()) {
        EXPECT_FALSE(e.reason.IsEmpty());
        EXPECT_FALSE(e.path.IsEmpty());
        // Cuts the root and its slash, leaving the key in the same raw bytes as Case::name. The
        // Windows spelling could not serve, as many of these names have none.
        reported[e.posixPath.substr(tree.Posix().size() + 1)] = e.code;
    }
    // Must come before the loop below, because operator[] inserts missing names and would change
    // the size. A missing name then reads as code 0 and fails.
    EXPECT_EQ(reported.size(), cases.size());
    for (const Case& c : cases) EXPECT_EQ(reported[c.name], c.code) << c.name;
}

// A directory the user cannot read is reported, and the walk goes on. Root reads
// everything, so the listing runs in a child that gives up root.
TEST(FileIterator, AnUnreadableDirectoryIsReported) {
    TempTree tree;
    tree.File("open/a.txt");
    tree.File("closed/b.txt");
    // Once the child has given up root, it still needs access to the root directory and "open";
    // only "closed" may refuse it.
    ASSERT_EQ(chmod(tree.Posix().c_str(), 0755), 0);
    ASSERT_EQ(chmod(tree.Posix("open").c_str(), 0755), 0);
    ASSERT_EQ(chmod(tree.Posix("closed").c_str(), 0), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first, since after setuid the process may no longer change it. Exit code
        // 2 tells the parent to skip.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        FileIterator it;
        it.SetRoot(tree.Windows());
        const bool listed = Relative(tree, it.GetFiles()) == std::vector<std::string>{"open\\a.txt"};
        const bool reported = it.Errors().Size() == 1 && it.Errors()[0].code == ERROR_ACCESS_DENIED &&
                              it.Errors()[0].path == tree.Windows("closed");
        // The result travels as an exit code because a failed expectation in the child would not
        // reach the parent's test. _exit also skips the destructors and exit handlers copied by
        // fork.
        _exit(listed && reported ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Restored before the skip and the final check, since an owner other than root could not empty
    // a directory with mode 0.
    chmod(tree.Posix("closed").c_str(), 0755);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot give up root here";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
