// The check-list box on the system's owner-drawn list box (LBS_OWNERDRAWFIXED with
// LBS_HASSTRINGS, as its templates say): the library keeps each item's check beside the
// list, following the list's own insertions and deletions (a sorted list places an item
// where it answers), draws the boxes, and a click on a box or the space bar toggles it
// and sends the parent CLBN_CHKCHANGE.
#pragma once

#include "classlib/core/WinUser.h"

class CheckLists {
public:
    static bool IsCheckList(HWND list);
    // The library's requests and the list's own messages that move items.
    static bool Request(HWND list, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    static void ItemsChanged(HWND list, UINT message, WPARAM wParam, LRESULT result);
    // The parent's WM_DRAWITEM for a check list; false for any other control.
    static bool Draw(LPARAM drawItem);
    // Input to the list itself: true when it toggled a box (the message is consumed).
    static bool Input(HWND list, UINT message, WPARAM wParam, LPARAM lParam);
    static void Forget(HWND list);
};
