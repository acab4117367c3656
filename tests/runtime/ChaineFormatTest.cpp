/*
 * Checks the printf-style formatting of Chaine against literal results. Format is called with
 * typed arguments such as Chaine, std::string, std::string_view and bool, while FormatV is reached
 * through a small variadic helper that builds its va_list. Ordinary conversions come first, then
 * arguments that do not fit the format, then long results.
 */
#include "runtime/Chaine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The result is kept in a local so that va_end runs before the return. A va_list carries no types,
// so the arguments here must match the format exactly.
Chaine ThroughVaList(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Chaine result = Chaine::FormatV(format, args);
    va_end(args);
    return result;
}

// "%hd" keeps the low 16 bits: 70000 - 65536 = 4464. In "%04d" the sign counts towards the width,
// hence "-007".
TEST(ChaineFormat, ConversionsOfTheSystemsFormats) {
    const Chaine software("ZAV");
    const struct {
        Chaine result;
        const char* expected;
    } cases[] = {
        {Chaine::Format("\\%s.%d\\", software, 2024), "\\ZAV.2024\\"},
        {Chaine::Format("%s.%d", software.c_str(), 3), "ZAV.3"},
        {Chaine::Format("%02d/%02d/%04d %02d:%02d", 3, 7, 2024, 9, 5), "03/07/2024 09:05"},
        {Chaine::Format("%04d", -7), "-007"},
        {Chaine::Format("%i|%u", -3, 4000000000u), "-3|4000000000"},
        {Chaine::Format("%ld", -5000000000L), "-5000000000"},
        {Chaine::Format("%hd", 70000), "4464"},
        {Chaine::Format("%c%c", 'O', '\xe9'), "O\xe9"},
        {Chaine::Format("%x %X %08x", 255, 255u, 0xBEEF), "ff FF 0000beef"},
        {Chaine::Format("100%% %d%%", 5), "100% 5%"},
        {Chaine::Format("[%-5s][%5s]", "ab", std::string("cd")), "[ab   ][   cd]"},
        {Chaine::Format("%s", std::string_view("abcdef").substr(1, 2)), "bc"},
        {Chaine::Format("no conversion"), "no conversion"},
        {Chaine::Format("%d", true), "1"},
        {Chaine::Format("%.2f", 2.5), "2.50"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.result, c.expected);
}

// A missing argument reads as 0 or as empty text, text under %d gives 0, and a number under %s is
// written in decimal.
TEST(ChaineFormat, MismatchedOrMissingArgumentsStaySafe) {
    EXPECT_EQ(Chaine::Format("%s-%d"), "-0");
    EXPECT_EQ(Chaine::Format("%d", "text"), "0");
    EXPECT_EQ(Chaine::Format("%s", 42), "42");
    EXPECT_EQ(Chaine::Format("%s", static_cast<const char*>(nullptr)), "");
    EXPECT_EQ(Chaine::Format("%s %s", "one"), "one ");
    EXPECT_EQ(Chaine::Format("end %"), "end %");
    EXPECT_EQ(Chaine::Format(nullptr, 1), "");
}

TEST(ChaineFormat, LongResultsAndResourceFormats) {
    const Chaine big('x', 5000);
    const Chaine result = Chaine::Format("<%s>", big);
    EXPECT_EQ(result.Length(), 5002u);
    EXPECT_EQ(result.Mid(1, 5000), big);
    EXPECT_EQ(ThroughVaList("%s=%03d", "n", 7), "n=007");
    EXPECT_EQ(ThroughVaList("%s", ""), "");
}

}  // namespace
