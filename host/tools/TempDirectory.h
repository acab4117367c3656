// The application's temporary directory: per user (in the installation's user
// directory, mode 0700, so other users cannot read it), created when missing.
#pragma once

#include "runtime/Chaine.h"

// Windows path without trailing separator; empty when no installation is open or it
// cannot be created.
Chaine GetTempAppDirectory();

// A new directory of this process below the temporary directory, named
// "<prefix>-<pid>-XXXXXX" (mode 0700), for one piece of work that removes it when it
// ends; the directories of that prefix left by processes that no longer run (killed,
// crashed) are removed first. Windows path; empty when it cannot be made.
Chaine CreateTempAppSubdirectory(const char* prefix);
