/*
 * Runs a caller's procedure on a new thread, with a CWinThread object that holds the handle and
 * may delete itself at the end.
 */
#include "classlib/core/CWinThread.h"

CWinThread::CWinThread(AFX_THREADPROC procedure, LPVOID parameter) : procedure_(procedure), parameter_(parameter) {}

CWinThread::~CWinThread() {
    if (m_hThread) CloseHandle(m_hThread);
}

DWORD CWinThread::start(void* self) {
    CWinThread* thread = static_cast<CWinThread*>(self);
    const DWORD code = thread->procedure_(thread->parameter_);
    // The flag is read after the procedure returns, so it can still be cleared while the procedure
    // runs.
    if (thread->m_bAutoDelete) delete thread;
    return code;
}

BOOL CWinThread::CreateThread(DWORD flags, UINT stackSize) {
    // The thread is created suspended in every case, so that m_hThread and m_nThreadID are stored
    // before it can run and delete this object.
    m_hThread = ::CreateThread(nullptr, stackSize, &CWinThread::start, this, flags | CREATE_SUSPENDED, &m_nThreadID);
    if (!m_hThread) return FALSE;
    if (!(flags & CREATE_SUSPENDED)) ::ResumeThread(m_hThread);
    return TRUE;
}

DWORD CWinThread::ResumeThread() { return ::ResumeThread(m_hThread); }

DWORD CWinThread::SuspendThread() { return ::SuspendThread(m_hThread); }

CWinThread* AfxBeginThread(AFX_THREADPROC procedure, LPVOID parameter, int, UINT stackSize, DWORD flags, void*) {
    CWinThread* thread = new CWinThread(procedure, parameter);
    if (!thread->CreateThread(flags, stackSize)) {
        delete thread;
        return nullptr;
    }
    // Unless the thread was started suspended, an auto-deleting object may already be gone here.
    return thread;
}
