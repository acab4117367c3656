/*
 * Shows a non-empty path as invalid while the engine refuses it; otherwise the base decides.
 */
#include "restore_ui/EButtonEditPathDest.h"

#include "restore/ERestoreEngine.h"

EButtonEdit::EditState EButtonEditPathDest::Validate(Chaine const& text) {
    if (engine && !text.IsEmpty() && !engine->IsDestinationFree(text)) return eEditInvalid;
    return EButtonEdit::Validate(text);
}
