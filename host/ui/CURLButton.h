// CURLButton (controls library): a push button drawn as a web link; a click opens its
// address in the desktop's browser (and still notifies the parent as a button click).
#pragma once

#include "classlib/core/CButton.h"

class CURLButton : public CButton {
public:
    void SetURL(Chaine const& url) { url_ = url; }
    const Chaine& GetURL() const { return url_; }
    void SetToolTipText(Chaine const& text);
    // Opens the address (recorded instead by a scripted user); false without an address.
    bool Open() const;

protected:
    void PreSubclassWindow() override;
    // A click opens the address where the window back end reports it to the button.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void showToolTip();
    bool openWithDesktop() const;
    Chaine url_;
    Chaine tooltip_;
};
