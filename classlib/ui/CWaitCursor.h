// CWaitCursor: shows the wait cursor for the scope of the object.
#pragma once

class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
    void Restore();

    // How many wait cursors are shown now (for tests).
    static int Depth();

private:
    bool shown_ = false;
};
