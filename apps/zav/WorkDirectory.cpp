/*
 * Makes a temporary directory, keeps its path in Windows and POSIX form, and deletes it when the
 * object dies.
 */
#include "WorkDirectory.h"

#include "HostPaths.h"

#include "host/tools/TempDirectory.h"
#include "host/tools/Tools.h"

WorkDirectory::WorkDirectory(const char* prefix) : windows_(CreateTempAppSubdirectory(prefix)) {
    if (!windows_.IsEmpty()) posix_ = HostPaths::ToPosix(windows_);
}

WorkDirectory::~WorkDirectory() {
    if (!windows_.IsEmpty()) RecurseDeleteDirectory(windows_, true);
}
