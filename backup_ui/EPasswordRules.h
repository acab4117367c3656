// EPasswordRules: the checks of a password typed twice, shared by the password and
// options dialogs and the wizard's password and partner pages. The archive password
// is required; a partner password may be left empty.
#pragma once

#include "runtime/Chaine.h"

class CWnd;

class EPasswordRules {
public:
    static constexpr int MinLength = 6;
    static constexpr int MaxLength = 20;

    // In order: the texts differ (10735, focus to the confirmation); empty when required
    // (10734); fewer than 6 characters (10737); more than 20 (10736), these with the focus
    // to the password. Each failure is told with an OK box; true when the text is valid.
    static bool Check(Chaine const& password, Chaine const& confirmation, bool mayBeEmpty, CWnd& passwordEdit,
                      CWnd& confirmationEdit);
};
