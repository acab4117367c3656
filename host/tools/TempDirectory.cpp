/*
 * Gives the current user's Temp directory and makes per-process subdirectories in it. Each
 * creation first sweeps the prefix's leftovers, recognised by the process number in their names,
 * then makes its own directory. Paths are POSIX inside and Windows at the interface; a failed step
 * returns an empty one.
 */
#include "host/tools/TempDirectory.h"

#include "host/installation/Installation.h"
#include "host/tools/Tools.h"

#include "platform/HostFiles.h"

#include <cstdlib>
#include <string>
#include <vector>

Chaine GetTempAppDirectory() {
    const Installation* inst = Installation::Current();
    if (!inst) return {};
    const std::string dir = inst->UserDirectory() + "/Temp";
    if (!MakeOwnDirectory(dir)) return {};
    return Installation::ToWindows(dir);
}

namespace {

// The directories "<prefix>-<pid>-..." of dir whose process is gone, and the shared
// "<prefix>" directory of older versions.
void RemoveAbandoned(const std::string& dir, const std::string& prefix) {
    std::vector<std::string> abandoned;
    for (const std::string& name : DirectoryNames(dir)) {
        if (name == prefix) {
            abandoned.push_back(name);
            continue;
        }
        if (name.compare(0, prefix.size() + 1, prefix + "-") != 0) continue;
        char* end = nullptr;
        const long pid = std::strtol(name.c_str() + prefix.size() + 1, &end, 10);
        // With prefix "Sauve", "Sauve-123-ab" parses to 123 and stops on '-', while "Sauve-12x"
        // and "Sauve-old" are left alone.
        if (pid <= 0 || end == nullptr || *end != '-') continue;
        if (ProcessHasEnded(pid)) abandoned.push_back(name);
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
    std::string pattern = dir + "/" + prefix + "-" + std::to_string(CurrentProcessNumber()) + "-XXXXXX";
    // MakeUniqueDirectory replaces the X's in pattern itself, so the finished name is read from it
    // afterwards.
    if (!MakeUniqueDirectory(pattern)) return {};
    return Installation::ToWindows(pattern);
}
