// DeflateBlocks: finds where the blocks of a raw deflate stream begin and end
// without inflating it.
//
// The stream is decoded symbol by symbol (block headers, Huffman tables, literal,
// length and distance codes) as inflate reads it, but nothing is written out: a
// match only adds its length to a count of the bytes the stream stands for, so the
// walk costs a fraction of an inflate. It checks what inflate checks on the way
// (stored lengths, complete code-length codes, an end-of-block code, no code outside
// its table, no distance reaching before the stream's first byte) and refuses a
// stream that does not end within the data.
#pragma once

#include <cstddef>
#include <cstdint>

namespace deflateblocks {

// For a complete raw deflate stream data[0, size): the bit position of its final
// block's header (the BFINAL bit) and the bit position just after that block's
// end-of-block code. False when data is not one whole stream (damaged, cut short, or
// more bytes after the one holding its last bit).
bool FindLastBlock(const unsigned char* data, std::size_t size, std::uint64_t& lastHeader, std::uint64_t& end);

}  // namespace deflateblocks
