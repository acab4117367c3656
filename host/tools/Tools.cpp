/*
 * Converts the Windows path to a system one for DeleteTree, refusing null, empty or unconvertible
 * paths.
 */
#include "host/tools/Tools.h"

#include "platform/HostFiles.h"

#include <string>

bool RecurseDeleteDirectory(char const* path, bool removeDirectory) {
    std::string system;
    if (path == nullptr || *path == '\0' || !SystemPath(path, system)) return false;
    return DeleteTree(system, removeDirectory);
}
