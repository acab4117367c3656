/*
 * Reads an item's text and its attached data out of a combo box by sending it messages.
 */
#include "classlib/core/CComboBox.h"

#include <string>

void CComboBox::GetLBText(int index, Chaine& text) const {
    const LRESULT length = SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(index));
    if (length < 0) {
        text.Empty();
        return;
    }
    // One byte more than the reported length leaves room for the terminating zero.
    std::string buffer(static_cast<std::size_t>(length) + 1, '\0');
    SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
    text = Chaine(buffer.c_str());
}

std::uintptr_t CComboBox::GetItemData(int index) const {
    return static_cast<std::uintptr_t>(SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(index)));
}
