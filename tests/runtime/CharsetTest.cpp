/*
 * Checks the conversions between Windows-1252, UTF-8 and DOS code page 850, and the case folding
 * of single bytes. Most conversions are called through Chaine, the folding and the UTF-8 decoding
 * directly. Bytes or characters without a counterpart must become question marks, and the lossless
 * flag must tell the caller when that happened.
 */
#include "runtime/Chaine.h"
#include "runtime/Charset.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A pair lies 32 apart, as 233 and 201 do. The bytes 9A and 9C stay as they are, although
// Windows-1252 has capitals for them.
TEST(Charset, CapitalisationTable) {
    const unsigned char cases[][2] = {
        {'a', 'A'}, {'z', 'Z'},   {'A', 'A'},   {'`', '`'}, {'{', '{'},
        {'0', '0'}, {224, 192},   {233, 201},   {253, 221}, {231, 199},  // à é ý ç
        {247, 247}, {240, 240},   {254, 254},   {255, 255},              // ÷ ð þ ÿ stay
        {223, 223}, {0x9A, 0x9A}, {0x9C, 0x9C}, {192, 192}, {0, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(FoldCase1252(c[0]), c[1]) << int(c[0]);
    // Lowering a folded byte and folding it again must lead back to the same byte, for all 256
    // values; otherwise the two functions would disagree on a pair.
    for (int c = 0; c < 256; ++c) {
        const auto upper = FoldCase1252(static_cast<unsigned char>(c));
        EXPECT_EQ(FoldCase1252(LowerCase1252(upper)), upper) << c;
    }
}

TEST(Charset, Windows1252ToUtf8AndBack) {
    std::string all;
    // Covers the bytes 1 to 255, including those Windows-1252 leaves undefined: they travel as C1
    // controls, which is why the way back can be lossless.
    for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
    const std::string utf8 = Cp1252ToUtf8(all);
    EXPECT_TRUE(IsValidUtf8(utf8));
    // Starts with the wrong answer, so the check passes only if the call sets the flag.
    bool lossless = false;
    EXPECT_EQ(Utf8ToCp1252(utf8, &lossless), all);
    EXPECT_TRUE(lossless);

    const char* const pairs[][2] = {
        {"\x80", "\xE2\x82\xAC"},  // euro sign
        {"\x9c", "\xC5\x93"},      // oe ligature
        {"\x81", "\xC2\x81"},      // undefined byte -> C1 control
        {"\xe9t\xe9", "\xC3\xA9t\xC3\xA9"},
        {"\xa0", "\xC2\xA0"},
    };
    for (const auto& p : pairs) {
        EXPECT_EQ(Chaine(p[0]).ToUtf8(), p[1]);
        EXPECT_EQ(Chaine::FromUtf8(p[1]), p[0]);
    }
}

// A well-formed character that does not fit gives one mark however long it is: 4 bytes of emoji
// become one "?". Malformed input gives one for each bad byte, as the two of C0 80 show, and
// reading resumes right after it, so the "a" behind FF survives.
TEST(Charset, UnmappableAndMalformedUtf8BecomeQuestionMarks) {
    const char* const cases[][2] = {
        {"\xE6\x97\xA5\xE6\x9C\xAC", "??"},  // CJK
        {"a\xF0\x9F\x98\x80"
         "b",
         "a?b"},             // emoji
        {"\xC3", "?"},       // truncated
        {"\xC0\x80", "??"},  // overlong
        {"\xFF"
         "a",
         "?a"},
    };
    for (const auto& c : cases) {
        bool lossless = true;
        EXPECT_EQ(Chaine::FromUtf8(c[0], &lossless), c[1]) << c[0];
        EXPECT_FALSE(lossless);
    }
}

// F4 8F BF BF is U+10FFFF, the last code point, and F4 90 80 80 the first beyond it. The other bad
// rows are overlong forms, a surrogate, a cut sequence, a lone continuation byte, Windows-1252
// text and a five-byte form.
TEST(Charset, Utf8Validity) {
    for (const char* ok : {"", "plain", "\xC3\xA9\xE2\x82\xAC", "\xF0\x9D\x84\x9E", "\xF4\x8F\xBF\xBF"})
        EXPECT_TRUE(IsValidUtf8(ok)) << ok;
    for (const char* bad : {"\xC0\x80", "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\x80",
                            "\xe9t\xe9", "\xF8\x88\x80\x80\x80"})
        EXPECT_FALSE(IsValidUtf8(bad)) << bad;
}

// One sequence at a position: its length and code point; 0 where none starts,
// also when a valid one is cut short by the end of the text.
TEST(Charset, DecodesOneSequence) {
    struct Case {
        std::string_view text;
        std::size_t pos;
        std::size_t length;
        char32_t code;
    };
    // C3 A9 gives 3 << 6 | 0x29 = 0xE9.
    const Case cases[] = {
        {"a\xC3\xA9", 1, 2, 0xE9}, {"\xE2\x82\xAC!", 0, 3, 0x20AC}, {"\xF0\x9D\x84\x9E", 0, 4, 0x1D11E},
        {"\xC3\xA9", 1, 0, 0},      // a continuation byte
        {"x\xE2\x82", 1, 0, 0},     // cut short
        {"\xED\xB0\x80", 0, 0, 0},  // a surrogate
    };
    for (const Case& c : cases) {
        char32_t code = 0;
        const std::size_t length = DecodeUtf8(c.text, c.pos, code);
        EXPECT_EQ(length, c.length) << c.pos;
        // The code is compared only after a success, so its value after a failure is left open.
        if (length != 0) {
            EXPECT_EQ(code, c.code);
        }
    }
}

// Each byte is mapped by character, not by value: 82 becomes e9. A character Windows-1252 lacks,
// such as a box drawing, becomes one "?".
TEST(Charset, DosCodePage850) {
    const char* const cases[][2] = {
        {"Soci\x82t\x82", "Soci\xe9t\xe9"},  // é
        {"\x90"
         "cole",
         "\xc9"
         "cole"},  // É
        {"\x87\x85\x8a\x88", "\xe7\xe0\xe8\xea"},
        {"\x9e\xf6\x9c\x9f", "\xd7\xf7\xa3\x83"},  // × ÷ £ ƒ
        {"\xc4\xb3\xdb", "???"},                   // box drawing, block
        {"\xd5", "?"},                             // dotless i
        {"plain ASCII 0-9", "plain ASCII 0-9"},
    };
    for (const auto& c : cases) EXPECT_EQ(Chaine::FromCp850(c[0]), c[1]) << c[0];
}

}  // namespace
