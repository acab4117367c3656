// The work of zav extract, for the command and the desktop's extraction window
// alike: the archive read as a restore reads it, then the chosen files checked and
// written into a new or empty directory that is no registered folder's.
#pragma once

#include "runtime/Chaine.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ArchiveEntry {
    Chaine name;  // '/' separators
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // seconds since 1970 (UTC)
    bool isDirectory = false;
};

namespace Extraction {

// The archive's entries once it passed the restore's reading (a backup's layout, its
// names checked); an exit code, the refusal said as the command says it.
int ReadEntries(const std::string& archive, std::vector<ArchiveEntry>& entries, bool& isProtected);

struct Request {
    std::string archive;      // POSIX path
    std::string destination;  // new or empty directory
    // The files taken, by their archive name.
    std::function<bool(const Chaine& name)> chosen;
    // The password of a protected archive; false with the reason when there is none.
    std::function<bool(std::string& password, Chaine& error)> password;
    // The extraction's progress; false stops it, and nothing of it is kept.
    std::function<bool(const char* entry, int percent)> progress;
};

struct Result {
    std::string destination;  // as resolved
    int extracted = 0;
    std::vector<Chaine> entries;  // the files taken
};

// Every check of zav extract, then the extraction; an exit code, each refusal said
// as the command says it (a cancel through progress is kExitFailed with cancelled set).
int Run(const Request& request, Result& result, bool* cancelled = nullptr);

}  // namespace Extraction
