// ArchiveOutput: where the ZIP writer puts a new archive. The archive is written
// front to back into a temporary file beside the destination,
// "<name>.zav-tmp-XXXXXX", that this run created exclusively and holds until it is in
// place (a shared flock on Linux, a handle that shares no writes on Windows: see
// platform/ArchiveFiles.h); Replace renames it over the destination once it is
// complete, synced and checked.
//
// A killed run leaves its temporary file behind, unlocked: Create removes the files
// of that pattern beside the destination that a dead run of this user left (owned by
// this user, starting with the ZIP signature every run writes at once, and whose lock
// can be taken), never one a live run holds nor another user's file.
#pragma once

#include "platform/ArchiveFiles.h"

#include <cstddef>
#include <cstdint>
#include <string>

class ArchiveOutput {
public:
    explicit ArchiveOutput(std::string destination);
    ~ArchiveOutput();  // removes the temporary file unless it replaced the destination
    ArchiveOutput(ArchiveOutput const&) = delete;
    ArchiveOutput& operator=(ArchiveOutput const&) = delete;

    // Removes stale temporary files of the destination, then creates this run's.
    bool Create();
    // Appends bytes at the end of the archive (gathered and written in large blocks).
    bool Append(const void* data, std::size_t size);
    // Bytes of the archive so far, written or gathered.
    std::uint64_t Size() const { return written_ + buffer_.size(); }
    // Overwrites bytes already appended (a local header whose sizes became known).
    bool Patch(std::uint64_t offset, const void* data, std::size_t size);
    // Cuts the archive back to its first size bytes (an entry stored again from its start).
    bool Truncate(std::uint64_t size);
    // Writes out what is gathered.
    bool Flush();
    // Flushes the written archive to the disk.
    bool Sync();
    // Renames the temporary file over the destination and syncs the directory. Fails with
    // Displaced() when the temporary name no longer names the file this run wrote, or the
    // destination's name not the file renamed (another user's work in a shared directory).
    bool Replace();
    bool Displaced() const { return displaced_; }

    const std::string& TemporaryPath() const { return temporary_; }  // the system's path
    int Error() const { return error_; }                             // errno of the last failure

    // Removes the stale temporary files of a destination; answers how many.
    static int RemoveStale(const std::string& destination);

private:
    bool Write(const char* data, std::size_t size);  // writes, and starts the written pages' writeback
    bool Failed();                                   // records errno

    // Small writes (headers, small entries) are gathered here and written in large blocks.
    std::string buffer_;
    std::uint64_t written_ = 0;  // bytes written to the file, before buffer_
    // Bytes written since the last start of writeback: the disk writes the archive while
    // it is made, so the sync before the replacement waits for its end only.
    std::size_t unstarted_ = 0;

    std::string destination_;
    std::string temporary_;
    NewFile file_;  // the temporary file, held from Create on
    int error_ = 0;
    bool replaced_ = false;
    bool displaced_ = false;
};
