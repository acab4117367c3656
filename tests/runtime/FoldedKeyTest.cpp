#include "runtime/FoldedKey.h"

#include <gtest/gtest.h>

namespace {

// Names Windows takes for one name share key and hash; names it keeps apart do not.
TEST(FoldedKey, SameNameSameKeyAndHash) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"Dossiers\\Durand\\Infos.btr", "DOSSIERS\\durand\\INFOS.BTR", true},
        {"Soci\xE9t\xE9", "SOCI\xC9T\xC9", true},  // accented capitals
        {"\xFF", "\xDF", false},                   // no capital pair
        {"\xF7", "\xD7", false},
        {"\xF0", "\xD0", false},
        {"a.btr", "a.btr ", false},
        {"", "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FoldedKey(c.a) == FoldedKey(c.b), c.same) << c.a << " / " << c.b;
        EXPECT_EQ(FoldedHash(c.a) == FoldedHash(c.b), c.same) << c.a << " / " << c.b;
        EXPECT_EQ(FoldedHash(c.a), FoldedHash(FoldedKey(c.a)));
    }
    // A zero byte is part of the text, not its end.
    EXPECT_NE(FoldedHash(std::string_view("a\0b", 3)), FoldedHash("a"));
}

TEST(FoldedKey, PathKeyJoinsTheSeparators) {
    EXPECT_EQ(FoldedPathKey("c:/Dossiers\\durand/"), "C:\\DOSSIERS\\DURAND\\");
    EXPECT_NE(FoldedKey("a/b"), FoldedKey("a\\b"));
    // The FNV-1a values stay those the restore's plan and the unzip have used.
    EXPECT_EQ(FoldedHash(""), 14695981039346656037ull);
    EXPECT_EQ(FoldedHash("a"), FoldedHash("A"));
    EXPECT_EQ(FoldedHash("A"), 0xaf63fc4c860222ecull);
}

}  // namespace
