// EDynFolders: the folder sets of the installation, one per application short name.
#pragma once

#include "host/folders/EFoldersArray.h"
#include "runtime/Chaine.h"

class EDynFolders {
public:
    // The folder set of the application with that short name (the runtime setting
    // "App.ShortName"); the object lives as long as the process and always works on
    // the current installation.
    static EFoldersArray& Default(const Chaine& shortName);
    // True while a host folder operation holds the installation's operation lock
    // (see FolderOperationLock); false when no installation is open.
    static bool IsOneRunning();
};
