/*
 * Wraps a recursive mutex and a scope guard that remembers whether it holds the lock.
 */
#include "classlib/core/CCriticalSection.h"

BOOL CCriticalSection::Lock() {
    mutex_.lock();
    return TRUE;
}

BOOL CCriticalSection::Unlock() {
    mutex_.unlock();
    return TRUE;
}

CSingleLock::CSingleLock(CCriticalSection* section, BOOL initialLock) : section_(section) {
    if (initialLock) Lock();
}

CSingleLock::~CSingleLock() { Unlock(); }

// Locks only when not already held here, so repeated calls add no recursion level and one Unlock
// releases it.
BOOL CSingleLock::Lock() {
    if (!locked_ && section_) locked_ = section_->Lock();
    return locked_;
}

BOOL CSingleLock::Unlock() {
    if (locked_) {
        section_->Unlock();
        locked_ = FALSE;
    }
    return TRUE;
}
