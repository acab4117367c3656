// ZavApplication: zav as the host application of the component. It is the class
// library's application object, implements ZAVSaveRestoreApp (a command line holds
// no data open; the desktop host lets go of its open folder) and brings the
// installation: the one named by --root, else $ZAV_ROOT, else the per-user data directory
// ($XDG_DATA_HOME/zav, ~/.local/share/zav), created with demonstration folders on
// first use. Its own resources hold the host's texts the component asks for.
#pragma once

#include "classlib/core/CWinApp.h"
#include "classlib/core/ResourceModule.h"
#include "foundation/ZAVSaveRestoreApp.h"
#include "runtime/Chaine.h"

#include <functional>
#include <string>
#include <utility>

class ZavApplication : public CWinApp, public ZAVSaveRestoreApp {
public:
    ZavApplication();
    ~ZavApplication() override;

    // The desktop host names what lets go of its open folder; the command line holds none.
    void ReleaseOpenData() override {
        if (releaseOpenData_) releaseOpenData_();
    }
    void SetReleaseOpenData(std::function<void()> release) { releaseOpenData_ = std::move(release); }

    // The installation directory for an explicit --root (empty: the defaults).
    static std::string ResolveRoot(const std::string& explicitRoot);
    // Opens the installation at root, creating it (with demonstration folders) when
    // it has no settings file yet. False with *error.
    bool OpenInstallation(const std::string& root, Chaine* error);
    // Creates a new installation at root; false with *error when one exists there.
    bool CreateInstallation(const std::string& root, bool demo, Chaine* error);
    // Adds the demonstration folders to the current installation.
    static bool AddDemoFolders(Chaine* error);

private:
    ResourceModule hostResources_;
    std::function<void()> releaseOpenData_;
};
