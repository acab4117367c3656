// FolderLookup: the registered data folders of the installation, and the one a
// person names by its company name, its directory path or its directory's name.
#pragma once

#include "runtime/Chaine.h"

#include <cstdint>
#include <string>
#include <vector>

struct FolderEntry {
    Chaine marker;     // Windows path of the marker file
    Chaine directory;  // Windows path of the folder's directory
    std::uint64_t key = 0;
    Chaine company;
    Chaine software;
    Chaine lastBackup;         // "YYYYMMDD", empty when never backed up
    bool exists = false;       // the marker file is there
    bool isProtected = false;  // the folder has a password
};

namespace FolderLookup {

// Every registered folder of the application's folder set, in registration order.
std::vector<FolderEntry> Registered();
// The folder named by text: a directory (a path with a slash, or an existing
// directory), else a company name, else a directory name, ignoring case. False
// with error when none or several match.
bool Find(const std::string& text, FolderEntry& folder, Chaine& error);

}  // namespace FolderLookup
