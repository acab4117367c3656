// Whether a new archive may take the place of what stands at its destination: the one
// answer the backup asks before it starts, before it writes and before the ZIP command
// writes, so that they can never disagree.
#pragma once

#include "runtime/Chaine.h"

// True when nothing stands at the destination (a Windows path), or a file that is
// neither read-only nor held open by another program; false for a directory too.
bool CanReplaceArchive(Chaine const& destination);
