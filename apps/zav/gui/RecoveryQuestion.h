// RecoveryQuestion: what the desktop asks when an interrupted restore's journal cannot
// be used, the same three ways out as zav restore, in one message box.
#pragma once

#include "runtime/Chaine.h"

namespace RecoveryQuestion {

// The way out the person chooses for situation (ERestoreEngine::WayOut): Oui goes back to
// the former folder, Non puts the restored files in place; Annuler, the default button
// and what closing the box answers, sets the journal aside without changing a file.
int Ask(const Chaine& situation);

}  // namespace RecoveryQuestion
