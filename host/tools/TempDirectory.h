// The application's temporary directory: per user (in the installation's user
// directory, mode 0700, so other users cannot read it), created when missing.
#pragma once

#include "runtime/Chaine.h"

// Windows path without trailing separator; empty when no installation is open or it
// cannot be created.
Chaine GetTempAppDirectory();
