#include "HostPaths.h"

#include "host/installation/Installation.h"

#include <filesystem>

namespace HostPaths {

bool ToWindows(const std::string& posixPath, Chaine& windowsPath) {
    if (posixPath.empty()) return false;
    std::error_code ignored;
    const std::string absolute = std::filesystem::absolute(posixPath, ignored).lexically_normal().string();
    windowsPath = Installation::ToWindows(absolute);
    return !windowsPath.IsEmpty();
}

std::string ToPosix(const Chaine& windowsPath) {
    const std::string posix = Installation::ToPosix(windowsPath);
    return posix.empty() ? windowsPath.ToUtf8() : posix;
}

}  // namespace HostPaths
