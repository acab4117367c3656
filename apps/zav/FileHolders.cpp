#include "FileHolders.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace FileHolders {

namespace {

namespace fs = std::filesystem;

struct Lock {
    long pid = 0;
    unsigned major = 0, minor = 0;
    unsigned long inode = 0;
};

// One line of /proc/locks: "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a waiter's
// line ("1: -> FLOCK ...") holds nothing.
bool parseLock(const std::string& line, Lock& lock) {
    std::istringstream in(line);
    std::string number, kind, mode, access, device;
    if (!(in >> number >> kind) || kind == "->") return false;
    if (!(in >> mode >> access >> lock.pid >> device)) return false;
    return std::sscanf(device.c_str(), "%x:%x:%lu", &lock.major, &lock.minor, &lock.inode) == 3 && lock.pid > 0;
}

std::string programName(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// The path through which the process holds the locked file open, if it may be read.
std::string heldPath(const Lock& lock) {
    std::error_code error;
    for (fs::directory_iterator it("/proc/" + std::to_string(lock.pid) + "/fd", error), end; !error && it != end;
         it.increment(error)) {
        struct stat st {};
        if (stat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (st.st_ino == lock.inode && major(st.st_dev) == lock.major && minor(st.st_dev) == lock.minor)
            return fs::read_symlink(it->path(), error).string();
    }
    return {};
}

}  // namespace

namespace {

std::vector<std::string> saidOnce(const std::string& text) {
    std::vector<std::string> said;
    std::set<std::string> seen;
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        Lock lock;
        if (!parseLock(line, lock) || lock.pid == static_cast<long>(getpid())) continue;
        const std::string path = heldPath(lock);
        if (path.empty() || text.find(path) == std::string::npos) continue;
        const std::string name = programName(lock.pid);
        const std::string sentence = "Le fichier " + path + " est ouvert par le programme « " +
                                     (name.empty() ? "?" : name) + " » (processus " + std::to_string(lock.pid) + ").";
        if (seen.insert(sentence).second) said.push_back(sentence);
    }
    return said;
}

}  // namespace

// /proc/locks is read in pieces, and locks taken or released meanwhile by other
// programs shift the pieces: a line can be missed. It is read again when nothing was found.
std::vector<std::string> Said(const std::string& text) {
    std::vector<std::string> said;
    for (int pass = 0; pass < 4 && said.empty(); ++pass) said = saidOnce(text);
    return said;
}

}  // namespace FileHolders
