#include "FileHolders.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace FileHolders {

namespace {

namespace fs = std::filesystem;

// A lock line of /proc/PID/fdinfo/FD: "lock:\t1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF".
// Gives the process that took the lock, which may differ from one sharing the open file.
long lockTaker(const std::string& line) {
    std::istringstream in(line);
    std::string label, number, kind, mode, access;
    long pid = 0;
    if (!(in >> label >> number >> kind) || label != "lock:" || kind == "->") return 0;
    return in >> mode >> access >> pid ? pid : 0;
}

std::string programName(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

bool isProcessDirectory(const fs::directory_entry& entry) {
    const std::string name = entry.path().filename().string();
    return !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
}

// The locks held through one open file, as its fdinfo lists them.
void addLocks(const fs::path& fdinfo, const std::string& path, std::vector<std::string>& said,
              std::set<std::string>& seen) {
    std::ifstream info(fdinfo);
    for (std::string line; std::getline(info, line);) {
        const long pid = lockTaker(line);
        if (pid <= 0 || pid == static_cast<long>(getpid())) continue;
        const std::string name = programName(pid);
        const std::string sentence = "Le fichier " + path + " est ouvert par le programme « " +
                                     (name.empty() ? "?" : name) + " » (processus " + std::to_string(pid) + ").";
        if (seen.insert(sentence).second) said.push_back(sentence);
    }
}

}  // namespace

// Each process's open files are looked at one by one, and the locks of those the text names
// are read from their own fdinfo. /proc/locks would be shorter to read, but it comes in pieces
// that shift when other programs lock or unlock meanwhile, so a line can be missed; directories
// of /proc are listed by process and descriptor number and a single fdinfo is read at once.
std::vector<std::string> Said(const std::string& text) {
    std::vector<std::string> said;
    std::set<std::string> seen;
    const std::string self = std::to_string(getpid());
    std::error_code error;
    for (fs::directory_iterator process("/proc", error), end; !error && process != end; process.increment(error)) {
        if (!isProcessDirectory(*process) || process->path().filename() == self) continue;
        std::error_code fdError;
        for (fs::directory_iterator fd(process->path() / "fd", fdError); !fdError && fd != end; fd.increment(fdError)) {
            std::error_code linkError;
            const std::string path = fs::read_symlink(fd->path(), linkError).string();
            if (linkError || path.empty() || text.find(path) == std::string::npos) continue;
            struct stat st {};
            if (stat(fd->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            addLocks(process->path() / "fdinfo" / fd->path().filename(), path, said, seen);
        }
    }
    return said;
}

}  // namespace FileHolders
