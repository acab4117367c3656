// RawEntryReader: reads one entry (stored or deflated; plain, or decrypted by the caller) of a ZIP
// archive straight from the file, at the place its checked layout gives (ZipLayout),
// with pread: many readers share the archive's descriptor, one per thread.
//
// The entry is checked to its end: a deflate stream that ends exactly with the entry's
// data, no byte beyond the declared size, the size and the CRC-32.
#pragma once

#include "zip/EntrySink.h"
#include "zip/ZipLayout.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include <zlib.h>

class RawEntryReader {
public:
    enum Result { eOk, eDamaged, eTruncated, eNoMemory, eStopped, eWriteFailed };

    // Where the data of an entry goes, piece by piece, as it is read (see EntrySink.h).
    using Sink = EntrySink;

    RawEntryReader();
    ~RawEntryReader();
    RawEntryReader(RawEntryReader const&) = delete;
    RawEntryReader& operator=(RawEntryReader const&) = delete;

    // Reads the entry to its end, handing its data to sink; nothing of it is known to
    // be good before the answer eOk.
    Result Read(int fd, ziplayout::Entry const& entry, Sink& sink);

    // Each piece of compressed data as read, before it is inflated (an encrypted
    // entry's decryption); empty for plain data.
    using Transform = std::function<void(unsigned char* data, std::size_t length)>;

    // The same check of the entry's data held in the length bytes at offset (an
    // encrypted entry's data lies between its header and its authentication code),
    // each piece passed through transform first; the CRC is checked only when
    // checkCrc. consumed: how many of those bytes were read.
    Result ReadSpan(int fd, ziplayout::Entry const& entry, std::uint64_t offset, std::uint64_t length, bool checkCrc,
                    const Transform& transform, Sink& sink, std::uint64_t& consumed);

private:
    z_stream stream_{};
    bool ready_ = false;
    std::vector<unsigned char> input_;
    std::vector<unsigned char> output_;
};
