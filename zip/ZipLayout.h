// ZipLayout: the archive's central directory as one compact table, read in one pass and
// checked against every local header before any entry is trusted. It is the unzip
// command's only account of the archive: names, sizes, CRC, method, encryption, times,
// attributes, the comment, and where each entry's data lies. An archive whose local
// headers say otherwise (a renamed entry, other sizes or CRC, another method) or whose
// entries share or overlap their data is damaged, and would let two readers see two
// different archives.
//
// Checked for each entry: the local header's signature, name, method, encryption
// flag, CRC and sizes (unless a data descriptor carries them, which is then read
// and checked), ZIP64 sizes and offset, the WinZip AES extra field (strength and
// real method, alike in both headers), and that the data stays between its header
// and the central directory without overlapping any other entry's.
//
// A name longer than a file system takes (kNameLimit bytes in all, or kPartLimit bytes
// for one part, in UTF-8 as it would be written to disk) makes the archive damaged as
// soon as the central directory is read: nothing of it is kept (no entry, the problem
// Fault::eNameTooLong for the whole archive).
//
// Memory: the central directory is read through a 64 KB window, never whole; an entry
// is 64 bytes of fixed fields; its name lies in one pooled buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ziplayout {

constexpr std::size_t kNameLimit = 4096;  // bytes of a whole name (PATH_MAX)
constexpr std::size_t kPartLimit = 255;   // bytes of one of its parts (NAME_MAX)
struct Entry {
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint64_t headerOffset = 0;
    std::uint64_t dataOffset = 0;  // first byte after the local header
    std::uint32_t crc = 0;
    std::uint32_t nameAt = 0;      // the name's bytes in Layout::names
    std::uint32_t attributes = 0;  // external attributes
    std::uint16_t nameLength = 0;
    std::uint16_t unicodeLength = 0;  // the Info-ZIP Unicode path (UTF-8), stored after the name; 0: none
    std::uint16_t flags = 0;          // general purpose bits
    std::uint16_t method = 0;         // real compression method (the AES field's for method 99)
    std::uint16_t dosTime = 0;
    std::uint16_t dosDate = 0;
    std::uint8_t system = 0;       // the writer's system (high byte of "version made by")
    std::uint8_t aesStrength = 0;  // 1, 2, 3 (AES-128, 192, 256); 0 when not WinZip AES
    std::uint8_t aesVersion = 0;   // 1 (AE-1: CRC stored) or 2 (AE-2: CRC 0)

    bool Encrypted() const { return (flags & 0x0001) != 0 || aesStrength != 0; }
    // Traditional PKWARE encryption (not AES, not the strong encryption of bit 6).
    bool Traditional() const { return (flags & 0x0001) != 0 && aesStrength == 0 && (flags & 0x0040) == 0; }
    bool HasDescriptor() const { return (flags & 0x0008) != 0; }
    bool NameIsUtf8() const { return (flags & 0x0800) != 0; }
};

// What makes an archive damaged; the commands above say it in words.
enum class Fault {
    eNameTooLong,           // a name longer than kNameLimit, or a part longer than kPartLimit (whole archive)
    eDirectoryUnreadable,   // the central directory cannot be read, or contradicts itself (whole archive)
    eLocalHeaderMissing,    // no local header where the central directory says
    eLocalHeaderTruncated,  // the local header runs into the central directory
    eLocalNameDiffers,
    eLocalAesDiffers,
    eLocalMethodDiffers,
    eLocalEncryptionDiffers,
    eLocalSizesDiffer,   // the size, compressed size or CRC
    eDataPastDirectory,  // the entry's data runs into the central directory
    eDescriptorUnreadable,
    eDescriptorDiffers,  // the data descriptor says other sizes or CRC than the central directory
    eOverlap,            // the entry's data overlaps another entry's
};

struct Problem {
    std::size_t entry;  // index in the central directory; SIZE_MAX for the whole archive
    Fault fault;
};

struct Layout {
    std::vector<Entry> entries;     // in central directory order
    std::string names;              // every entry's name bytes as stored, one after the other
    std::string comment;            // the archive comment's bytes as stored
    std::vector<Problem> problems;  // empty for a sound archive
    bool found = false;             // false: no end of central directory record (not a ZIP archive)
    bool readable = false;          // false: the central directory could not be read at all

    std::string_view Name(const Entry& entry) const { return {names.data() + entry.nameAt, entry.nameLength}; }
    std::string_view UnicodeName(const Entry& entry) const {
        return {names.data() + entry.nameAt + entry.nameLength, entry.unicodeLength};
    }
};

// Reads the layout of the archive open on fd.
Layout Read(int fd);
// The same, shared with the last caller that read this very file: the same device,
// inode, size, modification and change times (a listing, an analysis and a restore
// each open the archive again).
std::shared_ptr<const Layout> ReadShared(int fd);

// Reads exactly size bytes at offset of fd (pread, retried); false at the end of
// the file or on an error.
bool ReadAt(int fd, std::uint64_t offset, void* buffer, std::size_t size);

}  // namespace ziplayout
