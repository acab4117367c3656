// A whole host installation for the Windows tests: Installation::Layout::Default() with
// its special directories moved from C:\ZAV to a fresh temporary directory, so tests
// running side by side never share one. Paths are Windows paths.
#pragma once

#include "host/installation/Installation.h"
#include "platform/windows/WindowsTempDir.h"
#include "runtime/Chaine.h"

#include <string>

namespace zavtest {

class WindowsInstallation {
public:
    WindowsInstallation() {
        Installation::Layout layout = Installation::Layout::Default();
        for (auto& [id, path] : layout.specialDirs) path = Chaine(dir_.Path().c_str()) + path.Mid(2);  // drops "C:"
        ok_ = !dir_.Path().empty() && Installation::Create(dir_ / "Installation", layout, &error_);
    }
    ~WindowsInstallation() { Installation::Close(); }
    WindowsInstallation(const WindowsInstallation&) = delete;
    WindowsInstallation& operator=(const WindowsInstallation&) = delete;

    bool Ok() const { return ok_; }
    const Chaine& Error() const { return error_; }
    // The directory that stands for C: (Windows path, Windows-1252).
    const std::string& Drive() const { return dir_.Path(); }
    std::string Root() const { return dir_ / "Installation"; }
    WindowsTempDir& Temp() { return dir_; }

private:
    WindowsTempDir dir_;
    bool ok_ = false;
    Chaine error_;
};

}  // namespace zavtest
