// Helpers of the zav end-to-end tests: a sandbox directory with its own
// installation root, running the built zav binary there (standard input closed,
// so no terminal), and small file and archive helpers.
#pragma once

#include "fixtures/FileText.h"
#include "fixtures/Shell.h"

#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zavcli {

struct Result {
    int status = -1;  // exit status; 128 + signal when killed
    std::string out;
    std::string err;
};

// In the environment of Run or Spawn: not a variable but the child's open-file
// limit (soft and hard), so that the program cannot raise it.
constexpr char kOpenFileLimit[] = "RLIMIT_NOFILE";

class Sandbox {
public:
    Sandbox();  // a fresh directory below the system temporary directory
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    const std::string& Dir() const { return dir_; }
    const std::string& Root() const { return root_; }
    std::string Path(const std::string& relative) const { return dir_ + "/" + relative; }
    // POSIX path of a directory of the installation's drive C: ("ZAV/Dossiers/Durand").
    std::string DriveC(const std::string& relative) const { return root_ + "/C/" + relative; }

    // Runs zav --root ROOT args... in the sandbox, with extra environment.
    Result Run(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {}) const;
    // Without --root (the default root rules apply).
    Result RunBare(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {}) const;
    // The same as Run, zav started by another program: wrapper..., then zav and its arguments.
    Result RunUnder(const std::vector<std::string>& wrapper, const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& env = {}) const;
    // Starts zav in the background; standard output and error go to files.
    pid_t Spawn(const std::vector<std::string>& args, const std::string& outPath, const std::string& errPath,
                const std::map<std::string, std::string>& env = {}) const;

private:
    std::string dir_;
    std::string root_;
};

// Exit status of a spawned process (128 + signal when killed).
int WaitFor(pid_t pid);
// Waits until the file (a spawned run's output) holds the text; false when the time is up.
bool WaitForText(const std::string& path, const std::string& text, int seconds = 60);
// The restore journals of a directory (ZavRestore.*.jnl), by name.
std::vector<std::string> RestoreJournalsIn(const std::string& directory);

using zavtest::Exists;
using zavtest::ReadFile;
using zavtest::WriteFile;
// Entry names of an archive (unzip -Z1), and the output of a shell command.
using zavtest::Contains;
using zavtest::Shell;
using zavtest::ZipEntries;
// Zips the sandbox's src/<folder> into its <archive> with the zip tool, the entries named
// below <folder>/ (added to an archive already there); the tool's exit status.
int ZipFromSource(const Sandbox& box, const std::string& folder, const std::string& archive);
// Regular files below a directory, as relative paths, sorted.
std::vector<std::string> Files(const std::string& directory);
// The last line of a text (without its line break).
std::string LastLine(const std::string& text);
// Today as archive names write it (YYYYMMDD), in local time.
std::string Today();

}  // namespace zavcli
