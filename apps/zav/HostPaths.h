// HostPaths: paths between the person (POSIX, relative to the working directory)
// and the component (Windows form, through the installation's drive map).
#pragma once

#include "runtime/Chaine.h"

#include <string>

namespace HostPaths {

// The Windows form of a POSIX path made absolute; false when it cannot be written
// in Windows-1252 or holds a character Windows forbids in names.
bool ToWindows(const std::string& posixPath, Chaine& windowsPath);
// The POSIX form of a Windows path (shown to the person); the Windows text itself
// when it does not map.
std::string ToPosix(const Chaine& windowsPath);

}  // namespace HostPaths
