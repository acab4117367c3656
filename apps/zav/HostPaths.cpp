#include "HostPaths.h"

#include "host/installation/Installation.h"
#include "platform/PathMap.h"

#include <algorithm>
#include <filesystem>

namespace HostPaths {

bool ToWindows(const std::string& posixPath, Chaine& windowsPath) {
    if (posixPath.empty()) return false;
    std::error_code ignored;
    const std::string absolute = std::filesystem::absolute(posixPath, ignored).lexically_normal().string();
    windowsPath = Installation::ToWindows(absolute);
    return !windowsPath.IsEmpty();
}

std::string WhyNoWindowsForm(const std::string& posixPath) {
    std::error_code ignored;
    for (const auto& part : std::filesystem::absolute(posixPath, ignored).lexically_normal()) {
        const std::string name = part.string();
        Chaine windowsName;
        if (name.empty() || name == "/" || PathMap::NameFromPosix(name, windowsName)) continue;
        const bool forbidden = name.find_first_of("<>:\"\\|?*") != std::string::npos ||
                               std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 32; });
        return "le nom « " + name + " » " +
               (forbidden ? "contient un caractère interdit dans les noms, l'un de < > : \" \\ | ? * ou un caractère de contrôle"
                          : "contient des caractères que le jeu Windows-1252 ne peut pas écrire");
    }
    return {};
}

std::string Refusal(const std::string& what, const std::string& posixPath) {
    const std::string reason = WhyNoWindowsForm(posixPath);
    return what + " : " + posixPath + (reason.empty() ? "" : " (" + reason + ")");
}

std::string ToPosix(const Chaine& windowsPath) {
    const std::string posix = Installation::ToPosix(windowsPath);
    return posix.empty() ? windowsPath.ToUtf8() : posix;
}

}  // namespace HostPaths
