// HostPaths: paths between the person (POSIX, relative to the working directory)
// and the component (Windows form, through the installation's drive map).
#pragma once

#include "runtime/Chaine.h"

#include <string>

namespace HostPaths {

// The Windows form of a POSIX path made absolute; false when it cannot be written
// in Windows-1252 or holds a character Windows forbids in names.
bool ToWindows(const std::string& posixPath, Chaine& windowsPath);
// Why ToWindows refuses the path, in French, naming the first name at fault
// ("le nom « 日本 » ..."); empty when no name is at fault.
std::string WhyNoWindowsForm(const std::string& posixPath);
// "<what> : <path>", then the reason when there is one.
std::string Refusal(const std::string& what, const std::string& posixPath);
// The POSIX form of a Windows path (shown to the person); the Windows text itself
// when it does not map.
std::string ToPosix(const Chaine& windowsPath);

}  // namespace HostPaths
