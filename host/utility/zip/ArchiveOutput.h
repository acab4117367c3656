// ArchiveOutput: where the ZIP writer puts a new archive. libzip writes into a
// temporary file beside the destination, "<name>.zav-tmp-XXXXXX", that this run
// created exclusively and holds under a shared flock while it lives; Replace
// renames it over the destination once it is complete, synced and checked.
//
// A killed run leaves its temporary file behind, unlocked: Create removes every
// file of that pattern beside the destination whose lock can be taken, and never
// one a live run holds.
#pragma once

#include <zip.h>

#include <string>

class ArchiveOutput {
public:
    explicit ArchiveOutput(std::string destination);
    ~ArchiveOutput();  // removes the temporary file unless it replaced the destination
    ArchiveOutput(ArchiveOutput const&) = delete;
    ArchiveOutput& operator=(ArchiveOutput const&) = delete;

    // Removes stale temporary files of the destination, then creates this run's.
    bool Create();
    // A new, empty archive written to the temporary file (null with error set).
    zip_t* OpenArchive(zip_error_t* error);
    // Flushes the written archive to the disk.
    bool Sync();
    // Renames the temporary file over the destination and syncs the directory.
    bool Replace();

    const std::string& TemporaryPath() const { return temporary_; }
    int Error() const { return error_; }  // errno of the last failure

    // Removes the stale temporary files of a destination; answers how many.
    static int RemoveStale(const std::string& destination);

private:
    static zip_int64_t SourceProc(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command);
    zip_int64_t Fail(int zipError);
    bool Flush();  // writes out the buffered bytes
    bool Write(const char* data, std::size_t size);  // writes, and starts the written pages' writeback

    // libzip writes each entry in several small pieces (header, data, a header again
    // after a seek back): they are gathered here and written in large blocks.
    std::string buffer_;
    // Bytes written since the last start of writeback: the disk writes the archive while
    // it is made, so the sync before the replacement waits for its end only.
    std::size_t unstarted_ = 0;

    std::string destination_;
    std::string temporary_;
    int fd_ = -1;
    int error_ = 0;
    bool replaced_ = false;
    zip_error_t sourceError_;
};
