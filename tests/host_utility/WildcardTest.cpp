#include "host/utility/Wildcard.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* pattern;
    const char* name;
    bool match;
};

TEST(WildcardMatch, WindowsRules)
{
    const Case cases[] = {
        {"*", "Infos.btr", true},
        {"*", "", true},
        {"*.*", "Infos.btr", true},
        {"*.*", "README", true},          // "*.*" also matches a name without a dot
        {"a*.*", "abc", true},
        {"a.*", "abc", false},
        {"*.btr", "Infos.btr", true},
        {"*.btr", "INFOS.BTR", true},     // case ignored
        {"*.BTR", "infos.btr", true},
        {"*.btr", "Infos.btr.new", false},
        {"*.new", "Infos.btr.new", true},
        {"*.btr", "btr", false},
        {"?nfos.btr", "Infos.btr", true},
        {"?", "", false},
        {"??", "a", false},
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYY", false},
        {"*ab", "aab", true},             // backtracking past a partial match
        {"COMPTA.*", "compta.3", true},
        {"\xC9t\xE9*", "\xE9T\xC9.txt", true},   // accented letters fold (É/é)
        {"\xFF", "\xDF", false},          // ÿ is no small letter of ß
        {"\xF7", "\xD7", false},          // ÷ and × stay apart
        {"", "a", false},
        {"", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}

TEST(WildcardMatch, NullMatchesNothing)
{
    EXPECT_FALSE(WildcardMatch(nullptr, "a"));
    EXPECT_FALSE(WildcardMatch("*", nullptr));
}

}  // namespace
