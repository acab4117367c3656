// The table of window handles: 32-bit numbers, each naming the object that handles its
// messages, the thread that owns it, its parent and its control id.
#pragma once

#include "classlib/core/WinUser.h"

#include <vector>

class CWnd;

class WindowTable {
public:
    struct Entry {
        CWnd* target = nullptr;  // the object whose WindowProc receives the messages
        DWORD thread = 0;        // owner thread number (MessageQueue::CurrentThreadNumber)
        HWND parent = 0;
        int controlId = 0;
    };

    // A new handle owned by the calling thread.
    static HWND Register(CWnd* target, HWND parent, int controlId);
    static void Unregister(HWND window);
    static bool Find(HWND window, Entry& entry);
    static bool SetTarget(HWND window, CWnd* target);
    static HWND FindChild(HWND parent, int controlId);
    static std::vector<HWND> Children(HWND parent);
};
