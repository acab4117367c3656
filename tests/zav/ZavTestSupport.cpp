/*
 * Starts the built zav binary in child processes confined to a temporary directory and turns each
 * finished run into an exit status and its captured streams. Run, RunUnder and RunBare share one
 * blocking path: fork, child setup, wait, then read back two capture files. Spawn uses the same
 * child setup but returns the pid at once, so its caller must reap it with WaitFor and can follow
 * its output with WaitForText. The remaining functions build archives, list files and pick text
 * apart for the assertions.
 */
#include "ZavTestSupport.h"

#include "fixtures/TempDir.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace zavcli {

namespace {

const char* const kBinary = ZAV_BUILD_DIR "/apps/zav/zav";

// Runs the binary in the child: sandbox as working directory, no terminal, a
// private home so that the person's own data directory is never touched.
[[noreturn]] void execZav(const std::string& dir, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env, const std::string& outPath,
                          const std::string& errPath, const std::vector<std::string>& wrapper = {}) {
    // Setup failures end in 126 and a failed exec in 127. _exit keeps the forked child from
    // running the test program's exit handlers or flushing its copied buffers.
    if (chdir(dir.c_str()) != 0) _exit(126);
    // Inherited values go before env is applied, so a test can still set either variable itself.
    unsetenv("ZAV_ROOT");
    unsetenv("ZAV_PASSWORD");
    setenv("HOME", (dir + "/home").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir + "/home/.local/share").c_str(), 1);
    setenv("XDG_STATE_HOME", (dir + "/home/.local/state").c_str(), 1);
    for (const auto& [name, value] : env) {
        // The limit takes effect before the three opens below: with only descriptors 0 to 2 in use
        // they get 3, 4 and 5, so a value under 6 ends in 126.
        if (name == kOpenFileLimit) {
            const rlim_t files = std::strtoul(value.c_str(), nullptr, 10);
            const struct rlimit limit { files, files };
            if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
            continue;
        }
        setenv(name.c_str(), value.c_str(), 1);
    }
    // Reads from /dev/null meet end of file at once, so a prompt cannot block the test.
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    // The pointers borrow from wrapper and args, which must outlive the exec call. Wrapper
    // {"nice"} with args {"log"} yields nice, kBinary, log, null, and execvp looks nice up in
    // PATH.
    std::vector<char*> argv;
    for (const std::string& w : wrapper) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(const_cast<char*>(kBinary));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (!wrapper.empty())
        execvp(argv[0], argv.data());
    else
        execv(kBinary, argv.data());
    _exit(127);
}

Result run(const std::string& dir, const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
           const std::vector<std::string>& wrapper = {}) {
    // Every run in a sandbox truncates and reuses these two files, so runs through here must not
    // overlap; Spawn takes its own paths.
    const std::string outPath = dir + "/.stdout", errPath = dir + "/.stderr";
    const pid_t pid = fork();
    if (pid == 0) execZav(dir, args, env, outPath, errPath, wrapper);
    Result result;
    result.status = WaitFor(pid);
    result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    return result;
}

}  // namespace

Sandbox::Sandbox() : dir_(zavtest::MakeTempDir("zavcli")) {
    // The root is only named here, not created, so tests can start from an absent installation.
    root_ = dir_ + "/root";
    fs::create_directories(dir_ + "/home");
}

Sandbox::~Sandbox() { zavtest::RemoveTree(dir_); }

Result Sandbox::Run(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) const {
    std::vector<std::string> all{"--root", root_};
    all.insert(all.end(), args.begin(), args.end());
    return run(dir_, all, env);
}

Result Sandbox::RunUnder(const std::vector<std::string>& wrapper, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env) const {
    std::vector<std::string> all{"--root", root_};
    all.insert(all.end(), args.begin(), args.end());
    return run(dir_, all, env, wrapper);
}

Result Sandbox::RunBare(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) const {
    return run(dir_, args, env);
}

pid_t Sandbox::Spawn(const std::vector<std::string>& args, const std::string& outPath, const std::string& errPath,
                     const std::map<std::string, std::string>& env) const {
    std::vector<std::string> all{"--root", root_};
    all.insert(all.end(), args.begin(), args.end());
    const pid_t pid = fork();
    if (pid == 0) execZav(dir_, all, env, outPath, errPath);
    return pid;
}

int WaitFor(pid_t pid) {
    int status = 0;
    // waitpid reads zero or a negative pid as a group or any child, so a failed fork must not
    // reach it.
    if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child ended by SIGINT (2) gives 130.
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

int ZipFromSource(const Sandbox& box, const std::string& folder, const std::string& archive) {
    int status = -1;
    // Changing to src makes entry names start at the folder; "../" then puts the archive back in
    // the sandbox directory, so its name must be relative.
    Shell("cd " + zavtest::Quote(box.Path("src")) + " && zip -qr " + zavtest::Quote("../" + archive) + " " +
              zavtest::Quote(folder),
          &status);
    return status;
}

bool WaitForText(const std::string& path, const std::string& text, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // The text is looked for before the clock, so text already present succeeds even with zero
    // seconds.
    while (ReadFile(path).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::vector<std::string> RestoreJournalsIn(const std::string& directory) {
    std::vector<std::string> journals;
    for (const auto& entry : fs::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        // Prefix (11) and suffix (4) make 15 characters, so a longer name has something between
        // them.
        if (name.rfind("ZavRestore.", 0) == 0 && name.size() > 15 && name.compare(name.size() - 4, 4, ".jnl") == 0)
            journals.push_back(name);
    }
    return journals;
}

std::vector<std::string> Files(const std::string& directory) {
    std::vector<std::string> files;
    // A directory that cannot be opened gives an empty list instead of an exception.
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(directory, ignored); it != fs::recursive_directory_iterator(); ++it)
        if (it->is_regular_file()) files.push_back(fs::relative(it->path(), directory).string());
    std::sort(files.begin(), files.end());
    return files;
}

std::string Today() {
    const std::time_t now = std::time(nullptr);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d", std::localtime(&now));
    return text;
}

std::string LastLine(const std::string& text) {
    // "a\nb\n\n" gives "b"; text made only of line breaks gives an empty string.
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
    const std::size_t newline = trimmed.rfind('\n');
    return newline == std::string::npos ? trimmed : trimmed.substr(newline + 1);
}

}  // namespace zavcli
