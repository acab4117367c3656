/*
 * Builds the list view structures for columns and items and sends their addresses to the control.
 * The mask in each structure tells the control which fields count, so fields outside it are mere
 * placeholders.
 */
#include "classlib/core/CListCtrl.h"

#include <string>

int CListCtrl::InsertColumn(int column, LPCTSTR heading, int format, int width, int subItem) {
    LVCOLUMN col{LVCF_TEXT | LVCF_FMT, format, width, const_cast<LPSTR>(heading ? heading : ""), 0, subItem};
    // The width takes part only when it is given; with the default of -1 the mask leaves the
    // choice to the control.
    if (width >= 0) col.mask |= LVCF_WIDTH;
    return static_cast<int>(SendMessage(LVM_INSERTCOLUMN, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&col)));
}

int CListCtrl::InsertItem(int item, LPCTSTR text, int image) {
    LVITEM it{LVIF_TEXT, item, 0, 0, 0, const_cast<LPSTR>(text ? text : ""), 0, image, 0};
    // An image of -1 means none was asked for, so the field stays out of the mask.
    if (image >= 0) it.mask |= LVIF_IMAGE;
    return static_cast<int>(SendMessage(LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&it)));
}

BOOL CListCtrl::SetItemText(int item, int subItem, LPCTSTR text) {
    LVITEM it{LVIF_TEXT, item, subItem, 0, 0, const_cast<LPSTR>(text ? text : ""), 0, -1, 0};
    return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it)));
}

Chaine CListCtrl::GetItemText(int item, int subItem) const {
    // The control writes into this fixed buffer, whose size it learns from the structure, so 1024
    // bytes bound the text returned.
    std::string buffer(1024, '\0');
    LVITEM it{LVIF_TEXT, item, subItem, 0, 0, buffer.data(), static_cast<int>(buffer.size()), -1, 0};
    const LRESULT length = SendMessage(LVM_GETITEMTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it));
    return Chaine(buffer.data(), static_cast<std::size_t>(length > 0 ? length : 0));
}

BOOL CListCtrl::SetItemData(int item, std::uintptr_t data) {
    LVITEM it{LVIF_PARAM, item, 0, 0, 0, nullptr, 0, -1, static_cast<LPARAM>(data)};
    return static_cast<BOOL>(SendMessage(LVM_SETITEM, 0, reinterpret_cast<LPARAM>(&it)));
}

std::uintptr_t CListCtrl::GetItemData(int item) const {
    // lParam starts at 0, so a query that fills nothing in reads as 0, the same as an item whose
    // data is 0.
    LVITEM it{LVIF_PARAM, item, 0, 0, 0, nullptr, 0, -1, 0};
    SendMessage(LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&it));
    return static_cast<std::uintptr_t>(it.lParam);
}

int CListCtrl::GetItemImage(int item) const {
    // Starting at -1 lets an unanswered query read as no image.
    LVITEM it{LVIF_IMAGE, item, 0, 0, 0, nullptr, 0, -1, 0};
    SendMessage(LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&it));
    return it.iImage;
}

CImageList* CListCtrl::SetImageList(CImageList* images, int kind) {
    return reinterpret_cast<CImageList*>(
        SendMessage(LVM_SETIMAGELIST, static_cast<WPARAM>(kind), reinterpret_cast<LPARAM>(images)));
}
