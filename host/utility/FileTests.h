// Small file tests of the utility library, and the application's version.
#pragma once

#include "runtime/Chaine.h"
#include "runtime/PTableau.h"

#include <cstdint>

// True when the Windows path names an existing file (a directory is not a file).
bool IsFileExist(char const* path);

// True when the directory holds no entry at all (a subdirectory, even an empty
// one, makes it non-empty). A missing path holds nothing and is empty too; a file,
// or a directory that cannot be read, is not empty.
bool IsDirectoryEmpty(Chaine const& path);

// True when the directory holds nothing but directories that hold nothing but
// directories, at any depth: no file, link, FIFO, socket or device anywhere, and every
// directory readable (one that cannot be read may hold anything). Links are never
// followed. A missing path is empty too.
bool IsDirectoryTreeEmpty(Chaine const& path);

// How many files this process may hold open at once (the soft limit, which the
// Win32 layer raises to the hard one when it is loaded).
int OpenFileLimit();

// The names of the directory's entries (read raw, as readdir finds them) that equal
// another entry's name but for case, grouped: {"Infos.btr", "INFOS.BTR"}. A name with
// no Windows-1252 form shows '?' for the characters it cannot hold.
PTableau<PTableau<Chaine>> CaseTwinGroups(Chaine const& directory);

// The application's version as four 16-bit parts, most significant first
// (19.0.1012.0 gives 0x0013'0000'03F4'0000). The argument selects the module;
// 0, the application, is the only one there is.
std::uint64_t GetThisAppVersionValue(int module);
