// zav's help: each command's own usage, in three spellings, and the short options.
#include "ZavTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace zavcli;

namespace {

// The commands zav --help lists, each as the words that name it ("folder create").
std::vector<std::vector<std::string>> listedCommands(const std::string& usage) {
    std::vector<std::vector<std::string>> commands;
    std::istringstream lines(usage);
    for (std::string line; std::getline(lines, line);) {
        // rfind with position 0 matches only at the start of the line, so headings and option
        // lines are skipped.
        if (line.rfind("  zav ", 0) != 0) continue;
        std::istringstream words(line.substr(6));
        std::vector<std::string> command;
        // Stops at the first argument: "  zav folder create DIR" gives {"folder", "create"}.
        // Reading word[0] is sound because a successful >> never yields an empty word.
        for (std::string word; words >> word && word[0] != '[' && word[0] != '(' && word != "ZIP" && word != "DIR";)
            command.push_back(word);
        commands.push_back(command);
    }
    return commands;
}

std::string joined(const std::vector<std::string>& words) {
    std::string out;
    // The space goes before each word but the first, so the result has none at its ends.
    for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

}  // namespace

TEST(ZavHelp, EveryCommandPrintsItsOwnUsageInThreeSpellings) {
    Sandbox box;
    const Result general = box.Run({"--help"});
    ASSERT_EQ(general.status, 0) << general.err;
    const auto commands = listedCommands(general.out);
    // Without this floor, a change in the layout of the help could leave the list empty and the
    // loop below would pass having checked nothing.
    ASSERT_GE(commands.size(), 12u) << general.out;
    for (const auto& command : commands) {
        const std::string name = joined(command);
        // For "folder create" the three spellings are "folder create --help", "folder create -h"
        // and "help folder create".
        std::vector<std::string> dashed = command, shortly = command, asked = {"help"};
        dashed.push_back("--help");
        shortly.push_back("-h");
        asked.insert(asked.end(), command.begin(), command.end());
        std::string first;
        for (const auto& spelling : {dashed, shortly, asked}) {
            const Result r = box.Run(spelling);
            EXPECT_EQ(r.status, 0) << joined(spelling) << r.err;
            EXPECT_EQ(r.err, "") << joined(spelling);
            // The usage must open the output, with the command's full name right after the
            // optional root.
            EXPECT_EQ(r.out.rfind("Usage : zav [--root DIR] " + name, 0), 0u) << joined(spelling) << "\n" << r.out;
            EXPECT_NE(r.out.find("Exemple"), std::string::npos) << name;
            EXPECT_NE(r.out.find("  $ zav "), std::string::npos) << name;
            // The first spelling's output becomes the reference that the other two must equal
            // exactly.
            if (first.empty()) first = r.out;
            EXPECT_EQ(r.out, first) << joined(spelling);
        }
        // A command's usage is its own, not the general one.
        EXPECT_NE(first, general.out) << name;
    }
    // Asking for help never creates the installation.
    EXPECT_FALSE(Exists(box.Root() + "/zav.ini"));
}

TEST(ZavHelp, ShortOptionsAndUnknownCommands) {
    Sandbox box;
    const Result version = box.Run({"--version"});
    ASSERT_EQ(version.status, 0);
    // Only the prefix is compared, so a new version number does not break the test.
    EXPECT_EQ(version.out.rfind("zav ", 0), 0u);
    EXPECT_EQ(box.Run({"-V"}).out, version.out);
    EXPECT_EQ(box.Run({"-h"}).out, box.Run({"--help"}).out);
    EXPECT_EQ(box.Run({"help"}).out, box.Run({"--help"}).out);
    // An option's value is never read as the short option.
    const Result comment = box.Run({"backup", "--folder", "Martin", "--out", "m.zip", "--comment", "-h"});
    // Success and the message of a created backup show that "-h" was taken as the comment's text;
    // help would also exit with 0, hence the second check.
    EXPECT_EQ(comment.status, 0) << comment.err;
    EXPECT_NE(comment.out.find("Sauvegarde créée"), std::string::npos);
    // An unknown word after help, an unknown command, and a known first word with an unknown
    // second one.
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"help", "frobnicate"}, {"frobnicate", "--help"}, {"folder", "delete", "--help"}}) {
        const Result unknown = box.Run(words);
        // Asking for help does not hide the mistake: the status is 2 and nothing goes to standard
        // output.
        EXPECT_EQ(unknown.status, 2) << words[0] << " " << words[1];
        EXPECT_EQ(unknown.out, "") << words[1];
    }
    // The first word alone is enough here: "folder" gives the same help as "folder create".
    EXPECT_EQ(box.Run({"folder", "--help"}).out, box.Run({"folder", "create", "--help"}).out);
}
