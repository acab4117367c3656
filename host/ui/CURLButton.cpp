/*
 * Stores the tooltip and opens the link, where a current scripted user takes precedence over the
 * desktop.
 */
#include "host/ui/CURLButton.h"

#include "classlib/ui/ScriptedUser.h"

void CURLButton::SetToolTipText(Chaine const& text) {
    tooltip_ = text;
    showToolTip();
}

bool CURLButton::Open() const {
    if (url_.IsEmpty()) return false;
    if (ScriptedUser* user = ScriptedUser::Current()) {
        user->OpenedUrl(url_);
        return true;
    }
    return openWithDesktop();
}
