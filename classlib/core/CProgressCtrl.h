// CProgressCtrl: progress bar. SetRange uses the 16-bit range message (bounds taken as
// unsigned 16-bit values), SetRange32 the 32-bit one.
#pragma once

#include "classlib/core/CWnd.h"

// Sets and reads a progress bar's range, position and step through messages; the bar itself holds
// these values.
class CProgressCtrl : public CWnd {
public:
    void SetRange(short lower, short upper) {
        // The lower bound goes in the low word and the upper in the high word: 0 and 100 give 100
        // * 65536 = 6553600. A bound of -1 becomes 65535.
        SendMessage(PBM_SETRANGE, 0, MAKELPARAM(static_cast<WORD>(lower), static_cast<WORD>(upper)));
    }
    void SetRange32(int lower, int upper) { SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(lower), upper); }
    void GetRange(int& lower, int& upper) const {
        // Both bounds start at 0, which is what the caller gets if the control does not fill the
        // structure.
        PBRANGE range{0, 0};
        SendMessage(PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range));
        lower = range.iLow;
        upper = range.iHigh;
    }
    int SetPos(int position) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(position))); }
    int GetPos() const { return static_cast<int>(SendMessage(PBM_GETPOS)); }
    int SetStep(int step) { return static_cast<int>(SendMessage(PBM_SETSTEP, static_cast<WPARAM>(step))); }
    int StepIt() { return static_cast<int>(SendMessage(PBM_STEPIT)); }
    int OffsetPos(int delta) { return static_cast<int>(SendMessage(PBM_DELTAPOS, static_cast<WPARAM>(delta))); }
};
