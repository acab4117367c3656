/*
 * Builds a small password dialog in memory and keeps it open until the typed text passes the check
 * of m_password or the user cancels. The constructor loads the message and hands over the
 * template. The caller must fill m_password before running the dialog: while it holds no password,
 * each text is refused.
 */
#include "host/ui/EFolderPasswordDlg.h"

#include "classlib/core/ResourceChain.h"
#include "classlib/ui/MessageBox.h"
#include "runtime/Charset.h"

namespace {

// The host's own small template: the message, the password box, OK and Cancel.
DialogTemplate passwordTemplate(const Chaine& message) {
    DialogTemplate t;
    t.id = 0;
    t.cx = 240;
    t.cy = 92;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    t.caption = "Mot de passe du dossier";
    auto add = [&](const char* className, const std::string& text, int id, int x, int y, int cx, int cy, DWORD style) {
        DialogControl c;
        c.className = className;
        c.text = text;
        c.id = id;
        c.x = x;
        c.y = y;
        c.cx = cx;
        c.cy = cy;
        c.style = WS_CHILD | WS_VISIBLE | style;
        t.controls.push_back(c);
    };
    // The template's texts are UTF-8, so the Windows-1252 message is converted. SS_NOPREFIX shows
    // an & in it as written instead of underlining the next letter.
    add("Static", Cp1252ToUtf8(message.View()), EFolderPasswordDlg::IDC_MESSAGE, 7, 7, 226, 32, SS_LEFT | SS_NOPREFIX);
    add("Edit", "", EFolderPasswordDlg::IDC_PASSWORD, 7, 44, 226, 14,
        ES_PASSWORD | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP);
    add("Button", "OK", IDOK, 129, 70, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP);
    add("Button", "Annuler", IDCANCEL, 183, 70, 50, 14, BS_PUSHBUTTON | WS_TABSTOP);
    return t;
}

}  // namespace

EFolderPasswordDlg::EFolderPasswordDlg(CWnd* parent, unsigned messageId) : CDialog(0, parent) {
    AfxLoadString(messageId, message_);
    // The template copies the message's text, so message_ has to be loaded first.
    InitModalIndirect(passwordTemplate(message_), parent);
}

BOOL EFolderPasswordDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    if (CWnd* box = GetDlgItem(IDC_PASSWORD)) box->SetFocus();
    // FALSE keeps the focus set above; TRUE would let the dialog choose the control.
    return FALSE;
}

// A wrong password keeps the dialog open, with the box emptied for another try.
void EFolderPasswordDlg::OnOK() {
    Chaine typed;
    GetDlgItemText(IDC_PASSWORD, typed);
    if (!m_password.Check(typed.c_str())) {
        AfxMessageBox("Mot de passe incorrect.", MB_OK | MB_ICONEXCLAMATION);
        SetDlgItemText(IDC_PASSWORD, "");
        if (CWnd* box = GetDlgItem(IDC_PASSWORD)) box->SetFocus();
        return;
    }
    EndDialog(IDOK);
}
