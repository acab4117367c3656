// The block walk against zlib's own inflate stopping at each block: the same final
// block and end on streams of every block kind, and the same refusals of cut,
// lengthened and damaged streams.
#include "zip/DeflateBlocks.h"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Both positions count bits from the start of the stream, since a deflate block can begin inside a
// byte. They mean something only when complete is true.
struct Blocks {
    bool complete = false;
    // Stays 0 for a stream of one block: a raw inflate makes no stop before its first block, so
    // nothing else sets it.
    std::uint64_t lastHeader = 0;
    std::uint64_t end = 0;
    bool operator==(const Blocks&) const = default;
};

// zlib's answer: inflate with Z_BLOCK stops after every block's end-of-block code.
Blocks ByInflate(const Bytes& data) {
    Blocks blocks;
    z_stream inflater{};
    // Negative window bits select raw deflate, with no zlib header or checksum around the blocks.
    if (inflateInit2(&inflater, -MAX_WBITS) != Z_OK) return blocks;
    Bytes sink(64 * 1024);
    inflater.next_in = const_cast<unsigned char*>(data.data());
    inflater.avail_in = static_cast<uInt>(data.size());
    bool ended = false;
    int result = Z_OK;
    // Input that runs out ends the loop too: a call that can make no progress returns Z_BUF_ERROR.
    // The output is overwritten on each turn because only the positions matter.
    while (result == Z_OK) {
        inflater.next_out = sink.data();
        inflater.avail_out = static_cast<uInt>(sink.size());
        result = inflate(&inflater, Z_BLOCK);
        if (result != Z_OK || (inflater.data_type & 128) == 0) continue;
        // The low three bits of data_type count the unused bits of the last byte taken: 3 bytes
        // read with 5 bits unused gives 3 * 8 - 5 = 19.
        const std::uint64_t position = static_cast<std::uint64_t>(inflater.total_in) * 8 - (inflater.data_type & 7);
        // Bit 64 marks the final block. Without it, the block just ended has a successor whose
        // header starts here, so the last such stop leaves the final block's header.
        if ((inflater.data_type & 64) == 0) {
            blocks.lastHeader = position;
        } else {
            blocks.end = position;
            ended = true;
        }
    }
    // Inflate stops at the end of the stream and ignores what follows, so bytes left over have to
    // be detected by the count.
    blocks.complete = result == Z_STREAM_END && ended && inflater.total_in == data.size();
    inflateEnd(&inflater);
    // Positions met before a failure are dropped, so that two refusals compare equal however far
    // each side got.
    if (!blocks.complete) blocks = Blocks{};
    return blocks;
}

Blocks ByWalk(const Bytes& data) {
    Blocks blocks;
    blocks.complete = deflateblocks::FindLastBlock(data.data(), data.size(), blocks.lastHeader, blocks.end);
    if (!blocks.complete) blocks = Blocks{};
    return blocks;
}

// Repeated phrases and runs of up to 299 letters give the compressors matches of varied lengths;
// the fixed seed makes each stream reproducible.
std::string Text(std::size_t size, unsigned seed) {
    std::string text;
    while (text.size() < size) {
        seed = seed * 1103515245u + 12345u;
        text += "Piece " + std::to_string(seed % 5000) + (seed & 0x10000 ? " REGLE\n" : " compte EN ATTENTE\n");
        if (seed % 7 == 0) text.append(seed % 300, static_cast<char>('A' + seed % 26));
    }
    text.resize(size);
    return text;
}

std::string Noise(std::size_t size, unsigned seed) {
    std::string noise(size, '\0');
    // Takes bits 16 to 23 of the generator, because its lowest bits repeat after very short
    // periods.
    for (char& c : noise) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);
    return noise;
}

// zlib at a level and strategy, with a flush of the given kind after every piece.
Bytes ByZlib(const std::string& data, int level, int strategy, std::size_t piece, int flush) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, strategy), Z_OK);
    // Leaves room for what the flushes add, so one deflate call per piece is enough. 200000 bytes
    // in pieces of 30000 take 7 calls and get 64 * 8 extra bytes. The piece size must not be 0.
    Bytes out(deflateBound(&stream, data.size()) + 64 * (data.size() / piece + 2));
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    std::size_t at = 0;
    // The body runs once even for empty data, so that Z_FINISH still writes a final block.
    do {
        const std::size_t n = std::min(piece, data.size() - at);
        stream.next_in = reinterpret_cast<Bytes::value_type*>(const_cast<char*>(data.data() + at));
        stream.avail_in = static_cast<uInt>(n);
        at += n;
        EXPECT_NE(deflate(&stream, at == data.size() ? Z_FINISH : flush), Z_STREAM_ERROR);
    } while (at < data.size());
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

