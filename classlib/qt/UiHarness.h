// Driving the user interface from a program (tests, the screenshot command): run a
// script inside a dialog's modal loop, click and type by control id, press keys, wait
// for a condition while the user-interface thread serves its messages, and save any
// window or dialog template as a PNG.
#pragma once

#include "classlib/core/CWnd.h"

#include <functional>
#include <string>

class CDialog;
class QWidget;

class UiHarness {
public:
    // The script runs once the next dialog (or sheet) has been initialised, inside its
    // modal loop; later dialogs are left alone.
    static void OnNextDialog(std::function<void(CDialog&)> script);
    static void OnNextWindow(std::function<void(CWnd&)> script);

    static bool Click(CWnd& window, int id);
    static bool Type(CWnd& window, int id, const char* text);  // Windows-1252
    static Chaine Text(CWnd& window, int id);
    static bool IsEnabled(CWnd& window, int id);
    static bool IsVisible(CWnd& window, int id);
    // A key press (Qt::Key_..., Qt::KeyboardModifiers as an int) on the window's focused
    // widget, or on the window itself; text is what the key types (UTF-8), as a keyboard gives it.
    static void PressKey(CWnd& window, int qtKey, int modifiers = 0, const char* text = "");
    // Types each character of a UTF-8 text as key presses on the focused widget.
    static void TypeKeys(CWnd& window, const char* utf8);
    // Serves the user-interface thread until done answers true or ms elapse.
    static bool WaitUntil(const std::function<bool()>& done, int ms = 5000);

    static QWidget* Widget(CWnd& window, int id = 0);
    static bool SaveAsPng(CWnd& window, const std::string& path);
    // Renders a dialog template found through the resource chain, with a title bar for
    // captioned dialogs; false with *error set when it cannot.
    static bool RenderTemplate(UINT templateId, const std::string& path, std::string* error = nullptr);

    // Called by dialogs and sheets once shown.
    static void WindowShown(CWnd* window);
};
