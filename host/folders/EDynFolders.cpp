#include "host/folders/EDynFolders.h"

#include "host/installation/Installation.h"
#include "platform/HostFiles.h"

#include <cerrno>
#include <map>
#include <mutex>
#include <string>

EFoldersArray& EDynFolders::Default(const Chaine& shortName) {
    static std::mutex m;
    // Never destroyed: the sets are used until the very end of the process, and
    // their events must not be closed after the Win32 layer is gone.
    static auto* sets = new std::map<std::string, EFoldersArray*>();
    Chaine key(shortName);
    key.Trim();
    key.MakeUpper();
    std::lock_guard<std::mutex> guard(m);
    EFoldersArray*& set = (*sets)[key.Str()];
    if (!set) set = new EFoldersArray(key);
    return *set;
}

bool EDynFolders::IsOneRunning() {
    const Installation* inst = Installation::Current();
    if (!inst) return false;
    const int fd = OpenLockFile(inst->OperationLockPath(), false);
    if (fd < 0) return false;  // no operation ever ran
    // A shared probe: probes never block each other, only an operation's exclusive lock.
    const bool running = !LockWholeFile(fd, false, false) && errno == EWOULDBLOCK;
    CloseLockFile(fd);
    return running;
}
