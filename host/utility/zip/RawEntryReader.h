// RawEntryReader: reads one plain entry (stored or deflated, not encrypted) of a ZIP
// archive straight from the file, at the place its checked layout gives (ZipLayout),
// with pread: many readers can share the archive's descriptor, one per thread, without
// a libzip handle each (a handle holds the whole central directory, a few hundred
// bytes an entry).
//
// The entry is checked to its end: a deflate stream that ends exactly with the entry's
// data, no byte beyond the declared size, the size and the CRC-32.
#pragma once

#include "host/utility/zip/ZipLayout.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include <zlib.h>

class RawEntryReader {
public:
    enum Result { eOk, eDamaged, eTruncated, eNoMemory, eStopped, eWriteFailed };

    // Where the data of an entry goes, piece by piece, as it is read.
    class Sink {
    public:
        virtual ~Sink() = default;
        // False stops the reading: Write with the errno of a failed write in error
        // (eWriteFailed), Progress when the run is to stop (eStopped).
        virtual bool Write(const unsigned char* data, std::size_t length) = 0;
        virtual bool Progress(std::uint64_t bytes) = 0;
        int error = 0;
    };

    // True for an entry this reader reads.
    static bool Reads(ziplayout::Entry const& entry);

    RawEntryReader();
    ~RawEntryReader();
    RawEntryReader(RawEntryReader const&) = delete;
    RawEntryReader& operator=(RawEntryReader const&) = delete;

    // Reads the entry to its end, handing its data to sink; nothing of it is known to
    // be good before the answer eOk.
    Result Read(int fd, ziplayout::Entry const& entry, Sink& sink);

private:
    z_stream stream_{};
    bool ready_ = false;
    std::vector<unsigned char> input_;
    std::vector<unsigned char> output_;
};
