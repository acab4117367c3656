// CWinThread: a worker thread of the class library, on the Win32 layer's threads.
// AfxBeginThread creates it (suspended when asked); with m_bAutoDelete (the default)
// the object deletes itself when its procedure returns.
#pragma once

#include "classlib/core/WinUser.h"

using AFX_THREADPROC = UINT (*)(LPVOID parameter);
constexpr int THREAD_PRIORITY_NORMAL = 0;

class CWinThread {
public:
    CWinThread(AFX_THREADPROC procedure, LPVOID parameter);
    virtual ~CWinThread();
    CWinThread(const CWinThread&) = delete;
    CWinThread& operator=(const CWinThread&) = delete;

    BOOL CreateThread(DWORD flags = 0, UINT stackSize = 0);
    DWORD ResumeThread();
    DWORD SuspendThread();
    operator HANDLE() const { return m_hThread; }

    HANDLE m_hThread = nullptr;
    DWORD m_nThreadID = 0;
    BOOL m_bAutoDelete = TRUE;

private:
    static DWORD start(void* self);
    AFX_THREADPROC procedure_;
    LPVOID parameter_;
};

CWinThread* AfxBeginThread(AFX_THREADPROC procedure, LPVOID parameter, int priority = THREAD_PRIORITY_NORMAL,
                           UINT stackSize = 0, DWORD flags = 0, void* security = nullptr);
