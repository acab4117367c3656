// EShownFolder: where a result is, for the person: the folder of a finished backup's
// archive or of a restore's destination, opened in the desktop's file manager on request.
#pragma once

#include "runtime/Chaine.h"

namespace EShownFolder {

// Opens the directory with the shell; when no program starts, says so with its path.
void Open(Chaine const& directory);
// The backup dialog's success message: 10757, the archive's path, and the offer to open
// its folder (Yes opens it; No, the default, closes).
void TellSavedArchive(Chaine const& archivePath);

}  // namespace EShownFolder
