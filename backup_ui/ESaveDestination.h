// ESaveDestination: the archive path rules shared by the backup dialog and the wizard's
// archive page: the checks of a typed path (with their messages), the ".zip" extension
// rule and the proposed archive names.
#pragma once

#include "runtime/Chaine.h"

class CWnd;

class ESaveDestination {
public:
    // At least two characters, and "\\" at the start or ":\" as second and third.
    static bool IsAbsolute(Chaine const& path);
    // The file-name part holds one of \ / : * ? " < > |.
    static bool HasForbiddenNameCharacter(Chaine const& path);
    // No extension: ".zip" appended; another one: replaced by ".zip"; "zip" in any
    // case: kept as typed. A dot in a directory name is no extension.
    static Chaine WithZipExtension(Chaine const& path);

    // The checks of a typed destination, in order: empty (10732), not absolute or a
    // forbidden character (10733), an existing file (10731, Yes/No), a directory that is
    // not there (10894). A failure tells the user and, but for the question, puts the
    // focus on the edit. True when the backup may go on with this path.
    static bool Check(Chaine const& path, CWnd* edit);

    // Today as YYYYMMDD (local date).
    static Chaine Today();
    // directory + name, a separator inserted when the directory has none at its end.
    static Chaine Join(Chaine const& directory, Chaine const& name);
};
