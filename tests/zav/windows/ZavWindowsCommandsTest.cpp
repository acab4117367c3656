// zav.exe as a process: a demonstration installation backed up, verified and restored
// into a new directory, whose files must equal the folder's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class ZavExe : public ::testing::Test {
protected:
    void SetUp() override {
        box_ = fs::temp_directory_path() / ("zav-exe-" + std::to_string(getpid()));
        fs::remove_all(box_);
        fs::create_directories(box_);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(box_, ignored);
    }

    // zav.exe with its arguments (each quoted), the root given, streams kept in files.
    Outcome Run(const std::string& arguments) {
        const fs::path out = box_ / "out.txt", err = box_ / "err.txt";
        const std::string line = "\"\"" + fs::path(ZAV_EXE).make_preferred().string() + "\" --root \"" +
                                 (box_ / "root").string() + "\" " + arguments + " > \"" + out.string() + "\" 2> \"" +
                                 err.string() + "\" < NUL\"";
        Outcome outcome;
        outcome.status = std::system(line.c_str());
        outcome.out = slurp(out);
        outcome.err = slurp(err);
        return outcome;
    }

    // The directory of the folder whose company is named, as `zav folders` lists it
    // (company, application, directory, key, last backup; tab-separated).
    fs::path FolderDirectory(const std::string& company) {
        std::istringstream lines(Run("folders").out);
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> columns;
            std::istringstream fields(line);
            for (std::string field; std::getline(fields, field, '\t');) columns.push_back(field);
            if (columns.size() > 2 && columns[0] == company) return columns[2];
        }
        return {};
    }

    fs::path box_;
};

// The folder's files by relative name, but its event log (the restore writes its entry)
// and its identity file (a copy gets a key of its own).
std::map<std::string, std::string> dataBelow(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).generic_string();
        if (entry.is_regular_file() && name != "EventLog.btr" && entry.path().extension() != ".cpt")
            files[name] = slurp(entry.path());
    }
    return files;
}

TEST_F(ZavExe, VersionSaysTheProgramAndSucceeds) {
    const Outcome version = Run("--version");
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out.rfind("zav ", 0), 0u) << version.out;
}

TEST_F(ZavExe, DemoFolderIsBackedUpVerifiedAndRestoredEqual) {
    const Outcome init = Run("init --demo");
    ASSERT_EQ(init.status, 0) << init.err;
    const fs::path folder = FolderDirectory("DURAND SA");
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    const std::map<std::string, std::string> original = dataBelow(folder);
    ASSERT_GT(original.size(), 5u);

    const fs::path archive = box_ / "durand.zip";
    const Outcome backup = Run("backup --folder \"DURAND SA\" --out \"" + archive.string() + "\" --yes");
    ASSERT_EQ(backup.status, 0) << backup.err;
    ASSERT_TRUE(fs::is_regular_file(archive));

    const Outcome verify = Run("verify \"" + archive.string() + "\"");
    EXPECT_EQ(verify.status, 0) << verify.err;

    const fs::path copy = box_ / "copie";
    const Outcome restore =
        Run("restore \"" + archive.string() + "\" --folder \"DURAND SA\" --dest \"" + copy.string() + "\" --yes");
    ASSERT_EQ(restore.status, 0) << restore.err;
    const std::map<std::string, std::string> restored = dataBelow(copy);
    EXPECT_TRUE(restored == original) << restored.size() << " files restored of " << original.size();
}

// What needs the Linux desktop or system answers in French, with status 1.
TEST_F(ZavExe, LinuxOnlyCommandsSayTheyAreNotAvailable) {
    ASSERT_EQ(Run("init").status, 0);
    for (const char* command : {"schedule list", "gui"}) {
        const Outcome outcome = Run(command);
        EXPECT_EQ(outcome.status, 1) << command;
        EXPECT_NE(outcome.err.find("n'est pas disponible sous Windows"), std::string::npos) << outcome.err;
    }
}

}  // namespace
