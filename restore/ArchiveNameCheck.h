// ArchiveNameCheck: refuses archives whose entry names could write outside the
// restore's destination or onto one file twice. A backup of this system never holds
// such names, so an archive that does is not restored at all, before anything is
// written. Exported so that zav's verification refuses exactly what a restore refuses.
#pragma once

#include "foundation/ZAVSaveRestoreExport.h"
#include "runtime/Chaine.h"
#include "runtime/PTableau.h"

class ZAVSR_API ArchiveNameCheck {
public:
    // True when every name is one the unzip command would extract (a plain relative path,
    // '/' or '\' separators, without "..", drive letter, colon or character Windows
    // forbids in names, no control character), no file is named like a staged copy
    // ("*.new", which a backup never stores), and no two file names designate the same file once
    // cleaned (case ignored, "." parts and doubled separators removed). Otherwise false,
    // with the offending name in offending and the French text for the user in message.
    static bool AllSafe(PTableau<Chaine> const& names, Chaine& offending, Chaine& message);

    // The cleaned form of a name: '\' separators, no empty or "." part, capitals.
    static Chaine Cleaned(Chaine const& name);
};
