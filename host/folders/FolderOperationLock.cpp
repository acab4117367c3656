#include "host/folders/FolderOperationLock.h"

#include "host/installation/Installation.h"

#include "platform/HostFiles.h"

FolderOperationLock::FolderOperationLock(bool wait) {
    const Installation* inst = Installation::Current();
    if (!inst) return;
    fd_ = OpenLockFile(inst->OperationLockPath(), true);
    if (fd_ < 0) return;
    if (!LockWholeFile(fd_, true, wait)) {
        CloseLockFile(fd_);
        fd_ = -1;
    }
}

FolderOperationLock::~FolderOperationLock() { Release(); }

void FolderOperationLock::Release() {
    if (fd_ < 0) return;
    CloseLockFile(fd_);
    fd_ = -1;
}
