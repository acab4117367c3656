// The system's side of a dialog: where its template's bytes are found (as windres
// compiled them into a module) and the dialog procedure that serves it.
#pragma once

#include "classlib/ui/CDialog.h"
#include "classlib/winsys/SystemWindow.h"

class DialogWindow {
public:
    // A module whose dialog templates come before the program's and this library's own
    // (the component's DLL, which the resource chain names by its own instances).
    static void AddTemplateModule(void* module);
    // The template's bytes and the module they are in; null when no module holds the id.
    static const void* FindTemplate(UINT id, void*& module);
    // The bytes the dialog is made from, and their module (the one its icons come from).
    static const void* Bytes(CDialog& dialog, void*& module);
    // WM_INITDIALOG: the dialog joins the table, each control gets an object, then
    // OnInitDialog (the harness is told of a dialog shown when notify is true).
    static BOOL Start(CDialog& dialog, sysui::Handle window, bool notify);
    static std::intptr_t Procedure(sysui::Handle dialog, unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
};
