// CComboBox: drop-down list or drop-down combo box.
#pragma once

#include "classlib/core/CWnd.h"

// Drives a drop-down list by turning each inline call into one SendMessage and casting any reply
// it returns to int. The items, the selection and the item data live in the control, so the class
// adds no fields of its own.
class CComboBox : public CWnd {
public:
    int AddString(LPCTSTR text) {
        return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
    }
    int InsertString(int index, LPCTSTR text) {
        return static_cast<int>(
            SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
    }
    int DeleteString(UINT index) { return static_cast<int>(SendMessage(CB_DELETESTRING, index)); }
    void ResetContent() { SendMessage(CB_RESETCONTENT); }
    int GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT)); }
    int GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }
    int SetCurSel(int index) { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index))); }
    void GetLBText(int index, Chaine& text) const;
    // By the Win32 rule for this message the search begins after start and wraps round, so -1
    // covers the list from the top; no match gives CB_ERR (-1).
    int FindStringExact(int start, LPCTSTR text) const {
        return static_cast<int>(
            SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
    }
    std::uintptr_t GetItemData(int index) const;
    int SetItemData(int index, std::uintptr_t data) {
        return static_cast<int>(SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
    }
};
