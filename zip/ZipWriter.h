// ZipWriter: writes a ZIP archive front to back through an ArchiveOutput, one
// entry after the other: local header, data, and at the end the central
// directory. An entry whose CRC and compressed size are known before its data
// (a small file compressed ahead) is written once; any other gets its local
// header patched when its data has ended.
//
// Format (every field as the archives of earlier versions have it):
//  - names in UTF-8, with the UTF-8 flag (bit 11) only when a name is not ASCII;
//  - made by Unix 6.3; needed 2.0 for deflate and directories, 1.0 for stored
//    files, 4.5 with ZIP64, 5.1 with AES;
//  - external attributes 0100666 for files, 040777 for directories; DOS time in
//    the local time zone (1980 at the earliest);
//  - AES: WinZip AE-2, strength 3 (AES-256), the extra field 0x9901 before any
//    ZIP64 field, the CRC kept except for entries below 20 bytes (AE-2's rule),
//    directories never encrypted;
//  - ZIP64: a local header carries both sizes in a ZIP64 field when the entry
//    was declared at kZip64Declared bytes or more (its data may then pass 4 GiB
//    before the header could say so); the central directory uses ZIP64 fields for
//    the values that reach 0xFFFFFFFF, and ZIP64 end records follow when an entry
//    needed one, the directory starts past 4 GiB or there are more than 65,535
//    entries;
//  - no data descriptors, no entry comments; the archive comment as given.
//
// Memory: one fixed record per entry and the names in one pooled buffer, or in the
// caller's (ShareNames).
#pragma once

#include "zip/WinZipAes.h"
#include "zip/ZipFormat.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ArchiveOutput;

class ZipWriter {
public:
    static constexpr int kStored = zipformat::kStoredMethod;
    static constexpr int kDeflated = zipformat::kDeflatedMethod;
    static constexpr std::uint64_t kZip64Declared = 0xF0000000u;

    struct Entry {
        std::string_view name;  // UTF-8, '/' separators; a directory's ends with '/'
        std::time_t mtime = 0;
        std::uint64_t size = 0;  // uncompressed bytes, as read
        int method = kStored;
        std::uint16_t levelFlags = 0;  // general-purpose bits 1-2 of the deflate level
        bool directory = false;
    };

    // password: UTF-8; empty for none. Every file entry is then encrypted.
    // expectedEntries: room made ahead for the records (more may come).
    ZipWriter(ArchiveOutput& output, std::string password, std::size_t expectedEntries = 0);
    ~ZipWriter();
    ZipWriter(ZipWriter const&) = delete;
    ZipWriter& operator=(ZipWriter const&) = delete;

    // Names given to Begin that lie inside pool are kept as places in it, not
    // copied (a caller that holds every name already). The pool must stay where it
    // is, unchanged, until Finish has returned.
    void ShareNames(std::string_view pool) { sharedNames_ = pool; }

    // Whether an entry of that name was already begun.
    bool Contains(std::string_view name) const;

    // Writes the local header. With known, crc and compressedSize (the data as
    // given to Write, before any encryption) are final and the header is written
    // once; without, both are patched at End.
    // aes: for an entry of an archive with a password, its keys derived ahead from
    // the same password and a new salt (on another thread), taken over by the
    // writer; when they are already finished, the data given to Write was encrypted
    // with them. Null or not started: the writer derives them here.
    bool Begin(const Entry& entry, bool known = false, std::uint32_t crc = 0, std::uint64_t compressedSize = 0,
               winzipaes::Encryptor* aes = nullptr);
    // Appends the entry's data (compressed, or stored); encrypted in place when
    // the archive has a password, unless it came encrypted (see Begin).
    bool Write(unsigned char* data, std::size_t size);
    // Ends the entry: its authentication code, its header when it was not known.
    bool End(std::uint32_t crc);
    // Takes back the entry begun and not ended: the archive is cut back to its local
    // header's place and its name is free again (a file that changed while it was read,
    // to be stored again).
    bool Abandon();

    // The central directory and the end records.
    bool Finish(std::string_view comment);

    std::size_t Count() const;  // entries begun
    // errno of the first failure (EIO when an entry's data did not match what its
    // header declared).
    int Error() const { return error_; }

private:
    struct Record;
    struct NameTable;

    std::vector<unsigned char> LocalHeader(const Record& record) const;
    bool WriteCentralRecord(const Record& record);
    bool WriteEndRecords(std::uint64_t directoryOffset, std::uint64_t directorySize, bool zip64Entries,
                         std::string_view comment);
    std::string_view NameOf(const Record& record) const;
    std::uint64_t KeepName(std::string_view name);  // the record's nameOffset
    bool Fail(int error);
    bool Put(const void* data, std::size_t size);

    ArchiveOutput& output_;
    const std::string password_;
    std::vector<Record> records_;
    std::string names_;  // the names not in sharedNames_, in the order of the entries
    std::string_view sharedNames_;
    std::unique_ptr<NameTable> nameTable_;
    winzipaes::Encryptor encryptor_;
    std::uint64_t dataStart_ = 0;  // where the current entry's data begins
    bool open_ = false;            // an entry is begun and not ended
    bool known_ = false;
    int error_ = 0;
};
