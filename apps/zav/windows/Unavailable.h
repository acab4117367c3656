// The commands that need what only the Linux build has (systemd or cron units, the
// session's D-Bus, the desktop, /proc) answer this on Windows.
#pragma once

#include <string>

// Says "<what> n'est pas disponible sous Windows." on the error stream; answers exit status 1.
int NotOnWindows(const std::string& what);
