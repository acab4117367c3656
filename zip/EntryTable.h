// EntryTable: an open ZIP archive and its checked central directory.
//
// Open opens the archive once (never waiting on a FIFO, refusing what is not a regular
// file) and reads its central directory once, checked against every local header (see
// ZipLayout.h); the table then answers from memory, and Read decodes entries from that
// same open file, on any thread: no second open, no second parse.
//
// Contract:
//  - Open answers eCannotOpen when there is no ZIP archive at the path (missing,
//    unreadable, not a regular file, no end of central directory record); eOk otherwise,
//    a damaged archive included: Faults() then lists what the check found, the entries
//    it flagged (or all of them, for a fault of the whole archive) are refused by Read
//    with eBadArchive, and the others stay readable (a verification reports each).
//  - Entries are in central directory order, looked up by index (0 to Count() - 1).
//    Their names are the stored bytes (Name), or as every operation of the commands gives
//    them (DecodedName: Windows-1252, '/' separators, empty and "." parts removed).
//  - Read hands an entry's decoded bytes to the sink and checks them to the end: the
//    deflate stream, the size, the CRC, an AES entry's authentication code. Nothing beyond
//    the declared size reaches the sink. The sink's Progress answering false cancels
//    (eCancelled); its Write failing answers eDiskFull or eWriteError. Encrypted entries
//    take the passwords given to UsePasswords, tried in that order.
//  - Entries stored or deflated (plain, WinZip AES, traditional) are read on any number of
//    threads at once (ReadsInParallel); entries of other methods (bzip2, LZMA, ...) through
//    libzip, one at a time.
//  - The table owns its file: it is closed with the table.
#pragma once

#include "zip/EntrySink.h"
#include "zip/ZipLayout.h"
#include "zip/ZipResult.h"

#include "runtime/Chaine.h"

#include <cstddef>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class EntryDecoder;
class RawEntryReader;

class EntryTable {
public:
    using Entry = ziplayout::Entry;
    using Fault = ziplayout::Fault;
    using Problem = ziplayout::Problem;  // entry SIZE_MAX: the whole archive

    EntryTable();
    ~EntryTable();
    EntryTable(const EntryTable&) = delete;
    EntryTable& operator=(const EntryTable&) = delete;

    // Opens the archive at systemPath (the system's path, UTF-8) and reads its directory.
    ZipResult Open(const std::string& systemPath);
    bool IsOpen() const { return fd_ >= 0; }

    // Whether the check found nothing wrong.
    bool Sound() const { return problems_.empty(); }
    const std::vector<Problem>& Faults() const { return problems_; }
    // Whether entry index is refused for a fault (its own or the whole archive's).
    bool Damaged(std::size_t index) const;

    std::size_t Count() const { return layout_->entries.size(); }
    const Entry& At(std::size_t index) const { return layout_->entries[index]; }
    // The name's bytes as stored, and the Info-ZIP Unicode path (UTF-8; empty when none).
    std::string_view Name(std::size_t index) const { return layout_->Name(At(index)); }
    std::string_view UnicodeName(std::size_t index) const { return layout_->UnicodeName(At(index)); }
    // The name decoded to Windows-1252 and cleaned; lossless false when a character has no
    // Windows-1252 form.
    Chaine DecodedName(std::size_t index, bool& lossless) const;
    // A directory entry (its name ends with '/').
    bool IsDirectory(std::size_t index) const;
    // The entry's DOS date and time, local time, in seconds since 1970.
    std::time_t Modified(std::size_t index) const;
    // The archive comment's bytes as stored.
    const std::string& Comment() const { return layout_->comment; }

    // The candidate passwords (UTF-8 or as the archive's writer gave them), in the order
    // they are tried; before the reads.
    void UsePasswords(std::vector<std::string> passwords);
    // Whether a candidate opens encrypted entry index (its verifier or check byte): eOk,
    // eNoPassword or eWrongPassword (eOk for a plain entry).
    ZipResult CheckPassword(std::size_t index) const;

    // Whether Read may run for entry index on several threads at once.
    bool ReadsInParallel(std::size_t index) const;
    // Reads entry index to its end into sink (see the contract above).
    ZipResult Read(std::size_t index, EntrySink& sink);

    // The open archive's descriptor and layout, for the readers built on this table.
    int Descriptor() const { return fd_; }
    const ziplayout::Layout& Layout() const { return *layout_; }

private:
    std::unique_ptr<RawEntryReader> TakeReader();
    void GiveBack(std::unique_ptr<RawEntryReader> reader);
    void Close();

    int fd_ = -1;
    std::string path_;
    std::shared_ptr<const ziplayout::Layout> layout_;
    std::vector<Problem> problems_;
    std::vector<bool> damaged_;  // by entry; empty when the whole archive is refused or sound
    bool wholeDamaged_ = false;
    std::vector<std::string> passwords_;
    std::unique_ptr<EntryDecoder> decoder_;

    std::mutex readersLock_;  // the readers not in use, one per thread that read at once
    std::vector<std::unique_ptr<RawEntryReader>> readers_;
    std::mutex libzipLock_;  // libzip's handle serves one read at a time
};
