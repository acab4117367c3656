#include "host/utility/FileIterator.h"

#include "TempTree.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The listing as paths relative to the root, to compare with expectations.
std::vector<std::string> Relative(const TempTree& tree, const PTableau<Chaine>& paths)
{
    const std::string prefix = tree.Windows().Str() + "\\";
    std::vector<std::string> out;
    for (const Chaine& path : paths) {
        const std::string text = path.Str();
        out.push_back(text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : "!" + text);
    }
    return out;
}

class FileIteratorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tree.File("b.txt");
        tree.File("a.txt");
        tree.File("A.txt");
        tree.File("\xC3\x89" "cole.txt");   // "École.txt" on disk (UTF-8)
        tree.File("Sub/z.btr");
        tree.File("Sub/Deep/x.dat");
        tree.Dir("Empty");
    }

    std::vector<std::string> List(bool folders, std::vector<const char*> includes = {},
                                  std::vector<const char*> excludes = {})
    {
        FileIterator it;
        it.IncludeFolders(folders);
        it.SetRoot(tree.Windows());
        for (const char* p : includes)
            it.AddNameInclude(p);
        for (const char* p : excludes)
            it.AddNameExclude(p);
        const PTableau<Chaine> paths = it.GetFiles();
        EXPECT_TRUE(it.Errors().IsEmpty());
        return Relative(tree, paths);
    }

    TempTree tree;
};

TEST_F(FileIteratorTest, ListsEveryDepthInStableOrderWithFoldersBeforeTheirContent)
{
    // Folded order first ("\xC9" is a negative byte, so it sorts before "A"),
    // then exact order between names equal but for case.
    const std::vector<std::string> withFolders = {
        "\xC9" "cole.txt", "A.txt", "a.txt", "b.txt", "Empty", "Sub", "Sub\\Deep", "Sub\\Deep\\x.dat", "Sub\\z.btr"};
    EXPECT_EQ(List(true), withFolders);

    const std::vector<std::string> filesOnly = {
        "\xC9" "cole.txt", "A.txt", "a.txt", "b.txt", "Sub\\Deep\\x.dat", "Sub\\z.btr"};
    EXPECT_EQ(List(false), filesOnly);
}

TEST_F(FileIteratorTest, PatternsApplyToNamesAndEveryDirectoryIsWalked)
{
    EXPECT_EQ(List(false, {"*"}, {"*.btr", "*.TXT"}), std::vector<std::string>{"Sub\\Deep\\x.dat"});
    // A directory is listed only when its own name passes the patterns...
    EXPECT_EQ(List(true, {"*.btr"}), std::vector<std::string>{"Sub\\z.btr"});
    EXPECT_EQ(List(true, {"*.btr", "*.dat"}), (std::vector<std::string>{"Sub\\Deep\\x.dat", "Sub\\z.btr"}));
    // ...and an excluded directory name still has its content listed.
    EXPECT_EQ(List(true, {}, {"Sub", "*.txt", "Empty"}),
              (std::vector<std::string>{"Sub\\Deep", "Sub\\Deep\\x.dat", "Sub\\z.btr"}));
}

TEST_F(FileIteratorTest, StepByStepMatchesGetFiles)
{
    FileIterator it;
    it.IncludeFolders(true);
    it.SetRoot(tree.Windows());
    const PTableau<Chaine> all = it.GetFiles();
    std::size_t i = 0;
    for (bool more = it.GetFirst(); more; more = it.GetNext(), ++i) {
        ASSERT_LT(i, all.Size());
        EXPECT_EQ(it.PathName(), all[i]);
        EXPECT_EQ(it.IsFolder(), all[i].EndsWithNoCase("Sub") || all[i].EndsWithNoCase("Deep") ||
                                     all[i].EndsWithNoCase("Empty"));
    }
    EXPECT_EQ(i, all.Size());
    EXPECT_FALSE(it.GetNext());
    EXPECT_TRUE(it.PathName().IsEmpty());
}

TEST_F(FileIteratorTest, PathsStartWithTheRootAsGiven)
{
    // A root in another case and with a trailing backslash: paths keep the
    // caller's spelling, so callers can cut the root off by its length.
    Chaine root = tree.Windows("Sub");
    root.MakeUpper();
    FileIterator it;
    it.SetRoot(root + "\\");
    const PTableau<Chaine> paths = it.GetFiles();
    ASSERT_EQ(paths.Size(), 2u);
    EXPECT_EQ(paths[0], root + "\\Deep\\x.dat");
    EXPECT_EQ(paths[1], root + "\\z.btr");
}

TEST(FileIterator, GetFirstTellsWhetherAnythingIsThere)
{
    TempTree tree;
    tree.Dir("Only/Nested");
    FileIterator it;
    it.SetRoot(tree.Windows());
    EXPECT_FALSE(it.GetFirst());           // no file at any depth
    it.IncludeFolders(true);
    EXPECT_TRUE(it.GetFirst());            // but directories are there

    FileIterator missing;
    missing.SetRoot(tree.Windows("NoSuchDir"));
    EXPECT_FALSE(missing.GetFirst());
    EXPECT_TRUE(missing.GetFiles().IsEmpty());
    EXPECT_TRUE(missing.Errors().IsEmpty());
}

TEST(FileIterator, NamesWindowsCannotHoldAreReportedNotRenamed)
{
    TempTree tree;
    tree.File("good.txt");
    tree.File("\xE6\x97\xA5\xE6\x9C\xAC.txt");      // outside Windows-1252
    tree.File("a:b.txt");                           // a character Windows forbids
    tree.File("\xE2\x82\xAC" "Dir/inside.txt");     // "€Dir": representable, listed
    tree.File("\xE6\x97\xA5" "Dir/hidden.txt");     // its content cannot be named either

    FileIterator it;
    it.SetRoot(tree.Windows());
    const std::vector<std::string> listed = Relative(tree, it.GetFiles());
    EXPECT_EQ(listed, (std::vector<std::string>{"\x80" "Dir\\inside.txt", "good.txt"}));

    ASSERT_EQ(it.Errors().Size(), 3u);
    int untranslatable = 0;
    int invalid = 0;
    for (const FileIterator::Error& e : it.Errors()) {
        EXPECT_FALSE(e.reason.IsEmpty());
        EXPECT_EQ(e.posixPath.rfind(tree.Posix() + "/", 0), 0u);
        untranslatable += e.code == ERROR_NO_UNICODE_TRANSLATION;
        invalid += e.code == ERROR_INVALID_NAME;
    }
    EXPECT_EQ(untranslatable, 2);
    EXPECT_EQ(invalid, 1);
}

TEST(FileIterator, LinksToDirectoriesAreNotFollowed)
{
    TempTree tree;
    TempTree outside;
    outside.File("secret.txt");
    tree.File("in/real.txt");
    std::filesystem::create_directory_symlink(outside.Posix(), tree.Posix("in/linkdir"));
    std::filesystem::create_directory_symlink(tree.Posix("in"), tree.Posix("in/loop"));
    std::filesystem::create_symlink(tree.Posix("in/real.txt"), tree.Posix("in/linkfile.txt"));
    std::filesystem::create_symlink(tree.Posix("in/gone"), tree.Posix("in/dangling"));

    FileIterator it;
    it.IncludeFolders(true);
    it.SetRoot(tree.Windows());
    EXPECT_EQ(Relative(tree, it.GetFiles()),
              (std::vector<std::string>{"in", "in\\linkfile.txt", "in\\real.txt"}));
}

}  // namespace
