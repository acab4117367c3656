// A dialog template as the resource script describes it. Coordinates are dialog units;
// texts are UTF-8 as written in the script.
#pragma once

#include "classlib/core/WinUser.h"

#include <string>
#include <vector>

struct DialogControl {
    std::string statement;  // LTEXT, PUSHBUTTON, CONTROL, ...
    std::string className;  // Static, Button, Edit, ComboBox, ListBox, msctls_progress32, SysListView32
    std::string text;       // caption; for an icon, the icon's id or name
    int id = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
};

struct DialogTemplate {
    int id = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::string caption;
    std::string fontName = "MS Sans Serif";
    int fontSize = 8;
    int fontWeight = 0;
    bool italic = false;
    std::vector<DialogControl> controls;

    const DialogControl* Control(int controlId) const {
        for (const DialogControl& control : controls)
            if (control.id == controlId) return &control;
        return nullptr;
    }
};
