// ZipLayout: the archive's own account of where each entry lies, read from its
// central directory and checked against every local header before any entry is
// trusted. libzip extracts by the central directory alone; an archive whose local
// headers say otherwise (a renamed entry, other sizes or CRC, another method) or
// whose entries share or overlap their data is damaged, and would let two readers
// see two different archives.
//
// Checked for each entry: the local header's signature, name, method, encryption
// flag, CRC and sizes (unless a data descriptor carries them, which is then read
// and checked), ZIP64 sizes and offset, the WinZip AES extra field (strength and
// real method, alike in both headers), and that the data stays between its header
// and the central directory without overlapping any other entry's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ziplayout {

struct Entry {
    std::string name;              // name bytes as stored (central directory)
    std::uint16_t flags = 0;       // general purpose bits
    std::uint16_t method = 0;      // real compression method (the AES field's for method 99)
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint64_t headerOffset = 0;
    std::uint64_t dataOffset = 0;  // first byte after the local header
    int aesStrength = 0;           // 1, 2, 3 (AES-128, 192, 256); 0 when not WinZip AES
    int aesVersion = 0;            // 1 (AE-1: CRC stored) or 2 (AE-2: CRC 0)
};

struct Problem {
    std::size_t entry;             // index in the central directory
    std::string what;              // French, for the user
};

struct Layout {
    std::vector<Entry> entries;    // in central directory order (libzip's indexes)
    std::vector<Problem> problems; // empty for a sound archive
    bool readable = false;         // false: no central directory could be read at all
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
