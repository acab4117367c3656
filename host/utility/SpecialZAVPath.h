// SpecialZAVPath: the special directories of the current installation by number
// (3 shared data, 4 and 10 configuration, 6 data folders, 21 backups; the legacy
// numbers 1 and 2, usually absent). Paths are Windows paths without trailing separator.
#pragma once

#include "runtime/Chaine.h"

class SpecialZAVPath {
public:
    // What Get does when the configured directory does not exist on disk.
    enum _NotExistAction {
        eNotExistReturn = 0,  // give the configured path anyway
        eNotExistCreate = 1,  // create it (with its parents); empty when that fails
        eNotExistEmpty = 2,   // give an empty text
    };

    // The directory number id; empty when the installation has no such directory.
    static Chaine Get(int id, int notExistAction);
    // A legacy directory (1 or 2): empty unless configured and present on disk.
    static Chaine Get(int legacyId);
};
