// ChunkDeflater: compresses one piece of a raw deflate stream at a time.
//
// A large file is cut into chunks that are compressed independently and then
// simply concatenated: each chunk is primed with the data that precedes it (up
// to the 32 KiB deflate window) so that matches may reach back across the cut,
// and every chunk but the last ends with a sync flush, which leaves the stream
// byte-aligned and open. The last chunk ends the stream.
//
// At level 9, whole small files and chunks of 256 KiB or more are compressed by
// libdeflate, several times faster than zlib at the same level and a little
// smaller. libdeflate compresses whole buffers only: its chunks are not primed, and
// the output of every chunk but the last is made the same open, byte-aligned piece
// that a sync flush leaves (see EndWithSyncFlush). The other chunks and levels use
// zlib.
//
// One deflater keeps one zlib stream (or libdeflate compressor) and resets it
// between chunks, so a worker thread pays the set-up once.
#pragma once

#include <cstddef>
#include <vector>

#include <zlib.h>

struct libdeflate_compressor;

class ChunkDeflater {
public:
    // The deflate window: the most data that primes a chunk.
    static constexpr std::size_t kWindow = 32 * 1024;

    explicit ChunkDeflater(int level);
    ~ChunkDeflater();
    ChunkDeflater(ChunkDeflater const&) = delete;
    ChunkDeflater& operator=(ChunkDeflater const&) = delete;

    // False when zlib could not set up its stream (out of memory).
    bool Ok() const { return ok_; }

    // Compresses data[0, length) primed with dictionary[0, dictionaryLength)
    // into out (replacing its content). last ends the deflate stream. False on
    // a zlib failure.
    bool Deflate(unsigned char const* dictionary, std::size_t dictionaryLength, unsigned char const* data,
                 std::size_t length, bool last, std::vector<unsigned char>& out);

    // Turns a complete raw deflate stream into one that goes on: its final block
    // becomes non-final and an empty stored block follows it, which ends the data on
    // a byte boundary (what a sync flush writes). False when data is not a complete
    // deflate stream.
    static bool EndWithSyncFlush(std::vector<unsigned char>& data);

private:
    bool DeflateWithLibdeflate(unsigned char const* data, std::size_t length, bool last,
                               std::vector<unsigned char>& out);

    z_stream stream_{};
    libdeflate_compressor* compressor_ = nullptr;
    bool ok_ = false;
    bool used_ = false;
};
