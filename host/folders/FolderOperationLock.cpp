/*
 * Turns one flock attempt into the state of fd_: no installation, a failed open and a failed lock
 * all end with -1.
 */
#include "host/folders/FolderOperationLock.h"

#include "host/installation/Installation.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

FolderOperationLock::FolderOperationLock(bool wait) {
    const Installation* inst = Installation::Current();
    if (!inst) return;
    fd_ = open(inst->OperationLockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) return;
    int rc;
    // A signal can interrupt the wait, so EINTR tries again; with LOCK_NB a busy lock fails with
    // another error and ends the loop.
    do rc = flock(fd_, LOCK_EX | (wait ? 0 : LOCK_NB));
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        close(fd_);
        fd_ = -1;
    }
}

FolderOperationLock::~FolderOperationLock() { Release(); }

void FolderOperationLock::Release() {
    if (fd_ < 0) return;
    flock(fd_, LOCK_UN);
    close(fd_);
    fd_ = -1;
}
