// ESaveDestination: the backup dialog's and the wizard's archive page's way of telling
// the user what the destination rules (backup/ESaveDestinationRules) answered: a
// message box, the existing-file question, and the focus back on the path edit.
#pragma once

#include "runtime/Chaine.h"

class CWnd;

class ESaveDestination {
public:
    // Checks a typed destination. A refusal is told and, but for a No to the question,
    // puts the focus on the edit. The archive to back up to (with its ".zip"), or an
    // empty text when the backup may not go on with this path.
    static Chaine Check(Chaine const& typed, CWnd* edit);
};
