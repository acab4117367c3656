// Message boxes with the system's MB_ styles and answers (IDOK, IDYES, ...). A box asked
// from a worker thread is shown on the user-interface thread. Texts are Windows-1252.
#pragma once

#include "classlib/core/CWnd.h"

int MessageBox(HWND owner, LPCTSTR text, LPCTSTR caption, UINT style);
// The application's name as caption.
int AfxMessageBox(LPCTSTR text, UINT style = MB_OK, UINT helpId = 0);
// The text of string resource id, found through the resource chain.
int AfxMessageBox(UINT id, UINT style = MB_OK, UINT helpId = 0);
