/*
 * Checks the text helpers of the ZIP code against tables of literal inputs: splitting quoted
 * lists, matching path patterns, judging entry names and cleaning them. PathPatternMatch is first
 * held to a table of expected answers, then serves as the reference for PathPatternSet, so a
 * failure in the first pattern test should be settled before reading the second. Accented letters
 * are written as single bytes such as \xE9, not as UTF-8.
 */
#include "zip/PathPatternSet.h"
#include "zip/ZipText.h"

#include <gtest/gtest.h>

using ziptext::IsSafeRelativeName;
using ziptext::PathPatternMatch;
using ziptext::SplitQuotedList;

TEST(ZipText, SplitsQuotedListsWithOrWithoutBlanks) {
    // The exclusion list of a backup: the last four patterns touch each other.
    const auto items = SplitQuotedList("\"*.old\" \"*.lst\" \"*.bt_\"\"*.exe\"\"*.dll\"\"*.ocx\"");
    // Two quotes in a row end one item and open the next; they are not an escaped quote.
    EXPECT_EQ(items, (std::vector<std::string>{"*.old", "*.lst", "*.bt_", "*.exe", "*.dll", "*.ocx"}));
    // Blanks inside quotes belong to the item, an unquoted word is an item too, and a backslash
    // before the closing quote is plain text, so "C:\D\" keeps its final backslash.
    EXPECT_EQ(SplitQuotedList("  \"C:\\A B\\x.btr\"  plain \"C:\\D\\\" "),
              (std::vector<std::string>{"C:\\A B\\x.btr", "plain", "C:\\D\\"}));
    EXPECT_TRUE(SplitQuotedList(nullptr).empty());
    // An empty pair of quotes gives no item at all, not an empty string.
    EXPECT_TRUE(SplitQuotedList("\"\" ").empty());
}

TEST(ZipText, PathPatternsStayInTheirDirectoryUnlessCrossing) {
    struct Case {
        const char* pattern;
        const char* path;
        // Whether a wildcard may run over a separator: Dossiers\Durand\* takes ZAV.1\a.btr below
        // it only when this is set.
        bool cross;
        bool match;
    };
    // Case and the direction of slashes do not count. A star may match nothing, which is how the
    // directory's own entry matches, while the separator before it must be present, which keeps
    // Durand2 out. Without crossing, a question mark does not stand for a separator either.
    const Case cases[] = {
        {"Dossiers\\Durand\\*", "Dossiers\\Durand\\Infos.btr", false, true},
        {"Dossiers\\Durand\\*", "dossiers/DURAND/infos.btr", false, true},
        {"Dossiers\\Durand\\*", "Dossiers\\Durand\\", false, true},  // its directory entry
        {"Dossiers\\Durand\\*", "Dossiers\\Durand\\ZAV.1\\a.btr", false, false},
        {"Dossiers\\Durand\\*", "Dossiers\\Durand\\ZAV.1\\a.btr", true, true},
        {"Dossiers\\Durand\\*", "Dossiers\\Durand2\\a.btr", false, false},
        {"*", "Infos.btr", false, true},
        {"*", "Common\\x.txt", false, false},
        {"*", "Common\\x.txt", true, true},
        {"Soci\xE9t\xE9\\*", "SOCI\xC9T\xC9\\a", false, true},  // accented capitals fold
        {"a?c", "a\\c", false, false},
        {"a?c", "abc", false, true},
        {"*.btr", "x.BTR", false, true},
        {"*x*\\y", "1x2\\y", false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathPatternMatch(c.pattern, c.path, c.cross), c.match) << c.pattern << " ~ " << c.path;
}

TEST(ZipText, PatternSetAnswersWhatItsPatternsMatch) {
    // Directory patterns go through the set's index, the others through the matcher:
    // both must give PathPatternMatch's answer, one pattern or many, crossing or not.
    const std::vector<std::string> patterns = {"Dossiers\\Durand\\*",
                                               "dossiers/durand/Rep\xC9\\*",
                                               "*",
                                               "Common\\*.txt",
                                               "A\\\\*",
                                               "\\*",
                                               "*x*\\y",
                                               "Config/*"};
    // These sit at the edges of a directory lookup: a sibling sharing a prefix (Durand2), a
    // directory name without its separator, an empty path, a leading backslash, and a doubled
    // backslash beside a single one.
    const char* const paths[] = {"Dossiers\\Durand\\Infos.btr",
                                 "DOSSIERS/durand/",
                                 "Dossiers\\Durand\\ZAV.1\\a.btr",
                                 "Dossiers\\Durand\\Rep\xE9\\f.txt",
                                 "Dossiers\\Durand2\\a",
                                 "Infos.btr",
                                 "",
                                 "Common\\x.txt",
                                 "Common\\d\\x.txt",
                                 "A\\\\b",
                                 "A\\b",
                                 "\\top",
                                 "1x2\\y",
                                 "config\\x.ewg",
                                 "Config\\",
                                 "Dossiers"};
    for (const bool cross : {false, true}) {
        const PathPatternSet all(patterns, cross);
        for (const char* path : paths) {
            // The OR of the single answers, which the combined set must equal. Each pattern is
            // also tried in a set of its own, so a failure shows whether one pattern or their
            // combination is wrong.
            bool any = false;
            for (const std::string& pattern : patterns) {
                const bool match = PathPatternMatch(pattern.c_str(), path, cross);
                any |= match;
                EXPECT_EQ(PathPatternSet({pattern}, cross).Matches(path), match) << pattern << " ~ " << path;
            }
            EXPECT_EQ(all.Matches(path), any) << path << (cross ? " crossing" : "");
        }
    }
    EXPECT_TRUE(PathPatternSet({}, false).Empty());
    EXPECT_FALSE(PathPatternSet({}, false).Matches("x"));
}

TEST(ZipText, UnsafeNamesAreRecognised) {
    // A ".." part is refused wherever it stands, even in a/.. which climbs no higher than the
    // root; so is a colon, whether it follows a drive letter or names a stream.
    for (const char* name : {"../evil", "a/../../evil", "..\\evil", "/etc/passwd", "\\x", "C:/x", "C:x", "a/b:stream",
                             "", "a/..", "bad\x01name", "what?"})
        EXPECT_FALSE(IsSafeRelativeName(name)) << name;
    // Dots matter only when they make up a whole part: ..x and x.. are ordinary names, and a
    // single dot is accepted.
    for (const char* name : {"Dossiers/Durand/Infos.btr", "a/./b", "..x/y", "x../y", "Soci\xE9t\xE9.btr"})
        EXPECT_TRUE(IsSafeRelativeName(name)) << name;
}

TEST(ZipText, CleanRelativeNameDropsEmptyAndDotParts) {
    struct Case {
        const char* name;
        const char* cleaned;
    };
    // One final slash survives, since it marks a directory: Durand/vide// becomes Durand/vide/. A
    // leading slash and a ".." part are kept as well, so cleaning does not hide what
    // IsSafeRelativeName refuses.
    for (const Case c : {Case{"Durand/Infos.btr", "Durand/Infos.btr"}, Case{"Durand//abs.btr", "Durand/abs.btr"},
                         Case{"./Durand/./a.btr", "Durand/a.btr"}, Case{"Durand\\Sub\\a.btr", "Durand/Sub/a.btr"},
                         Case{"Durand/vide//", "Durand/vide/"}, Case{"Durand/.cache", "Durand/.cache"},
                         Case{"/absolu", "/absolu"}, Case{"Durand/..", "Durand/.."}})
        EXPECT_EQ(ziptext::CleanRelativeName(c.name).Str(), c.cleaned) << c.name;
}
