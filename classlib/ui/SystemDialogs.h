// What a window back end shows for the common dialogs: the message box, the file
// dialogs and the folder picker. The portable side (MessageBox, CFileDialog,
// AfxSelectFolder) answers from a ScriptedUser first and calls these otherwise.
// Texts are Windows-1252; paths are Windows paths.
#pragma once

#include "classlib/core/WinUser.h"
#include "runtime/Chaine.h"

// The answer (IDOK, IDYES, ...) of a message box with MB_ style.
int SystemMessageBox(HWND owner, const Chaine& text, const Chaine& caption, UINT style);
// True with chosen set when the user confirmed a file; flags are the OFN_ flags.
bool SystemFileDialog(bool open, const Chaine& title, const Chaine& initial, const Chaine& filter, DWORD flags,
                      Chaine& chosen);
// True with path set when the user chose a folder.
bool SystemFolderDialog(Chaine& path, const Chaine& title);
