/*
 * Passes a button click to the parent as a command, and settles any pending check before telling
 * the text's state.
 */
#include "host/ui/EButtonEdit.h"

EButtonEdit::EditState EButtonEdit::Validate(Chaine const&) { return eEditValid; }

void EButtonEdit::ClickButton() {
    if (!buttonShown_ || !IsWindowEnabled()) return;
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), 0), static_cast<LPARAM>(m_hWnd));
}

EButtonEdit::EditState EButtonEdit::State() {
    if (pending_) validateNow();
    return state_;
}
