// The horizontal extent of a list box: the width of an item's text as the list box
// draws it (its device context's font), and the scrollable width of the list.
// Called on the user-interface thread.
#pragma once

#include "classlib/core/CWnd.h"

// Pixel width of text in the list box's font; 0 when the list has no window.
int ListBoxTextExtent(const CWnd& listBox, const Chaine& text);
// Lets the list scroll horizontally over width pixels (LB_SETHORIZONTALEXTENT).
void SetListBoxHorizontalExtent(CWnd& listBox, int width);
// The extent last set; 0 when none was.
int GetListBoxHorizontalExtent(const CWnd& listBox);
