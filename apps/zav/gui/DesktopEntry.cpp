/*
 * Adds the program to the user's desktop menu. Install creates the icon and application
 * directories under the user's data directory, converts the module's icon resource to PNG, then
 * writes an entry whose Exec line starts the gui command. The icon goes first, so a failure there
 * leaves the entry unwritten.
 */
#include "DesktopEntry.h"

#include "classlib/core/ResourceChain.h"
#include "classlib/core/ResourceModule.h"
#include "resources/resource.h"

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace DesktopEntry {

namespace {

// Serves as both the PNG's base name and the entry's Icon value; the two must agree for the icon
// theme lookup to succeed.
constexpr const char* kIconName = "zav-sauvegarde";

fs::path dataHome() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data && fs::path(data).is_absolute()) return data;
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : ".") / ".local" / "share";
}

// A desktop entry's Exec field: each argument quoted, with the characters the freedesktop
// Desktop Entry format reserves inside quotes escaped; the value's own escaping then
// doubles every backslash (a literal one is four).
std::string quoted(const std::string& argument) {
    std::string out = "\"";
    for (const char c : argument) {
        // Two backslashes are written, which the first unescaping turns into one: $ is stored as
        // \\$.
        if (c == '"' || c == '`' || c == '$') out += "\\\\";
        if (c == '\\') out += "\\\\\\";
        // A single % would start a field code such as %f.
        if (c == '%') out += '%';
        out += c;
    }
    return out + "\"";
}

bool writeIcon(const fs::path& path, std::string& error) {
    HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCE(IDI_PASSWORD), RT_GROUP_ICON);
    // A null module gives null bytes, so both lookups fail through the test below.
    const std::vector<unsigned char>* bytes =
        module ? ResourceModule::FromInstance(module)->FindIcon(IDI_PASSWORD) : nullptr;
    QImage icon;
    if (!bytes || !icon.loadFromData(bytes->data(), static_cast<uint>(bytes->size()), "ICO")) {
        error = "icône 10718 introuvable dans les ressources du module";
        return false;
    }
    if (!icon.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation)
             .save(QString::fromStdString(path.string()), "PNG")) {
        error = "écriture impossible : " + path.string();
        return false;
    }
    return true;
}

}  // namespace

bool Install(const std::string& program, const std::string& root, std::string& error) {
    const fs::path base = dataHome();
    const fs::path icons = base / "icons" / "hicolor" / "32x32" / "apps";
    const fs::path applications = base / "applications";
    // Not checked: a missing directory shows up when the icon or the entry is written.
    std::error_code failed;
    fs::create_directories(icons, failed);
    fs::create_directories(applications, failed);
    if (!writeIcon(icons / (std::string(kIconName) + ".png"), error)) return false;
    std::string exec = quoted(program);
    // With root /data and program /opt/zav, the line becomes "/opt/zav" --root "/data" gui.
    if (!root.empty()) exec += " --root " + quoted(root);
    exec += " gui";
    const fs::path entry = applications / "zav.desktop";
    std::ofstream out(entry, std::ios::trunc);
    out << "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.0\n"
           "Name=Sauvegarde et restauration\n"
           "Comment=Sauvegarder et restaurer les dossiers de gestion\n"
           "Exec="
        << exec
        << "\n"
           "Icon="
        << kIconName
        << "\n"
           "Terminal=false\n"
           "Categories=Utility;Archiving;\n";
    // Closing flushes the buffer, so a late write error, such as a full disk, is seen by the test
    // that follows.
    out.close();
    if (!out) {
        error = "écriture impossible : " + entry.string();
        return false;
    }
    return true;
}

}  // namespace DesktopEntry
