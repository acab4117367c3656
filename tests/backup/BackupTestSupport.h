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

// A child process holding the file (a POSIX path) open without sharing until Release().
using LockHolder = zavtest::LockHolder;

// Writes a file of size bytes (parents created).
void WriteSized(std::string const& posixPath, std::size_t size, char fill = 'x');

}  // namespace backuptest

namespace backuptest {

// Writes a file of size bytes that no compressor shrinks (from the system's random source).
void WriteRandom(std::string const& posixPath, std::size_t size);

// How many descriptors of this process are open on a temporary archive of the
// destination ("<destination>.zav-tmp-XXXXXX"): the writer holds one, the read-back
// check opens more.
int DescriptorsOnTemporaryArchive(std::string const& destinationPosix);
// Whether a temporary archive of the destination is left beside it.
bool TemporaryArchiveLeft(std::string const& destinationPosix);

// Another process reading an SQLite database (an event log): it holds a read
// transaction, and so its shared lock, until Release(). A writer's commit waits on it.
class SqliteReader {
public:
    explicit SqliteReader(std::string const& posixPath);
    ~SqliteReader() { Release(); }
    SqliteReader(SqliteReader const&) = delete;
    SqliteReader& operator=(SqliteReader const&) = delete;
    bool Held() const { return held_; }
    void Release();

private:
    int pid_ = -1;
    int toChild_ = -1;
    bool held_ = false;
};

}  // namespace backuptest
