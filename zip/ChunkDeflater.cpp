#include "zip/ChunkDeflater.h"

#include "zip/DeflateBlocks.h"

#include <libdeflate.h>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace {

constexpr int kLibdeflateLevel = 9;
// A chunk that libdeflate compresses without the data before it loses the matches
// that would reach back across the cut: on a large chunk that costs little, on a
// small one it would cost more than libdeflate gains, and zlib (primed) does it.
constexpr std::size_t kUnprimedMin = 256 * 1024;

}  // namespace

ChunkDeflater::ChunkDeflater(int level) {
    if (level == kLibdeflateLevel) {
        compressor_ = libdeflate_alloc_compressor(level);
        if (compressor_ == nullptr) return;
    }
    // Raw deflate (no zlib wrapper) with the largest window and memory level, as
    // the ZIP library's own deflate uses, so that the ratio does not change.
    ok_ = deflateInit2(&stream_, level, Z_DEFLATED, -MAX_WBITS, MAX_MEM_LEVEL, Z_DEFAULT_STRATEGY) == Z_OK;
}

ChunkDeflater::~ChunkDeflater() {
    if (compressor_ != nullptr) libdeflate_free_compressor(compressor_);
    if (ok_) deflateEnd(&stream_);
}

bool ChunkDeflater::EndWithSyncFlush(std::vector<unsigned char>& data) {
    std::uint64_t lastHeader = 0;  // bit position of the last block's header
    std::uint64_t end = 0;         // bit position just after the last block
    if (!deflateblocks::FindLastBlock(data.data(), data.size(), lastHeader, end)) return false;
    data[lastHeader / 8] &= static_cast<unsigned char>(~(1u << (lastHeader % 8)));         // BFINAL
    if (end % 8 != 0) data[end / 8] &= static_cast<unsigned char>((1u << (end % 8)) - 1);  // padding bits: zero
    // An empty stored block: three zero header bits (not final, stored), the rest of
    // the byte, then LEN 0 and NLEN 0xFFFF.
    data.resize((end + 3 + 7) / 8, 0);
    data.insert(data.end(), {0x00, 0x00, 0xFF, 0xFF});
    return true;
}

bool ChunkDeflater::DeflateWithLibdeflate(unsigned char const* data, std::size_t length, bool last,
                                          std::vector<unsigned char>& out) {
    out.resize(libdeflate_deflate_compress_bound(compressor_, length));
    const std::size_t produced = libdeflate_deflate_compress(compressor_, data, length, out.data(), out.size());
    if (produced == 0) return false;
    out.resize(produced);
    if (!last && !EndWithSyncFlush(out)) return false;
    out.shrink_to_fit();  // chunks wait in the writer's window: keep only what they hold
    return true;
}

bool ChunkDeflater::Deflate(unsigned char const* dictionary, std::size_t dictionaryLength, unsigned char const* data,
                            std::size_t length, bool last, std::vector<unsigned char>& out) {
    if (!ok_) return false;
    if (compressor_ != nullptr && (dictionaryLength == 0 || length >= kUnprimedMin))
        return DeflateWithLibdeflate(data, length, last, out);
    if (used_ && deflateReset(&stream_) != Z_OK) return false;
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
        if (out.size() - produced < 64) out.resize(out.size() * 2);
        stream_.next_out = out.data() + produced;
        stream_.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size() - produced, UINT_MAX));
        const int result = deflate(&stream_, lastPiece ? finalFlush : Z_NO_FLUSH);
        consumed += piece - stream_.avail_in;
        produced = static_cast<std::size_t>(stream_.next_out - out.data());
        if (result == Z_STREAM_ERROR) return false;
        if (last && result == Z_STREAM_END) break;
        // A sync flush is complete once all input went in and room was left over.
        if (!last && lastPiece && stream_.avail_in == 0 && stream_.avail_out > 0) break;
    }
    out.resize(produced);
    out.shrink_to_fit();  // chunks wait in the writer's window: keep only what they hold
    return true;
}
