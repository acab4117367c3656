/*
 * Fetches an item's text from a list box in two messages, first the length and then the
 * characters.
 */
#include "classlib/core/CListBox.h"

#include <string>

void CListBox::GetText(int index, Chaine& text) const {
    const LRESULT length = SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(index));
    // A negative length reports failure, so the caller's old text is cleared.
    if (length < 0) {
        text.Empty();
        return;
    }
    std::string buffer(static_cast<std::size_t>(length) + 1, '\0');
    SendMessage(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
    text = Chaine(buffer.c_str());
}
