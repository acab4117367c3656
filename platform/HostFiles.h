// Not Win32: the host libraries' own small file work (settings read whole, lock files,
// owner-only files), on the system's own paths, in UTF-8 on both: POSIX paths on Linux,
// Windows paths on Windows. Every call fails rather than wait on something that is not a
// regular file (a FIFO put in a settings file's place).
#pragma once

#include "platform/Win32.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

ZAV_LAYER_NAMESPACE_BEGIN

// The system's path of a Windows path: the layer's mapping on Linux, the path itself (in
// UTF-8) on Windows. False when it maps to nothing.
bool SystemPath(const char* windowsPath, std::string& systemPath);

// The whole of a regular file of at most mostBytes; false (bytes empty) for a missing,
// larger or other file, or a failed read.
bool ReadRegularFile(const std::string& systemPath, std::size_t mostBytes, std::string& bytes);
// The same, never through a link (on Windows a reparse point) at the path's last name.
bool ReadRegularFileItself(const std::string& systemPath, std::size_t mostBytes, std::string& bytes);

enum class FileKind { missing, regular, directory, other };
// What path names, its links followed.
FileKind KindOfFile(const std::string& systemPath);

// Makes a regular file of this user readable by this user alone (on Windows, where the
// folder's access list stands, only checks it is a regular file). False otherwise.
bool KeepOwnerOnly(const std::string& systemPath);

// A lock file shared by processes (the installation's operation lock). OpenLockFile: a
// descriptor of the file, made when create is set; -1 when it cannot be opened.
// LockWholeFile: the whole file, shared or exclusive, waiting for it when wait is set; false
// when not obtained (busy: errno EWOULDBLOCK). CloseLockFile releases the lock with it.
// Locks conflict between descriptors, within one process as between processes.
int OpenLockFile(const std::string& systemPath, bool create);
bool LockWholeFile(int descriptor, bool exclusive, bool wait);
void CloseLockFile(int descriptor);

// Removes everything inside the directory, and the directory itself when removeDirectory
// is set, never through a link (on Windows a reparse point): one met is removed itself.
// A missing path counts as removed.
bool DeleteTree(std::string systemPath, bool removeDirectory);

// A directory of this user's only, made when missing; false when the path is something
// else (a link, another user's directory).
bool MakeOwnDirectory(const std::string& systemPath);
// pattern ends in "XXXXXX": made a new directory of this user's only, of a name nobody
// had (pattern then holds it).
bool MakeUniqueDirectory(std::string& pattern);
// The names in a directory (not "." and "..").
std::vector<std::string> DirectoryNames(const std::string& systemPath);
// The entries of a directory for the file lister, with what each is (a link, on Windows
// a reparse point, as a link, never followed; a link's target only described); false
// when the directory cannot be read.
enum class EntryType { directory, regular, link, special };
struct DirectoryEntry {
    std::string name;  // UTF-8, as on disk
    EntryType type = EntryType::regular;
    bool linkTargetMissing = false;  // for a link
    bool linkToDirectory = false;
};
bool ReadDirectoryEntries(const std::string& systemPath, std::vector<DirectoryEntry>& entries);
// A directory, made when missing (mode 0755, or 0700 and made so again when ownerOnly;
// on Windows the folder's access list stands). False when there is no directory there.
bool MakeDirectory(const std::string& systemPath, bool ownerOnly);
// The directory and the missing ones on the way (links followed: a place the caller chose),
// as mkdir -p; 0 when it is there as a directory, else the errno of what failed.
int MakeDirectoryPath(const std::string& systemPath);
// For the extraction's files, on the descriptor it writes: readable by this user alone (on
// Windows the folder's access list stands), and the modification time (seconds since 1970).
bool KeepDescriptorOwnerOnly(int descriptor);
bool SetModifiedTime(int descriptor, std::int64_t seconds);
// The space free for this user on the file system of systemPath (or of the nearest
// directory on the way that exists), and its allocation unit; false when none can be told.
bool FreeSpaceOf(const std::string& systemPath, std::uint64_t& freeBytes, std::uint64_t& blockBytes);
// Whether a reader could take the file open as descriptor beside its other openers, as the
// layer's shared open does (on Linux a shared flock and a read lock over it, released at
// once; on Windows a second open sharing only reading): false while another program holds
// it to write.
bool ReadableBesideOthers(int descriptor);
// The name of the user this process runs as, usable as a file name ("uid<n>" on Linux
// when it has none).
std::string CurrentUserName();
// True when the directory holds no entry, or is missing; false for a file there or a
// directory that cannot be read (it may hold what must not be overwritten).
bool DirectoryHoldsNothing(const std::string& systemPath);
// True when the tree below the directory holds directories only, at most mostDepth
// levels deep, never followed through a link; a missing directory holds nothing.
bool TreeHoldsOnlyDirectories(const std::string& systemPath, std::size_t mostDepth);
// How many files this process may hold open at once (a large number when unbounded).
int MostOpenFiles();
// Reads exactly size bytes at offset of an open descriptor (several threads may read one
// descriptor at once); false at the end of the file or on an error.
bool ReadFileAt(int descriptor, std::uint64_t offset, void* buffer, std::size_t size);
// What tells one state of an open file from another: the file itself, its size, and its
// modification and change times (the change time cannot be set back).
struct FileIdentity {
    std::uint64_t device = 0, index = 0, size = 0;
    std::int64_t modifiedNs = 0, changedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};
bool IdentityOfOpenFile(int descriptor, FileIdentity& identity);

// What a name itself is (a link or reparse point at it not followed: other), or what an
// open descriptor is: its kind, its modification time (seconds since 1970) and, for a
// regular file, its identity as IdentityOfOpenFile gives it. False when it cannot be told
// (a missing name).
struct EntryFacts {
    FileKind kind = FileKind::missing;
    std::int64_t modified = 0;
    FileIdentity identity;
};
bool FactsOfEntry(const std::string& systemPath, EntryFacts& facts);
bool FactsOfOpenEntry(int descriptor, EntryFacts& facts);

// The number of this process, and whether the process of that number has ended.
long CurrentProcessNumber();
bool ProcessHasEnded(long process);

// A secret's file: exactly size bytes of a regular file of this user that no other user
// can read (on Windows, where the folder's access list stands, of a regular file), never
// waiting on a FIFO.
bool ReadPrivateFile(const std::string& systemPath, unsigned char* bytes, std::size_t size);
// A new file (mode 0600 on Linux) holding size bytes, synced; existed when the name was
// taken (nothing changed then). A failed write leaves no file.
enum class PrivateFileMade { made, existed, failed };
PrivateFileMade CreatePrivateFile(const std::string& systemPath, const unsigned char* bytes, std::size_t size);
// Keeps this process's memory, which holds secrets, out of core files (Linux).
void KeepMemoryOutOfDumps();

ZAV_LAYER_NAMESPACE_END
