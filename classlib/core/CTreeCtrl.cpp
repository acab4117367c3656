/*
 * Builds the tree view's item records and sends them through the class's message helpers. The mask
 * in each record names the fields that count, so the zeros in the others leave the item's
 * remaining attributes alone.
 */
#include "classlib/core/CTreeCtrl.h"

#include <string>

// Only the text is set here; item data needs a later SetItemData.
HTREEITEM CTreeCtrl::InsertItem(LPCTSTR text, HTREEITEM parent, HTREEITEM after) {
    TVINSERTSTRUCT insert{parent, after,
                          TVITEM{TVIF_TEXT, nullptr, 0, 0, const_cast<LPSTR>(text ? text : ""), 0, 0, 0, 0, 0}};
    return reinterpret_cast<HTREEITEM>(SendMessage(TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&insert)));
}

// Reads at most 1023 characters plus the terminator; a failed read looks like an empty label.
Chaine CTreeCtrl::GetItemText(HTREEITEM item) const {
    std::string buffer(1024, '\0');
    TVITEM it{TVIF_TEXT | TVIF_HANDLE, item, 0, 0, buffer.data(), static_cast<int>(buffer.size()), 0, 0, 0, 0};
    if (!getItem(it)) return Chaine();
    return Chaine(buffer.c_str());
}

BOOL CTreeCtrl::SetItemText(HTREEITEM item, LPCTSTR text) {
    return setItem(TVITEM{TVIF_TEXT | TVIF_HANDLE, item, 0, 0, const_cast<LPSTR>(text ? text : ""), 0, 0, 0, 0, 0});
}

std::uintptr_t CTreeCtrl::GetItemData(HTREEITEM item) const {
    TVITEM it{TVIF_PARAM | TVIF_HANDLE, item, 0, 0, nullptr, 0, 0, 0, 0, 0};
    return getItem(it) ? static_cast<std::uintptr_t>(it.lParam) : 0;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM item, std::uintptr_t data) {
    return setItem(TVITEM{TVIF_PARAM | TVIF_HANDLE, item, 0, 0, nullptr, 0, 0, 0, 0, static_cast<LPARAM>(data)});
}

// State 0x2000 shifts down to 2, checked; 0x1000 gives 1, and an item without a box gives 0, both
// FALSE.
BOOL CTreeCtrl::GetCheck(HTREEITEM item) const {
    TVITEM it{TVIF_STATE | TVIF_HANDLE, item, 0, TVIS_STATEIMAGEMASK, nullptr, 0, 0, 0, 0, 0};
    if (!getItem(it)) return FALSE;
    return ((it.state & TVIS_STATEIMAGEMASK) >> 12) == 2 ? TRUE : FALSE;
}

// The state mask confines the change to the check box bits, keeping selection and expansion.
BOOL CTreeCtrl::SetCheck(HTREEITEM item, BOOL check) {
    return setItem(TVITEM{TVIF_STATE | TVIF_HANDLE, item, INDEXTOSTATEIMAGEMASK(check ? 2 : 1), TVIS_STATEIMAGEMASK,
                          nullptr, 0, 0, 0, 0, 0});
}
