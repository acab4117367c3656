// The Qt side of a dialog or page: its template's controls built as widgets in a
// container, and the widget that stands for the dialog.
#pragma once

#include "classlib/ui/CDialog.h"

class QWidget;

class DialogWindow {
public:
    // Builds the template's controls into container and registers the dialog's handle
    // (child of parent). False when the template is not found.
    static bool Build(CDialog& dialog, QWidget* container, CWnd* parent);
    // The widget of the dialog (null before creation).
    static QWidget* Widget(const CDialog& dialog);
    static void ShowActive(CDialog& dialog);
    // Enter presses the focused push button, else the default button.
    static void PressEnter(CDialog& dialog);
};
