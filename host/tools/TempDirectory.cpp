#include "host/tools/TempDirectory.h"

#include "host/installation/Installation.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

Chaine GetTempAppDirectory() {
    const Installation* inst = Installation::Current();
    if (!inst) return {};
    const std::string dir = inst->UserDirectory() + "/Temp";
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return {};
    chmod(dir.c_str(), 0700);  // a directory left open by an older run is closed again
    return Installation::ToWindows(dir);
}
