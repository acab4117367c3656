// CCheckListBox: a list box whose items carry a check box; a click on a box sends the
// parent CLBN_CHKCHANGE.
#pragma once

#include "classlib/core/CListBox.h"

class CCheckListBox : public CListBox {
public:
    void SetCheck(int index, int check) { SendMessage(CLB_SETCHECK, static_cast<WPARAM>(index), check); }
    int GetCheck(int index) const { return static_cast<int>(SendMessage(CLB_GETCHECK, static_cast<WPARAM>(index))); }
};
