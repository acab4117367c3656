// FolderOperationLock: held by a host folder operation (creation, repair, copy...)
// for its whole run, so that backups and restores wait (EDynFolders::IsOneRunning).
// An exclusive lock on the installation's "Operation.lck", released on destruction.
#pragma once

class FolderOperationLock {
public:
    // Waits for the lock when wait is true, else tries once (see Held()).
    explicit FolderOperationLock(bool wait = true);
    ~FolderOperationLock();
    FolderOperationLock(const FolderOperationLock&) = delete;
    FolderOperationLock& operator=(const FolderOperationLock&) = delete;

    bool Held() const { return fd_ >= 0; }
    void Release();

private:
    int fd_ = -1;
};
