// WorkDirectory: a directory of this process for one piece of work (an archive's marker
// read, a server's archive fetched), removed with everything in it when the work ends.
// It is the host's own (CreateTempAppSubdirectory: in the user's 0700 temporary directory,
// the leftovers of killed runs removed first), never a name in the shared /tmp.
#pragma once

#include "runtime/Chaine.h"

#include <string>

class WorkDirectory {
public:
    explicit WorkDirectory(const char* prefix);
    ~WorkDirectory();
    WorkDirectory(const WorkDirectory&) = delete;
    WorkDirectory& operator=(const WorkDirectory&) = delete;

    // Empty when it could not be made.
    const Chaine& Windows() const { return windows_; }
    const std::string& Posix() const { return posix_; }

private:
    Chaine windows_;
    std::string posix_;
};
