/*
 * Gives the application a private Temp directory under the user's directory and makes per-process
 * working directories inside it. Paths are built and checked in POSIX form but handed out in
 * Windows form, so CreateTempAppSubdirectory converts the parent back before using it. Each
 * creation first sweeps leftovers of the same prefix.
 */
#include "host/tools/TempDirectory.h"

#include "host/installation/Installation.h"
#include "host/tools/Tools.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

Chaine GetTempAppDirectory() {
    const Installation* inst = Installation::Current();
    if (!inst) return {};
    const std::string dir = inst->UserDirectory() + "/Temp";
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
    struct stat st {};
    // lstat does not follow links, so a link named Temp is refused, as is another user's
    // directory; accepting EEXIST alone would let both through.
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return {};
    chmod(dir.c_str(), 0700);  // a directory left open by an older run is closed again
    return Installation::ToWindows(dir);
}

namespace {

// The directories "<prefix>-<pid>-..." of dir whose process is gone, and the shared
// "<prefix>" directory of older versions.
void RemoveAbandoned(const std::string& dir, const std::string& prefix) {
    std::vector<std::string> abandoned;
    if (DIR* listing = opendir(dir.c_str())) {
        while (const dirent* item = readdir(listing)) {
            const std::string name = item->d_name;
            if (name == prefix) {
                abandoned.push_back(name);
                continue;
            }
            if (name.compare(0, prefix.size() + 1, prefix + "-") != 0) continue;
            char* end = nullptr;
            // With prefix "zip", "zip-123-Ab12Cd" gives pid 123 and leaves end on the second dash;
            // "zip-old" has no digits, gives 0 and is skipped.
            const long pid = std::strtol(name.c_str() + prefix.size() + 1, &end, 10);
            if (pid <= 0 || end == nullptr || *end != '-') continue;
            // Signal 0 only probes the process. ESRCH alone means it is gone; EPERM means it runs
            // under another user, so the directory stays.
            if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) abandoned.push_back(name);
        }
        closedir(listing);
    }
    for (const std::string& name : abandoned) RecurseDeleteDirectory(Installation::ToWindows(dir + "/" + name), true);
}

}  // namespace

Chaine CreateTempAppSubdirectory(const char* prefix) {
    const Chaine temp = GetTempAppDirectory();
    if (temp.IsEmpty()) return {};
    const std::string dir = Installation::ToPosix(temp);
    if (dir.empty()) return {};
    RemoveAbandoned(dir, prefix);
    std::string pattern = dir + "/" + prefix + "-" + std::to_string(getpid()) + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return {};
    return Installation::ToWindows(pattern);
}
