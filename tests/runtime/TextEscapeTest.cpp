/*
 * Checks hex, percent and HTML escaping on text that holds NUL and bytes above 0x7F, where a
 * length taken from a C string or a signed char would show as a wrong result.
 */
#include "runtime/TextEscape.h"

#include <gtest/gtest.h>

namespace {

bool KeepSlash(unsigned char c) { return IsUrlUnreserved(c) || c == '/'; }

TEST(TextEscape, HexTextWritesEveryByte) {
    // The explicit length carries the NUL; a view made from the bare literal would end after \xE9.
    EXPECT_EQ(HexText(std::string_view("d\xE9\0\xFF", 4)), "64e900ff");
    EXPECT_EQ(HexText(""), "");
}

// Encoding keeps exactly what the rule keeps, and decoding gives back every byte.
TEST(TextEscape, PercentEncodingRoundTrips) {
    const std::string path("/home/zo\xC3\xA9/a b%#?&'~_.-\x7F", 24);
    const std::string encoded = PercentEncoded(path, KeepSlash);
    EXPECT_EQ(encoded, "/home/zo%C3%A9/a%20b%25%23%3F%26%27~_.-%7F");
    EXPECT_EQ(PercentDecoded(encoded), path);
    const std::string bytes(std::string_view("\0\x01z\x80", 4));
    // A rule that keeps nothing sends every byte, even the plain 'z', through an escape.
    EXPECT_EQ(PercentDecoded(PercentEncoded(bytes, [](unsigned char) { return false; })), bytes);
}

TEST(TextEscape, PercentDecodingLeavesWhatIsNoEscape) {
    struct Case {
        const char* in;
        const char* out;
    };
    // In "%%41" the first '%' has no two hex digits after it and stays; reading resumes at the
    // next character, so %41 still gives 'A'.
    const Case cases[] = {
        {"%41%4a%4A", "AJJ"}, {"100%", "100%"}, {"%4", "%4"},   {"%4g", "%4g"},  // one digit is no escape
        {"% 41", "% 41"},     {"%+1", "%+1"},   {"%%41", "%A"},
    };
    for (const Case& c : cases) EXPECT_EQ(PercentDecoded(c.in), c.out) << c.in;
}

TEST(TextEscape, HtmlEscapingTakesTheFiveMarkupCharacters) {
    EXPECT_EQ(EscapedHtml("<a href=\"x\">L'\xE9t\xE9 & co</a>"),
              "&lt;a href=&quot;x&quot;&gt;L&#39;\xE9t\xE9 &amp; co&lt;/a&gt;");
    EXPECT_EQ(HtmlEntity(U'\u00E9'), nullptr);
    EXPECT_STREQ(HtmlEntity(U'&'), "&amp;");
}

}  // namespace
