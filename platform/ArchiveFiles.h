// Not Win32: the ZIP library's file work, on descriptors (on Windows, C runtime
// descriptors over handles), on the system's own paths in UTF-8: the files it stores and
// the archives it reads, read at an offset from several threads at once, and the new
// archive it writes beside its destination, held by this run until it is put in place.
// POSIX implementation in posix/ArchiveFiles.cpp, Windows' in windows/ArchiveFiles.cpp.
// Failures leave errno set (on Windows, the system's error mapped to the nearest errno).
#pragma once

#include "platform/Win32.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

ZAV_LAYER_NAMESPACE_BEGIN

// --- Files read

// A listed file opened to store it, as the layer opens a file without sharing: on Linux an
// exclusive flock (against every opener through the layer) and a read lock over the whole
// file (against writers such as SQLite); on Windows no sharing at all (another program's
// open then fails, as this one fails while another holds the file). A link (on Windows a
// reparse point) is refused, and a FIFO never blocks the open. -1 with errno: ELOOP for a
// link, EINVAL for what is not a regular file, EWOULDBLOCK when another program holds it.
int OpenFileUnshared(const std::string& systemPath);
// A regular file opened to read it beside other readers and writers (an archive), never
// waiting on a FIFO; -1 with errno (EINVAL: not a regular file).
int OpenFileShared(const std::string& systemPath);
// Reads exactly size bytes at offset (several threads may share the descriptor); false
// with errno set, EIO when the file ends before.
bool ReadExactlyAt(int descriptor, void* buffer, std::size_t size, std::uint64_t offset);
// What the ZIP writer stores of an open file.
struct OpenFileFacts {
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // seconds since 1970
    bool regular = false;
};
bool FactsOfOpenFile(int descriptor, OpenFileFacts& facts);
void CloseDescriptor(int descriptor);
// Whether an errno says the disk (or this user's quota) is full.
bool IsNoSpaceError(int error);

// --- The new archive

// A file this run created and holds: on Linux its directory is held too (the file is
// checked, renamed and removed in it by name from its descriptor, whatever the path comes
// to name meanwhile); on Windows it is held sharing reads and deletion only, and renamed
// and removed through a second handle opened by its name and checked to be the file held.
// Other readers must share writes (and, for the rename to pass, be gone by then).
struct NewFile {
    int descriptor = -1;
    int directory = -1;  // Linux only
    std::string path;
    std::uint64_t written = 0;  // where the next append goes
};

// Creates pattern (a path ending in "XXXXXX", replaced by a name nobody had) exclusively,
// writes lead at its start, and holds it: a live run's file, which RemoveStaleFiles
// passes over. On Linux its mode is what the umask gives a new file. False with errno.
bool CreateNewFile(const std::string& pattern, const void* lead, std::size_t leadSize, NewFile& file);
// Appends at the end of what was written (the file position).
bool AppendToNewFile(NewFile& file, const void* data, std::size_t size);
bool WriteNewFileAt(NewFile& file, std::uint64_t offset, const void* data, std::size_t size);
// Cuts the file to size bytes; appending goes on from there.
bool TruncateNewFile(NewFile& file, std::uint64_t size);
// Starts writing the written pages to the disk, waiting for nothing (Linux).
void StartNewFileWriteback(NewFile& file);
// Flushes the file to the disk (fsync; FlushFileBuffers).
bool SyncNewFile(NewFile& file);
// Whether file.path still names the very file held: not a link, a second name or another
// file put there since.
bool NewFileStillNamed(const NewFile& file);
enum class NewFileMove { moved, displaced, failed };
// Renames the file over destination (a path in the same directory) and makes the rename
// durable (the directory synced; on Windows the file's metadata flushed). displaced: the
// file's name or the destination's no longer names this file (another's work), before or
// after the rename.
NewFileMove MoveNewFileOver(NewFile& file, const std::string& destination);
// Closes the file, removing it first when remove is set and its name still names it.
void CloseNewFile(NewFile& file, bool remove);

// Removes, in directory, the files whose name isStaleName accepts that a dead run of this
// user left: regular, a single name, owned by this user (on Linux), held by no live run,
// and whose content contentIsStale accepts (given a descriptor open on it). Never a
// link's target, never another user's file. Answers how many were removed.
int RemoveStaleFiles(const std::string& directory, const std::function<bool(const std::string& name)>& isStaleName,
                     const std::function<bool(int descriptor)>& contentIsStale);

ZAV_LAYER_NAMESPACE_END
