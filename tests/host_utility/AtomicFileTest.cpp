#include "platform/AtomicFile.h"

#include "TempTree.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Names(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// Processes changing one list at once lose none of their lines, and the temporary
// files of a killed writer (left between its mkostemp and its rename) are removed by
// the next change, while a file of another name that merely looks alike stays.
TEST(AtomicFile, LockedUpdatesLoseNoChangeAndClearWhatAKilledWriterLeft) {
    TempTree tree;
    const std::string list = tree.Posix("liste.txt");
    std::ofstream(tree.Posix(".liste.txt.tmp-Ab12Cd")) << "partial";
    std::ofstream(tree.Posix(".autre.txt.tmp-Ab12Cd")) << "other";

    std::vector<pid_t> children;
    for (int child = 0; child < 8; ++child) {
        const pid_t pid = fork();
        if (pid == 0) {
            for (int line = 0; line < 20; ++line)
                UpdateFileLocked(list, [&](const std::string& text) {
                    return text + std::to_string(child) + "-" + std::to_string(line) + "\n";
                });
            _exit(0);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_EQ(status, 0);
    }
    const std::string text = ReadText(list);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 160);
    EXPECT_NE(text.find("7-19\n"), std::string::npos);
    EXPECT_EQ(Names(tree.Posix()), (std::vector<std::string>{".autre.txt.tmp-Ab12Cd", "liste.txt", "liste.txt.lck"}));

    // An empty result removes the list.
    ASSERT_TRUE(UpdateFileLocked(list, [](const std::string&) { return std::string(); }));
    EXPECT_FALSE(std::filesystem::exists(list));
}
