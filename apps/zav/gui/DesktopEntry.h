// DesktopEntry: puts `zav gui` in the desktop's application menu: the entry
// "zav.desktop" and the module's icon (10718) as a PNG of the icon theme, in the
// user's data directory ($XDG_DATA_HOME, else ~/.local/share).
#pragma once

#include <string>

namespace DesktopEntry {

// Writes the entry (running this program with the installation root given, if any)
// and the icon; false with error set.
bool Install(const std::string& program, const std::string& root, std::string& error);

}  // namespace DesktopEntry
