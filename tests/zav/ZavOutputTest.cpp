// What zav writes for scripts: JSON that stays valid whatever bytes a file name holds
// (each stray byte shown as U+FFFD, the exact bytes beside it in "<field>_hex"), and an
// option that needs a value never taking the next option as that value.
#include "JsonWriter.h"
#include "ZavTestSupport.h"

#include <gtest/gtest.h>

using namespace zavcli;

namespace {

// The JSON object of a text, read by Python's strict parser from its UTF-8 bytes, as
// "key=value" lines (sorted) of its top level; empty when it is not valid JSON in UTF-8.
std::string ParsedJson(const Sandbox& box, const std::string& text) {
    WriteFile(box.Path("out.json"), text);
    int status = -1;
    const std::string lines = Shell(
        "python3 -c 'import json,sys; o=json.loads(open(sys.argv[1],\"rb\").read().decode(\"utf-8\"));"
        " [print(k+\"=\"+str(o[k])) for k in sorted(o)]' " +
            zavtest::Quote(box.Path("out.json")) + " 2>/dev/null",
        &status);
    return status == 0 ? lines : std::string();
}

TEST(ZavJson, AStringThatIsNotUtf8GetsReplacementCharactersAndItsExactBytes) {
    const std::string kReplacement = "\xEF\xBF\xBD";
    struct Case {
        std::string bytes;
        std::string shown;  // "" : the bytes are valid and shown as they are
    };
    const Case cases[] = {
        {"d\xE9j\xE0.zip", "d" + kReplacement + "j" + kReplacement + ".zip"},             // Latin-1 name
        {"\xC0\x80", kReplacement + kReplacement},                                        // overlong NUL
        {"\xED\xA0\x80", kReplacement + kReplacement + kReplacement},                     // a surrogate
        {"\xF4\x90\x80\x80", kReplacement + kReplacement + kReplacement + kReplacement},  // above U+10FFFF
        {"\xE2\x82", kReplacement + kReplacement},                                        // cut sequence
        {"d\xC3\xA9j\xC3\xA0 \xE2\x82\xAC \xF0\x9F\x98\x80", ""},                         // déjà € 😀
    };
    for (const Case& c : cases) {
        const std::string& shown = c.shown;
        JsonWriter json;
        json.Key("archive").String(c.bytes).Key("n").Number(1).Key("list").BeginArray().String(c.bytes).EndArray();
        if (shown.empty()) {
            EXPECT_EQ(json.Text(), "{\"archive\":\"" + c.bytes + "\",\"n\":1,\"list\":[\"" + c.bytes + "\"]}");
            continue;
        }
        EXPECT_EQ(json.Text(), "{\"archive\":\"" + shown + "\",\"archive_hex\":\"" + JsonWriter::Hex(c.bytes) +
                                   "\",\"n\":1,\"list\":[\"" + shown + "\"]}")
            << JsonWriter::Hex(c.bytes);
    }
    EXPECT_EQ(JsonWriter::Hex("d\xE9"), "64e9");
}

// The programs's own answers for a name of another encoding: valid JSON, and the name's
// bytes recoverable from the _hex sibling.
TEST(ZavJson, ANameOfAnotherEncodingStillGivesValidJson) {
    Sandbox box;
    const std::string name = box.Path("caf\xE9.zip");  // "café" in Latin-1
    WriteFile(name, "PK");
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"send", name, "--json"}, {"log", name, "--json"}, {"verify", name, "--json"}}) {
        const Result r = box.Run(command);
        EXPECT_NE(r.status, 0) << command[0];
        const std::string parsed = ParsedJson(box, r.out);
        ASSERT_FALSE(parsed.empty()) << command[0] << ": " << r.out;
        EXPECT_NE(parsed.find("caf\xEF\xBF\xBD.zip"), std::string::npos) << parsed;
        const std::size_t hex = parsed.find("message_hex=");
        ASSERT_NE(hex, std::string::npos) << command[0] << ": " << parsed;
        EXPECT_NE(parsed.find(JsonWriter::Hex("/caf\xE9.zip"), hex), std::string::npos) << command[0] << ": " << parsed;
    }
}

// "--password-file --json" is a missing value (the JSON object says so), never a file
// named "--json"; a value that begins with "--" is still given with "=".
TEST(ZavCommandLine, AnOptionThatNeedsAValueNeverTakesTheNextOption) {
    Sandbox box;
    ASSERT_EQ(box.Run({"backup", "--folder", "Martin", "--out", "m.zip"}).status, 0);
    WriteFile(box.Path("--json"), "pas le mot de passe\n");
    const Result r = box.Run({"verify", box.Path("m.zip"), "--password-file", "--json"});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(ParsedJson(box, r.out).find("message=zav : l'option --password-file attend une valeur"),
              std::string::npos)
        << r.out;

    const Result comment = box.Run({"backup", "--folder", "Martin", "--out", "c.zip", "--comment", "--json"});
    EXPECT_EQ(comment.status, 2);
    EXPECT_FALSE(Exists(box.Path("c.zip")));
    const Result given = box.Run({"backup", "--folder", "Martin", "--out", "c.zip", "--comment=--json", "--json"});
    EXPECT_EQ(given.status, 0) << given.err;
    EXPECT_NE(ParsedJson(box, given.out), "") << given.out;
    EXPECT_NE(Shell("unzip -z " + zavtest::Quote(box.Path("c.zip"))).find("--json"), std::string::npos);
}

}  // namespace
