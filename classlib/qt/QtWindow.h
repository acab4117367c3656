// The widget that stands behind a window handle of the Qt back end (null for
// message-only windows and unknown handles). Set and read on the user-interface thread.
#pragma once

#include "classlib/core/WinUser.h"

class QWidget;

void QtSetWidget(HWND window, QWidget* widget);
QWidget* QtWidget(HWND window);