Bytes ByLibdeflate(const std::string& data, int level) {
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
    Bytes out(libdeflate_deflate_compress_bound(compressor, data.size()));
    out.resize(libdeflate_deflate_compress(compressor, data.data(), data.size(), out.data(), out.size()));
    libdeflate_free_compressor(compressor);
    return out;
}

struct Stream {
    const char* what;
    Bytes bytes;
};

std::vector<Stream> Streams() {
    const std::string text = Text(200000, 3);
    // More than the 65535 bytes one stored block can hold, so storing it takes at least two
    // blocks.
    const std::string noise = Noise(70000, 5);
    return {
        {"libdeflate 9, text", ByLibdeflate(text, 9)},
        {"libdeflate 9, noise (stored blocks)", ByLibdeflate(noise, 9)},
        {"libdeflate 12, text and noise", ByLibdeflate(text.substr(0, 100000) + noise, 12)},
        {"libdeflate 9, one byte", ByLibdeflate("x", 9)},
        {"libdeflate 1, a run", ByLibdeflate(std::string(300000, 'a'), 1)},
        {"zlib, nothing", ByZlib("", 9, Z_DEFAULT_STRATEGY, 1, Z_NO_FLUSH)},
        {"zlib fixed codes", ByZlib(text.substr(0, 50000), 9, Z_FIXED, 50000, Z_NO_FLUSH)},
        {"zlib stored (level 0)", ByZlib(text.substr(0, 150000), 0, Z_DEFAULT_STRATEGY, 150000, Z_NO_FLUSH)},
        {"zlib dynamic, full flushes", ByZlib(text, 9, Z_DEFAULT_STRATEGY, 30000, Z_FULL_FLUSH)},
        {"zlib Huffman only, block flushes", ByZlib(text, 6, Z_HUFFMAN_ONLY, 7000, Z_BLOCK)},
        {"zlib runs, partial flushes", ByZlib(text, 9, Z_RLE, 5000, Z_PARTIAL_FLUSH)},
    };
}

TEST(DeflateBlocks, FindsTheFinalBlockAsInflateDoes) {
    for (const Stream& stream : Streams()) {
        const Blocks expected = ByInflate(stream.bytes);
        ASSERT_TRUE(expected.complete) << stream.what;
        EXPECT_EQ(ByWalk(stream.bytes), expected) << stream.what;
    }
}

TEST(DeflateBlocks, RefusesWhatInflateRefuses) {
    for (const Stream& stream : Streams()) {
        const Bytes& whole = stream.bytes;
        Bytes longer = whole;
        longer.push_back(0);
        EXPECT_FALSE(ByWalk(longer).complete) << stream.what << ": a byte after the stream";
        // Short streams are cut at every length, longer ones at 100 to 199 evenly spaced lengths.
        const std::size_t step = std::max<std::size_t>(1, whole.size() / 100);
        for (std::size_t size = 0; size < whole.size(); size += step) {
            const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
            EXPECT_FALSE(ByWalk(cut).complete) << stream.what << " cut at " << size;
        }
        // A flipped bit anywhere (headers, tables, codes, extra bits): the walk agrees
        // with inflate on whether the stream is whole, and where its final block is.
        unsigned seed = 11;
        for (int i = 0; i < 200 && !whole.empty(); ++i) {
            Bytes damaged = whole;
            seed = seed * 1103515245u + 12345u;
            const std::size_t bit = (seed >> 4) % (8 * damaged.size());
            damaged[bit / 8] ^= static_cast<unsigned char>(1u << (bit % 8));
            // Some flips still leave a valid stream, for instance in stored data, so the two
            // answers are compared rather than a refusal expected.
            EXPECT_EQ(ByWalk(damaged), ByInflate(damaged)) << stream.what << ", bit " << bit << " flipped";
        }
    }
}

}  // namespace
