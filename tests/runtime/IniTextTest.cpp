#include "runtime/IniText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_view_literals;

// The lines as read, one "[name]" or "key=value|" a line, to compare at once.
std::string Read(std::string_view text, IniRules rules) {
    std::string out;
    ReadIniText(
        text, rules, [&](std::string_view name) { out += "[" + std::string(name) + "]\n"; },
        [&](std::string_view key, std::string_view value) {
            out += std::string(key) + "=" + std::string(value) + "|\n";
        });
    return out;
}

const std::string_view kText =
    "\xEF\xBB\xBF"
    "early=1\r\n"
    "[ Base ]\r\n"
    "; note=no\n"
    "#hash=1\n"
    "  Key  =  a value  \r\n"
    "bad\0line=x\n"
    "noequal\n"
    "=empty key\n"
    "[]\n"
    "last=v"sv;

TEST(IniText, SettingsRulesTrimAndTakeHashComments) {
    EXPECT_EQ(Read(kText, IniRules{}), "early=1|\n[Base]\nKey=a value|\n=empty key|\n[]\nlast=v|\n");
}

// The profile's rule: only ';' comments, and a value's or name's blanks are its own.
TEST(IniText, ProfileRulesKeepBlanksAndHashKeys) {
    EXPECT_EQ(Read(kText, IniRules{false, false}),
              "early=1|\n[ Base ]\n#hash=1|\nKey=  a value|\n=empty key|\n[]\nlast=v|\n");
}

TEST(IniText, EmptyAndBlankTextsReadNothing) {
    for (const std::string_view text : {"", "\xEF\xBB\xBF", "\n\n \t\r\n", "[", "]"})
        EXPECT_EQ(Read(text, IniRules{}), "") << text;
}

}  // namespace
