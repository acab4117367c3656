// CEdit: single- or multi-line edit control.
#pragma once

#include "classlib/core/CWnd.h"

// Sends an edit control its text limit, selection, read-only state and password character as
// messages.
class CEdit : public CWnd {
public:
    void LimitText(int maximum = 0) { SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(maximum)); }
    void SetLimitText(UINT maximum) { SendMessage(EM_LIMITTEXT, maximum); }
    void SetSel(int start, int end) { SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end); }
    BOOL SetReadOnly(BOOL readOnly = TRUE) { return static_cast<BOOL>(SendMessage(EM_SETREADONLY, readOnly)); }
    // The cast keeps characters above 127 positive; a signed char would be sign-extended when
    // widened to WPARAM.
    void SetPasswordChar(char c) { SendMessage(EM_SETPASSWORDCHAR, static_cast<unsigned char>(c)); }
};
