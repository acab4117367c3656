// CCriticalSection: a recursive lock, as the system's critical sections are.
#pragma once

#include "classlib/core/WinUser.h"

#include <mutex>

class CCriticalSection {
public:
    CCriticalSection() = default;
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    BOOL Lock();
    BOOL Unlock();

private:
    std::recursive_mutex mutex_;
};

// Holds a critical section for a scope.
class CSingleLock {
public:
    explicit CSingleLock(CCriticalSection* section, BOOL initialLock = FALSE);
    ~CSingleLock();
    CSingleLock(const CSingleLock&) = delete;
    CSingleLock& operator=(const CSingleLock&) = delete;
    BOOL Lock();
    BOOL Unlock();
    BOOL IsLocked() const { return locked_; }

private:
    CCriticalSection* section_;
    BOOL locked_ = FALSE;
};
