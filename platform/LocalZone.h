// Not Win32: the local time zone, read once for the process.
//
// Entries' DOS times are converted with mktime() when the unzip command lists or extracts
// them, and with localtime() when the ZIP writer writes an entry. With TZ unset, glibc
// checks the zone file again on each of those calls (a stat of /etc/localtime each
// time): 100,000 entries cost 100,000 stats per pass. Naming the same zone file in TZ makes
// glibc keep the zone it loaded. The local time stays the same; only a change of the
// system's zone while the process runs is no longer followed. Windows' C runtime keeps its
// zone already: nothing is done there.
#pragma once

namespace LocalZone {

// Sets TZ to the system's zone file when it is unset. Called from static initialisers,
// before any thread runs (setenv is not safe beside other threads).
bool KeepLoaded();

}  // namespace LocalZone
