/*
 * Converts paths between the person's POSIX form and the component's Windows form, through the
 * drive map. ToWindows reports a refusal only by returning false; a caller then uses Refusal,
 * which asks WhyNoWindowsForm for the reason. Both make the path absolute and normalized in the
 * same way, so the names examined are those ToWindows tried to convert.
 */
#include "HostPaths.h"

#include "host/installation/Installation.h"
#include "platform/PathMap.h"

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
        // The root and the empty part left by a trailing slash are not names to check.
        if (name.empty() || name == "/") continue;
        switch (PathMap::FaultOfPosixName(name)) {
        case PathMap::eNameOk: continue;
        case PathMap::eNameForbiddenCharacter:
            return "le nom « " + name +
                   " » contient un caractère interdit dans les noms, l'un de < > : \" \\ | ? * "
                   "ou un caractère de contrôle";
        case PathMap::eNameNotWindows1252:
            return "le nom « " + name + " » contient des caractères que le jeu Windows-1252 ne peut pas écrire";
        }
    }
    // No name is at fault, and Refusal then omits the parentheses.
    return {};
}

std::string Refusal(const std::string& what, const std::string& posixPath) {
    const std::string reason = WhyNoWindowsForm(posixPath);
    return what + " : " + posixPath + (reason.empty() ? "" : " (" + reason + ")");
}

std::string ToPosix(const Chaine& windowsPath) { return PathMap::ShownPath(windowsPath); }

}  // namespace HostPaths
