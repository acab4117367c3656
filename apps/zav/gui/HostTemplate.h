// HostTemplate: the dialog templates of the desktop host's own windows, written in
// code the way a resource script writes them (dialog units, styles, French texts), so
// that the host's windows are dialogs of the class library like the component's.
#pragma once

#include "classlib/core/DialogTemplate.h"

#include <string>

class HostTemplate {
public:
    HostTemplate(int id, const std::string& caption, int cx, int cy);

    // The text of a string of the module's table, as a template holds it (UTF-8).
    static std::string String(unsigned id);

    HostTemplate& Label(int id, const std::string& text, int x, int y, int cx, int cy = 8);
    // A label whose text is data (a company name): '&' is no mnemonic there.
    HostTemplate& Text(int id, int x, int y, int cx, int cy = 8);
    HostTemplate& Button(int id, const std::string& text, int x, int y, int cx, int cy = 14, bool isDefault = false);
    HostTemplate& Edit(int id, int x, int y, int cx, int cy = 12, DWORD extraStyle = 0);
    HostTemplate& Combo(int id, int x, int y, int cx, int cy = 60);
    HostTemplate& List(int id, int x, int y, int cx, int cy);
    HostTemplate& Check(int id, const std::string& text, int x, int y, int cx, int cy = 10);
    // A tree view with check boxes, lines and buttons.
    HostTemplate& Tree(int id, int x, int y, int cx, int cy);
    HostTemplate& Progress(int id, int x, int y, int cx, int cy = 10);

    const DialogTemplate& Template() const { return dialog_; }

private:
    HostTemplate& add(const std::string& statement, const std::string& className, int id, const std::string& text,
                      int x, int y, int cx, int cy, DWORD style, DWORD exStyle = 0);
    DialogTemplate dialog_;
};
