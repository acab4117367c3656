/*
 * Applies the password rules in a fixed order and reports the first one broken; since equality is
 * tested first, the later tests on one text hold for both.
 */
#include "backup_ui/EPasswordRules.h"

#include "classlib/core/CWnd.h"
#include "classlib/ui/MessageBox.h"
#include "resources/resource.h"

namespace {

// Returns false so that a failed rule can report and leave Check in one statement.
bool Refuse(UINT message, CWnd& focus) {
    AfxMessageBox(message, MB_OK);
    focus.SetFocus();
    return false;
}

}  // namespace

bool EPasswordRules::Check(Chaine const& password, Chaine const& confirmation, bool mayBeEmpty, CWnd& passwordEdit,
                           CWnd& confirmationEdit) {
    // Exact comparison: the case of each letter counts.
    if (!(password == confirmation)) return Refuse(IDS_PASSWORD_MISMATCH, confirmationEdit);
    // Must precede the length test, which would refuse a permitted empty password as too short (0
    // < 6).
    if (password.IsEmpty()) return mayBeEmpty ? true : Refuse(IDS_PASSWORD_REQUIRED, passwordEdit);
    if (password.Length() < static_cast<std::size_t>(MinLength)) return Refuse(IDS_PASSWORD_TOO_SHORT, passwordEdit);
    if (password.Length() > static_cast<std::size_t>(MaxLength)) return Refuse(IDS_PASSWORD_TOO_LONG, passwordEdit);
    return true;
}
