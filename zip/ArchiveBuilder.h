// ArchiveBuilder: makes a new ZIP archive of listed files and puts it in place of its
// destination only once it is whole.
//
// The caller lists the entries (Add, AddDirectory), then Finish writes the archive into a
// temporary file beside the destination (see ArchiveOutput.h): the files are compressed
// ahead on every processor (ParallelDeflater), written in the order listed (ZipWriter),
// the central directory last; the archive is flushed and its sync to the disk started.
// The caller may read the temporary archive back meanwhile (TemporaryPath); Commit waits
// for the sync and renames it over the destination. Without Commit the temporary file is
// removed with the builder, and the destination is as it was.
//
// Contract:
//  - Names are UTF-8 with '/' separators; a directory's ends with '/'. An empty name, one
//    longer than a ZIP header holds (65,535 bytes), or one already listed, is passed over
//    when the archive is written (the first entry of a name keeps it): Progress::Skipped
//    tells, and Count() then tells the entries written.
//  - A file is read from the caller's descriptor when it holds one (read with pread, left
//    open), else opened when its turn comes through the opener (see HeldFile.h: the same
//    locks) and closed after. With a stamp (HeldFileStamp, its state when listed), a file
//    whose state changes while it is read is read again from its start, up to
//    kRereads times, and the run then fails with eChanged naming it (FailedEntry): no torn
//    copy is ever stored. A file read on the calling thread (every one at level 0, one
//    read again) is stored with the size and modification time it has as it is read.
//  - Level 0 stores, 1 to 9 deflate. With a password every file entry is WinZip AES-256
//    (AE-2), directories never; the archive's bytes are ZipWriter's format.
//  - Progress reports each file as it is written, and answers false to cancel
//    (eCancelled); done may go back to 0 when a file that changed is read again.
//  - Answers: eOk; eCannotCreate (temporary file or replacement), eCannotRead (a file,
//    FailedEntry), eChanged, eEmpty (nothing written), eNoMemory, eDiskFull, eWriteError,
//    eCancelled. Error() gives the errno of the failure when there is one.
//  - One thread calls the builder; the opener is called on the workers' threads.
#pragma once

#include "zip/ZipResult.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ArchiveOutput;
class ChunkDeflater;
class ParallelDeflater;
class ZipWriter;

class ArchiveBuilder {
public:
    static constexpr int kRereads = 3;

    struct Options {
        int level = 9;                        // 0: stored; 1 to 9: deflated
        std::string password;                 // UTF-8; empty: none
        std::string comment;                  // the archive comment's bytes (at most 65,535)
        unsigned threads = 0;                 // compressing threads; 0: one per processor
        std::size_t readBuffer = 128 * 1024;  // level 0: bytes read at a time
    };

    // Opens listed file `entry` (one listed without a descriptor): a descriptor, or -1
    // with errno set. Called on the workers' threads.
    using Opener = std::function<int(std::size_t entry)>;

    class Progress {
    public:
        virtual ~Progress() = default;
        // done of size bytes of file entry read and written (0 as it begins); false cancels.
        virtual bool Advanced(std::size_t entry, std::uint64_t done, std::uint64_t size) = 0;
        // The entry is not written: its name is empty or was already listed.
        virtual void Skipped(std::size_t /*entry*/) {}
    };

    // destination: the archive's system path (UTF-8).
    ArchiveBuilder(std::string destination, Options options, Opener opener = {});
    ~ArchiveBuilder();  // removes the temporary archive unless committed
    ArchiveBuilder(const ArchiveBuilder&) = delete;
    ArchiveBuilder& operator=(const ArchiveBuilder&) = delete;

    // Lists a file (heldFile: the caller's descriptor, or -1 for the opener) of that size and
    // modification time; answers its entry number (the order of the archive).
    std::size_t Add(std::string_view name, int heldFile, std::uint64_t size, std::time_t time, std::uint64_t stamp = 0);
    std::size_t AddDirectory(std::string_view name, std::time_t time);
    std::size_t Listed() const { return items_.size(); }

    // Writes the whole archive into its temporary file (see the contract above).
    ZipResult Finish(Progress* progress = nullptr);
    // The temporary archive's system path, once Finish has begun.
    const std::string& TemporaryPath() const;
    // Entries written by Finish.
    std::size_t Count() const { return count_; }
    // Puts the finished archive in place of the destination. eCannotCreate when it cannot,
    // Displaced() when another's work took the temporary or the destination's name.
    ZipResult Commit();
    bool Displaced() const;

    std::size_t FailedEntry() const { return failedEntry_; }  // SIZE_MAX: none
    int Error() const { return error_; }

private:
    struct Item {
        std::uint64_t size;
        std::int64_t time;
        std::uint64_t stamp;
        std::uint32_t nameAt;
        std::uint16_t nameLength;
        int heldFd;
        bool directory;
    };
    struct Run;

    std::string_view NameOf(const Item& item) const { return {names_.data() + item.nameAt, item.nameLength}; }
    ZipResult WriteAll(Run& run);
    ZipResult WriteItem(Run& run, std::size_t index, std::size_t& nextDeflated);
    ZipResult WriteDeflated(Run& run, std::size_t index, std::size_t deflated);
    ZipResult WriteSequentially(Run& run, std::size_t index);
    ZipResult WritePiece(Run& run, unsigned char* data, std::size_t size, std::uint64_t fileDone, std::uint64_t length,
                         std::uint64_t fileSize);
    ZipResult WriterFailure(const Run& run);
    ZipResult Fail(ZipResult result, std::size_t entry, int error);
    int OpenItem(std::size_t index) const;
    void Drain(Run& run, std::size_t deflated);

    const std::string destination_;
    const Options options_;
    const Opener opener_;
    std::vector<Item> items_;
    std::string names_;                    // every name, one after the other
    std::vector<std::uint32_t> deflated_;  // the item of each file of the deflater

    std::unique_ptr<ArchiveOutput> output_;
    std::future<bool> synced_;  // the sync Finish started; before output_ in destruction
    std::size_t count_ = 0;
    std::size_t failedEntry_ = SIZE_MAX;
    int error_ = 0;
    bool finished_ = false;
};
