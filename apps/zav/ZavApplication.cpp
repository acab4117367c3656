/*
 * Settles which installation the program works on, then opens or creates it. ResolveRoot yields an
 * absolute path, and the presence of zav.ini there decides between opening and creating. The
 * demonstration folders go into whatever installation is current, so they can only be added once
 * one is in place. Destroying the application closes the installation.
 */
#include "ZavApplication.h"

#include "host/installation/Installation.h"

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Texts the component finds among the host's resources.
constexpr unsigned kWrongPassword = 14615;

// The error_code overload does not throw on a file system error: a path that cannot be examined
// counts as having no settings.
bool hasSettings(const std::string& root) {
    std::error_code ignored;
    return fs::exists(fs::path(root) / "zav.ini", ignored);
}

}  // namespace

ZavApplication::ZavApplication() : CWinApp("zav"), hostResources_("zav") {
    hostResources_.AddString(LANG_FRENCH_ID, kWrongPassword, "Le mot de passe saisi est incorrect.");
    SetResourceInstance(hostResources_.Instance());
}

ZavApplication::~ZavApplication() { Installation::Close(); }

std::string ZavApplication::ResolveRoot(const std::string& explicitRoot) {
    std::string root = explicitRoot;
    if (root.empty()) {
        if (const char* env = std::getenv("ZAV_ROOT"); env && *env) root = env;
    }
    if (root.empty()) {
        // A relative XDG_DATA_HOME is ignored and HOME is tried next; with neither usable, the
        // root is "zav" under the current directory.
        if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data && fs::path(data).is_absolute())
            root = (fs::path(data) / "zav").string();
        else if (const char* home = std::getenv("HOME"); home && *home)
            root = (fs::path(home) / ".local" / "share" / "zav").string();
        else
            root = "zav";
    }
    std::error_code ignored;
    // Normalising works on the text alone, so the directory need not exist yet and symbolic links
    // are not followed: "/srv/a/../zav" becomes "/srv/zav".
    return fs::absolute(root, ignored).lexically_normal().string();
}

bool ZavApplication::OpenInstallation(const std::string& root, Chaine* error) {
    if (!hasSettings(root)) return CreateInstallation(root, true, error);
    return Installation::Open(root, error);
}

bool ZavApplication::CreateInstallation(const std::string& root, bool demo, Chaine* error) {
    if (hasSettings(root)) {
        if (error) *error = Chaine::FromUtf8("Une installation existe déjà dans " + root);
        return false;
    }
    if (!Installation::Create(root, Installation::Layout::Default(), error)) return false;
    return !demo || AddDemoFolders(error);
}

bool ZavApplication::AddDemoFolders(Chaine* error) {
    Installation* installation = Installation::Current();
    if (!installation) return false;
    Installation::NewFolder durand;
    durand.directory = "Durand";
    durand.company = "DURAND SA";
    durand.software = "COMPTA";
    durand.exercises = {0, 1, 2};
    durand.demo = true;
    Installation::NewFolder martin;
    martin.directory = "Martin";
    martin.company = "MARTIN ET FILS";
    martin.software = "GESCOM";
    martin.exercises = {0, 1};
    martin.demo = true;
    // An empty result from CreateFolder counts as failure, and the second folder is not attempted
    // if the first fails.
    return !installation->CreateFolder(durand, error).IsEmpty() && !installation->CreateFolder(martin, error).IsEmpty();
}
