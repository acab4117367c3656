// Helpers of the backup tests: the module's texts, a recording progress sink,
// archive inspection with the system's zip tools, and a process that holds a file.
#pragma once

#include "fixtures/LockHolder.h"
#include "fixtures/RecordingSink.h"
#include "fixtures/Shell.h"
#include "runtime/Chaine.h"

#include <cstddef>
#include <string>

namespace backuptest {

// Registers the texts the backup uses (copied from the module's string table).
void InstallStrings();
// A text of that table in UTF-8, for comparisons.
std::string Utf8(Chaine const& text);

// Records every call; thread-safe (the worker reports, the test reads).
using RecordingSink = zavtest::RecordingSink;

// The system's tools: shell commands, entry names of an archive.
using zavtest::Contains;
using zavtest::Shell;
using zavtest::ZipEntries;

// A child process holding the file (a POSIX path) open without sharing, or an SQLite
// read transaction on it, until Release().
using LockHolder = zavtest::LockHolder;

// Writes a file of size bytes (parents created).
void WriteSized(std::string const& posixPath, std::size_t size, char fill = 'x');
// Writes a file of size bytes that no compressor shrinks (from the system's random source).
void WriteRandom(std::string const& posixPath, std::size_t size);

// How many descriptors of this process are open on a temporary archive of the
// destination ("<destination>.zav-tmp-XXXXXX"): the writer holds one, the read-back
// check opens more.
int DescriptorsOnTemporaryArchive(std::string const& destinationPosix);
// Whether a temporary archive of the destination is left beside it.
bool TemporaryArchiveLeft(std::string const& destinationPosix);

}  // namespace backuptest
