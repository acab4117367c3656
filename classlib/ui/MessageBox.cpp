#include "classlib/ui/MessageBox.h"

#include "classlib/core/CWinApp.h"
#include "classlib/core/ResourceChain.h"
#include "classlib/ui/ScriptedUser.h"
#include "classlib/ui/SystemDialogs.h"

int MessageBox(HWND owner, LPCTSTR text, LPCTSTR caption, UINT style) {
    const Chaine message(text ? text : "");
    const Chaine title(caption ? caption : "");
    if (ScriptedUser* user = ScriptedUser::Current()) return user->AskMessageBox(message, title, style);
    return SystemMessageBox(owner, message, title, style);
}

int AfxMessageBox(LPCTSTR text, UINT style, UINT) {
    CWinApp* app = AfxGetApp();
    return MessageBox(0, text, app ? app->m_pszAppName.c_str() : "", style);
}

int AfxMessageBox(UINT id, UINT style, UINT helpId) {
    Chaine text;
    AfxLoadString(id, text);
    return AfxMessageBox(text.c_str(), style, helpId);
}
