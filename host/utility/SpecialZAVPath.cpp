/*
 * Looks a directory number up in the current installation and lets the caller's action decide what
 * a directory absent from the disk gives.
 */
#include "host/utility/SpecialZAVPath.h"

#include "host/installation/Installation.h"

#include <filesystem>

namespace {

bool directoryExists(const std::string& posix) {
    std::error_code ec;
    return !posix.empty() && std::filesystem::is_directory(posix, ec);
}

Chaine configured(int id) {
    const Installation* inst = Installation::Current();
    return inst ? inst->SpecialDir(id) : Chaine();
}

}  // namespace

Chaine SpecialZAVPath::Get(int id, int notExistAction) {
    const Chaine path = configured(id);
    // An unconfigured number ends here whatever the action, so nothing is created for it.
    if (path.IsEmpty()) return path;
    const std::string posix = Installation::ToPosix(path);
    if (directoryExists(posix)) return path;
    switch (notExistAction) {
    case eNotExistCreate: {
        std::error_code ec;
        if (posix.empty()) return {};
        std::filesystem::create_directories(posix, ec);
        // The disk is asked again instead of ec, so a directory made meanwhile by another process
        // counts.
        return directoryExists(posix) ? path : Chaine();
    }
    case eNotExistEmpty: return {};
    default: return path;
    }
}

Chaine SpecialZAVPath::Get(int legacyId) { return Get(legacyId, eNotExistEmpty); }
