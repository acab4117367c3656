/*
 * Pins down how Chaine splits, joins and cleans Windows paths, by text alone. The tests run tables
 * of inputs and expected results, with SCOPED_TRACE naming the failing row. Both separators, drive
 * letters, roots and server shares have rows of their own, since these are where the simple rule
 * of cutting at the last separator does not hold.
 */
#include "runtime/Chaine.h"

#include <gtest/gtest.h>

namespace {

struct PathParts {
    const char* path;
    const char* directory;
    const char* fileName;
    const char* title;
    const char* extension;
};

// A directory loses its last separator except at a root: "C:\x.zip" gives "C:\", but "C:\a.b\c"
// gives "C:\a.b". A colon also ends the directory, and is kept. The extension starts after the
// last dot of the file name only, so the dot in "a.b" does not count.
const PathParts kPaths[] = {
    {"C:\\x.zip", "C:\\", "x.zip", "x", "zip"},
    {"C:x", "C:", "x", "x", ""},
    {"C:", "C:", "", "", ""},
    {"C:\\", "C:\\", "", "", ""},
    {"\\\\server\\share\\x", "\\\\server\\share", "x", "x", ""},
    {"\\\\server\\share\\d\\f.btr", "\\\\server\\share\\d", "f.btr", "f", "btr"},
    {"\\x.txt", "\\", "x.txt", "x", "txt"},
    {"C:\\a.b\\c", "C:\\a.b", "c", "c", ""},
    {"C:\\a.b\\", "C:\\a.b", "", "", ""},
    {"C:\\Zav\\Dossiers\\Demo\\", "C:\\Zav\\Dossiers\\Demo", "", "", ""},
    {"C:\\Zav\\Sauvegarde.2024.zip", "C:\\Zav", "Sauvegarde.2024.zip", "Sauvegarde.2024", "zip"},
    {"Dossiers/Demo/Infos.btr", "Dossiers/Demo", "Infos.btr", "Infos", "btr"},
    {"a.b:c", "a.b:", "c", "c", ""},
    {"name.", "", "name.", "name", ""},
    {"plain", "", "plain", "plain", ""},
    {"", "", "", "", ""},
};

TEST(ChainePath, PartsOfWindowsPaths) {
    for (const PathParts& p : kPaths) {
        SCOPED_TRACE(p.path);
        const Chaine path(p.path);
        EXPECT_EQ(path.GetDirectory(), p.directory);
        EXPECT_EQ(path.GetFileName(), p.fileName);
        EXPECT_EQ(path.GetFileTitle(), p.title);
        EXPECT_EQ(path.GetExtension(), p.extension);
    }
}

// A whole run of mixed separators goes at once. One is kept where it is the root, because "C:" and
// "C:\" name different places to Windows.
TEST(ChainePath, TrailingSeparatorsGoButRootsKeepTheirs) {
    const char* const cases[][2] = {
        {"C:\\dir\\", "C:\\dir"},
        {"C:\\dir\\/\\", "C:\\dir"},
        {"C:\\", "C:\\"},
        {"C:\\\\", "C:\\"},
        {"\\", "\\"},
        {"\\\\", "\\"},
        {"dir/", "dir"},
        {"C:\\dir", "C:\\dir"},
        {"C:", "C:"},
        {"", ""},
        {"\\\\server\\share\\", "\\\\server\\share"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        Chaine path(c[0]);
        EXPECT_EQ(path.RemoveTrailingSeparators(), c[1]);
    }
}

// No separator follows a bare drive: "C:" and "b" give "C:b", as "C:\b" would mean the root. A
// slash already present is enough, and an empty part adds nothing.
TEST(ChainePath, JoinInsertsOneSeparatorAndAbsoluteSecondWins) {
    const char* const cases[][3] = {
        {"C:\\a", "b", "C:\\a\\b"},
        {"C:\\a\\", "b", "C:\\a\\b"},
        {"C:\\a/", "b.txt", "C:\\a/b.txt"},
        {"C:", "b", "C:b"},
        {"\\\\srv\\share", "x", "\\\\srv\\share\\x"},
        {"C:\\a", "D:\\b", "D:\\b"},
        {"C:\\a", "\\b", "\\b"},
        {"C:\\a", "\\\\srv\\b", "\\\\srv\\b"},
        {"", "b", "b"},
        {"a", "", "a"},
        {"a", "b\\c", "a\\b\\c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c[0]) + " + " + c[1]);
        EXPECT_EQ(Chaine::JoinPath(c[0], c[1]), c[2]);
    }
}

// A drive letter with its colon is enough, so "C:x" counts as absolute; "1:\x" does not, as the
// drive must be a letter.
TEST(ChainePath, AbsolutePathsAndSlashes) {
    for (const char* p : {"C:\\x", "c:", "C:x", "\\x", "/x", "\\\\server\\share"})
        EXPECT_TRUE(Chaine::IsAbsolutePath(p)) << p;
    for (const char* p : {"x", "x\\y", "1:\\x", "", ".\\x"}) EXPECT_FALSE(Chaine::IsAbsolutePath(p)) << p;
    EXPECT_FALSE(Chaine::IsAbsolutePath(nullptr));

    Chaine p("a/b\\c/d");
    // The second owner shows that replacing in place unshares the buffer first.
    const Chaine shared = p;
    EXPECT_EQ(p.ReplaceSlashes(), "a\\b\\c\\d");
    EXPECT_EQ(shared, "a/b\\c/d");
}

// Tab, CR and LF each become a blank, so "\r\n" gives two; other control characters and the
// forbidden ones are dropped. Outer blanks and trailing dots go, a leading dot stays, and an empty
// result becomes "_". Device names get a "_" appended, but only on a full match: "LPT10" and
// "CONSEIL" stay. The literals are split so that a hex escape does not swallow the letter after
// it.
TEST(ChainePath, ValidFileNameCleaning) {
    const char* const cases[][2] = {
        {"Soci\xe9t\xe9 A/B", "Soci\xe9t\xe9 AB"},
        {"a\tb\r\nc", "a b  c"},
        {"\"x\"<y>:z|?*\\", "xyz"},
        {"\x01"
         "a\x1f"
         "b",
         "ab"},
        {"  name. . ", "name"},
        {"...", "_"},
        {"???", "_"},
        {"", "_"},
        {"con", "con_"},
        {"CON", "CON_"},
        {" Nul ", "Nul_"},
        {"com1", "com1_"},
        {"LPT9", "LPT9_"},
        {"LPT10", "LPT10"},
        {"CONSEIL", "CONSEIL"},
        {".hidden", ".hidden"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        EXPECT_EQ(Chaine(c[0]).ValidFileName(), c[1]);
    }
}

}  // namespace
