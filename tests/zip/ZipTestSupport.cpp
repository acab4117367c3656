/*
 * Supplies the ZIP command tests with scratch paths, directory listings, entry names and external
 * tools. Trouble is recorded as a non-fatal gtest failure inside the helper, so the calling test
 * runs on and still receives a value. RunPython goes through RunShell to capture what the
 * interpreter prints.
 */
#include "ZipTestSupport.h"

#include "ZipLibraryFixtures.h"

#include "platform/PathMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

namespace fs = std::filesystem;

namespace ziptest {

TempDir::TempDir() : zavtest::TempDir("zavzip") {
    if (!Ok()) ADD_FAILURE() << "mkdtemp failed";
}

Chaine TempDir::Win() const { return ToWin(Posix()); }
Chaine TempDir::Win(const std::string& relativeUtf8) const { return ToWin(Posix(relativeUtf8)); }

Chaine ToWin(const std::string& posix) {
    Chaine win;
    // A path without a Windows form is named in the failure, and win is returned as it stands.
    EXPECT_TRUE(PathMap::FromPosix(posix, win)) << posix;
    return win;
}

bool Exists(const std::string& posix) {
    std::error_code ignored;
    // symlink_status examines the link itself rather than its target; the error_code overload
    // reports lookup errors without throwing.
    return fs::exists(fs::symlink_status(posix, ignored));
}

std::vector<std::string> ListTree(const std::string& root) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::string name = fs::relative(entry.path(), root).string();
        // is_directory follows links, so a link to a directory gets the slash too, though the
        // iterator does not descend into it.
        if (entry.is_directory()) name += '/';
        names.push_back(name);
    }
    // Directory iteration has no specified order, so sorting makes the list comparable.
    std::sort(names.begin(), names.end());
    return names;
}

std::string SampleData(std::size_t size, unsigned seed) { return ziplib::WordData(size, seed); }

int RunShell(const std::string& command, std::string* output) {
    int status = -1;
    std::string text = zavtest::Shell(command + " 2>&1", &status);
    if (output != nullptr) *output = std::move(text);
    return status;
}

std::set<std::string> EntryNames(EUnzipCmd& unzip) {
    int count = 0;
    EXPECT_EQ(unzip.Count(count), 0);
    // Entries sharing a name collapse here, so the set can be smaller than count.
    std::set<std::string> names;
    for (int i = 0; i < count; ++i) {
        EUnzipEntryInfo info{};
        EXPECT_EQ(unzip.GetEntryInfo(i, info), 0);
        names.insert(info.name);
    }
    return names;
}

int RunPython(const std::string& code, const std::vector<std::string>& args) {
    std::string command = "python3 -c " + Quote(code);
    for (const std::string& arg : args) command += " " + Quote(arg);
    std::string output;
    const int status = RunShell(command, &output);
    if (status != 0) ADD_FAILURE() << output;
    return status;
}

}  // namespace ziptest
