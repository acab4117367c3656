// EntrySink: where the decoded bytes of one archive entry go, piece by piece, as they are
// read. Nothing handed to it is known to be good before the read answers ZipResult::eOk
// (the size, the CRC and an AES entry's authentication code are checked at its end).
#pragma once

#include <cstddef>
#include <cstdint>

class EntrySink {
public:
    virtual ~EntrySink() = default;
    // Takes the next length bytes; false stops the read, with the errno of the failed write
    // in error (the read answers eDiskFull for ENOSPC or EDQUOT, else eWriteError).
    virtual bool Write(const unsigned char* data, std::size_t length) = 0;
    // bytes more of the entry were read; false cancels the read (eCancelled).
    virtual bool Progress(std::uint64_t bytes) = 0;
    int error = 0;
};
