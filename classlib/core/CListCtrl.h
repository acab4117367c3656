// CListCtrl: list view (report view with columns and small images).
#pragma once

#include "classlib/core/CWnd.h"

// Controls a list view through LVM_ messages. Rows are addressed by item index and cells by item
// plus subItem; the inline methods keep nothing between calls, so an index held by the caller can
// go stale once rows are inserted or deleted.
class CImageList;

class CListCtrl : public CWnd {
public:
    int InsertColumn(int column, LPCTSTR heading, int format = LVCFMT_LEFT, int width = -1, int subItem = -1);
    BOOL DeleteColumn(int column) {
        return static_cast<BOOL>(SendMessage(LVM_DELETECOLUMN, static_cast<WPARAM>(column)));
    }
    int InsertItem(int item, LPCTSTR text, int image = -1);
    BOOL SetItemText(int item, int subItem, LPCTSTR text);
    Chaine GetItemText(int item, int subItem) const;
    BOOL SetItemData(int item, std::uintptr_t data);
    std::uintptr_t GetItemData(int item) const;
    int GetItemImage(int item) const;
    BOOL DeleteItem(int item) { return static_cast<BOOL>(SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(item))); }
    BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS)); }
    int GetItemCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }
    // By the Win32 rule the search starts after start, so pass -1 to include item 0.
    int GetNextItem(int start, int flags) const {
        return static_cast<int>(SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(start), flags));
    }
    DWORD GetExtendedStyle() const { return static_cast<DWORD>(SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE)); }
    // The zero WPARAM is the style mask, which in Win32 means every extended style is replaced. To
    // add one, combine it with GetExtendedStyle() first.
    DWORD SetExtendedStyle(DWORD style) {
        return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(style)));
    }
    CImageList* SetImageList(CImageList* images, int kind);
};
