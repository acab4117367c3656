// The controls of a dialog template as Qt widgets. Each control is a window of the
// library whose object derives from the control's class (CButton, CEdit, ...), so a
// dialog may reach it by id and cast it, and whose messages drive the widget.
#pragma once

#include "classlib/core/CWnd.h"
#include "classlib/core/DialogTemplate.h"
#include "classlib/qt/DialogFont.h"

#include <memory>

class QWidget;

// Creates the control's widget in container and its window, child of owner.
std::unique_ptr<CWnd> CreateQtControl(const DialogControl& control, CWnd* owner, QWidget* container,
                                      const DialogFont& font);

// Enable, show, focus, style requests shared by every widget-backed window.
bool HandleWidgetMessage(QWidget* widget, DWORD style, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
// WM_GETTEXT / WM_GETTEXTLENGTH answers for a Windows-1252 text.
LRESULT AnswerTextRequest(const std::string& text, UINT message, WPARAM wParam, LPARAM lParam);
