// A file or directory of a backup's list as the archive stores it: what it is now,
// read from the descriptor the caller holds on it (the lock phase's), else from its
// path as listed; and the open of one the caller does not hold. Links are never
// followed: one is described as what it is, neither a file nor a directory.
#pragma once

#include "runtime/Chaine.h"

#include <cstdint>

struct ListedFileState {
    enum Kind { kMissing, kFile, kDirectory, kOther };
    Kind kind = kMissing;
    std::uint64_t size = 0;   // a file's bytes
    std::int64_t mtime = 0;   // seconds since 1970
    std::uint64_t stamp = 0;  // a file's state (zip/HeldFile.h: HeldFileStamp), 0 otherwise
};

// heldFd: the caller's descriptor on the item, or -1; path: its Windows path as listed.
ListedFileState DescribeListedFile(int heldFd, char const* path);

// Opens a listed file with the locks of a held one (zip/HeldFile.h: OpenHeldFile), the
// path as written first; -1 with errno set.
int OpenListedFile(char const* path);

// The entry name of a listed path that has none of its own: the path without its drive
// (or UNC server and share) and without leading separators, with '\' separators.
Chaine DefaultEntryName(Chaine const& path);
