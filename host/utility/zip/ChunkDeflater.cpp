#include "host/utility/zip/ChunkDeflater.h"

#include <algorithm>
#include <climits>

ChunkDeflater::ChunkDeflater(int level)
{
    // Raw deflate (no zlib wrapper) with the largest window and memory level, as
    // the ZIP library's own deflate uses, so that the ratio does not change.
    ok_ = deflateInit2(&stream_, level, Z_DEFLATED, -MAX_WBITS, MAX_MEM_LEVEL, Z_DEFAULT_STRATEGY) == Z_OK;
}

ChunkDeflater::~ChunkDeflater()
{
    if (ok_)
        deflateEnd(&stream_);
}

bool ChunkDeflater::Deflate(unsigned char const* dictionary, std::size_t dictionaryLength, unsigned char const* data,
                            std::size_t length, bool last, std::vector<unsigned char>& out)
{
    if (!ok_)
        return false;
    if (used_ && deflateReset(&stream_) != Z_OK)
        return false;
    used_ = true;
    if (dictionaryLength > 0) {
        const std::size_t kept = std::min(dictionaryLength, kWindow);
        if (deflateSetDictionary(&stream_, dictionary + (dictionaryLength - kept), static_cast<uInt>(kept)) != Z_OK)
            return false;
    }
    // The bound covers the data; the sync flush adds a few bytes more.
    out.resize(deflateBound(&stream_, static_cast<uLong>(std::min<std::size_t>(length, ULONG_MAX))) + 64);
    std::size_t produced = 0;
    std::size_t consumed = 0;
    const int finalFlush = last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        const std::size_t piece = std::min<std::size_t>(length - consumed, UINT_MAX);
        const bool lastPiece = consumed + piece == length;
        stream_.next_in = const_cast<unsigned char*>(data + consumed);
        stream_.avail_in = static_cast<uInt>(piece);
        if (out.size() - produced < 64)
            out.resize(out.size() * 2);
        stream_.next_out = out.data() + produced;
        stream_.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size() - produced, UINT_MAX));
        const int result = deflate(&stream_, lastPiece ? finalFlush : Z_NO_FLUSH);
        consumed += piece - stream_.avail_in;
        produced = static_cast<std::size_t>(stream_.next_out - out.data());
        if (result == Z_STREAM_ERROR)
            return false;
        if (last && result == Z_STREAM_END)
            break;
        // A sync flush is complete once all input went in and room was left over.
        if (!last && lastPiece && stream_.avail_in == 0 && stream_.avail_out > 0)
            break;
    }
    out.resize(produced);
    out.shrink_to_fit();  // chunks wait in the writer's window: keep only what they hold
    return true;
}
