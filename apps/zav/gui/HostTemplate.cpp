/*
 * Builds a dialog template in memory, control by control, in place of a compiled resource. The
 * constructor sets the frame, and each method passes its window class and styles to add, which
 * appends one control and returns the object so that calls can be chained. The order of the calls
 * is the order of the controls, and so the tab order.
 */
#include "HostTemplate.h"

#include "classlib/core/CTreeCtrl.h"
#include "runtime/Chaine.h"

std::string HostTemplate::String(unsigned id) { return Chaine(id).ToUtf8(); }

HostTemplate::HostTemplate(int id, const std::string& caption, int cx, int cy) {
    dialog_.id = id;
    dialog_.cx = cx;
    dialog_.cy = cy;
    dialog_.caption = caption;
    // DS_CENTER centers the dialog, so no position is set here.
    dialog_.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER;
}

HostTemplate& HostTemplate::add(const std::string& statement, const std::string& className, int id,
                                const std::string& text, int x, int y, int cx, int cy, DWORD style, DWORD exStyle) {
    DialogControl control;
    control.statement = statement;
    control.className = className;
    control.text = text;
    control.id = id;
    control.x = x;
    control.y = y;
    control.cx = cx;
    control.cy = cy;
    // Every control is a visible child; callers pass just the styles that differ.
    control.style = WS_CHILD | WS_VISIBLE | style;
    control.exStyle = exStyle;
    dialog_.controls.push_back(control);
    return *this;
}

HostTemplate& HostTemplate::Label(int id, const std::string& text, int x, int y, int cx, int cy) {
    // An '&' in a label marks an access key, which moves the focus to the next control that takes
    // it. A label therefore comes right before its box.
    return add("LTEXT", "Static", id, text, x, y, cx, cy, SS_LEFT);
}

HostTemplate& HostTemplate::Text(int id, int x, int y, int cx, int cy) {
    // SS_NOPREFIX shows an '&' as it is, which suits text set at run time such as file names.
    return add("LTEXT", "Static", id, "", x, y, cx, cy, SS_LEFT | SS_NOPREFIX);
}

HostTemplate& HostTemplate::Button(int id, const std::string& text, int x, int y, int cx, int cy, bool isDefault) {
    // The default button is the one Enter presses, so a dialog should have a single one.
    return add(isDefault ? "DEFPUSHBUTTON" : "PUSHBUTTON", "Button", id, text, x, y, cx, cy,
               (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP);
}

HostTemplate& HostTemplate::Edit(int id, int x, int y, int cx, int cy, DWORD extraStyle) {
    // ES_AUTOHSCROLL lets the text run past the width of the box; extraStyle adds to these styles,
    // as ES_PASSWORD does for a secret.
    return add("EDITTEXT", "Edit", id, "", x, y, cx, cy, ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER | extraStyle,
               WS_EX_CLIENTEDGE);
}

HostTemplate& HostTemplate::Combo(int id, int x, int y, int cx, int cy) {
    return add("COMBOBOX", "ComboBox", id, "", x, y, cx, cy, CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL);
}

HostTemplate& HostTemplate::List(int id, int x, int y, int cx, int cy) {
    return add("CONTROL", "SysListView32", id, "", x, y, cx, cy,
               LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_TABSTOP | WS_BORDER, WS_EX_CLIENTEDGE);
}

HostTemplate& HostTemplate::Check(int id, const std::string& text, int x, int y, int cx, int cy) {
    // BS_AUTOCHECKBOX makes the box toggle itself on a click, without a handler.
    return add("CONTROL", "Button", id, text, x, y, cx, cy, BS_AUTOCHECKBOX | WS_TABSTOP);
}

HostTemplate& HostTemplate::Tree(int id, int x, int y, int cx, int cy) {
    return add(
        "CONTROL", "SysTreeView32", id, "", x, y, cx, cy,
        TVS_CHECKBOXES | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | WS_TABSTOP | WS_BORDER,
        WS_EX_CLIENTEDGE);
}

HostTemplate& HostTemplate::Progress(int id, int x, int y, int cx, int cy) {
    return add("CONTROL", "msctls_progress32", id, "", x, y, cx, cy, WS_BORDER);
}
