#include "runtime/Wildcard.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* pattern;
    const char* name;
    bool match;
};

TEST(WildcardMatch, WindowsRules) {
    const Case cases[] = {
        {"*", "Infos.btr", true},
        {"*", "", true},
        {"*.*", "Infos.btr", true},
        {"*.*", "README", true},  // "*.*" also matches a name without a dot
        {"a*.*", "abc", true},
        {"a.*", "abc", false},
        {"*.btr", "Infos.btr", true},
        {"*.btr", "INFOS.BTR", true},  // case ignored
        {"*.BTR", "infos.btr", true},
        {"*.btr", "Infos.btr.new", false},
        {"*.new", "Infos.btr.new", true},
        {"*.btr", "btr", false},
        {"?nfos.btr", "Infos.btr", true},
        {"?", "", false},
        {"??", "a", false},
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYY", false},
        {"*ab", "aab", true},  // backtracking past a partial match
        {"COMPTA.*", "compta.3", true},
        {"\xC9t\xE9*", "\xE9T\xC9.txt", true},  // accented letters fold (É/é)
        {"\xFF", "\xDF", false},                // ÿ is no small letter of ß
        {"\xF7", "\xD7", false},                // ÷ and × stay apart
        {"", "a", false},
        {"", "", true},
    };
    for (const Case& c : cases) EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}

TEST(WildcardMatch, NullMatchesNothing) {
    EXPECT_FALSE(WildcardMatch(nullptr, "a"));
    EXPECT_FALSE(WildcardMatch("*", nullptr));
}

// Each option changes exactly its own rule; the presets are what the lister, the
// file finder and the archive patterns use.
TEST(WildcardMatch, OptionsChangeOnlyTheirRule) {
    struct OptionCase {
        const char* pattern;
        const char* name;
        WildcardOptions options;
        bool match;
    };
    const WildcardOptions finder{};  // folds, no ".*" rule
    const WildcardOptions exact{false, false, true, false};
    const WildcardOptions inDirectory = WildcardOptions::ArchivePath(false);
    const WildcardOptions crossing = WildcardOptions::ArchivePath(true);
    const OptionCase cases[] = {
        {"*.*", "README", finder, false},  // only the lister's rule
        {"a*.*", "abc", finder, false},
        {"*.btr", "INFOS.BTR", finder, true},
        {"*.btr", "INFOS.BTR", exact, false},
        {"\xC9*", "\xE9t\xE9", exact, false},
        {"Infos.btr", "Infos.btr", exact, true},
        {"a/b", "a\\b", finder, false},  // separators are plain characters
        {"a/b", "a\\b", inDirectory, true},
        {"A\\*", "a/x/y.btr", inDirectory, false},  // '*' stops at a separator
        {"A\\*", "a/x/y.btr", crossing, true},
        {"A\\*\\y.btr", "a/x/y.btr", inDirectory, true},
        {"a?b", "a/b", inDirectory, false},  // so does '?'
        {"a?b", "a/b", crossing, true},
        {"*x", "d\\ax", inDirectory, false},  // backtracking does not cross either
        {"*.*", "README", inDirectory, false},
    };
    for (const OptionCase& c : cases)
        EXPECT_EQ(WildcardMatch(c.pattern, c.name, c.options), c.match) << c.pattern << " / " << c.name;
}

}  // namespace
