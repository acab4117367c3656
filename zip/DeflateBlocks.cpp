/*
 * Walks a raw deflate stream to find where its final block starts and ends, decoding the Huffman
 * codes without keeping any output. FindLastBlock reads each block header and passes one BitReader
 * to SkipStored, or to SkipSymbols with fixed or dynamic Codes, until a block carries the final
 * bit. The reader's position and the count of produced bytes carry over from block to block, since
 * a match may reach back into an earlier one. The reader supplies zeros past the end, so the loops
 * must test Overrun to stop on a stream that is cut short.
 */
#include "zip/DeflateBlocks.h"

#include <cstring>

namespace deflateblocks {
namespace {

constexpr unsigned kMaxBits = 15;
constexpr unsigned kLiteralCodes = 288;
constexpr unsigned kDistanceCodes = 30;
constexpr unsigned kEndOfBlock = 256;

// Indexed by the symbol minus 257. Symbol 266 gives index 9: base 13 plus one extra bit, so a
// length of 13 or 14.
constexpr std::uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Distance code 10 has base 33 and 4 extra bits, so it covers 33 to 48, and code 11 goes on from
// 49.
constexpr std::uint16_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                             33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                             1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block gives the lengths of the code-length code.
constexpr std::uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Bits of the stream, least significant first, read 56 at a time; past the end of
// the data it reads zeros, and Overrun says so.
class BitReader {
public:
    BitReader(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

    std::uint64_t Position() const { return position_; }
    bool Overrun() const { return position_ > 8ull * size_; }

    // At least the next 56 bits, without taking them.
    std::uint64_t Peek() const {
        const std::size_t byte = static_cast<std::size_t>(position_ >> 3);
        std::uint64_t word = 0;
        if (byte + 8 <= size_) {
            unsigned char bytes[8];
            std::memcpy(bytes, data_ + byte, 8);
            // Putting the last byte highest gives the same word on a machine of either byte order.
            for (int i = 7; i >= 0; --i) word = word << 8 | bytes[i];
        } else {
            // Fewer than eight bytes are left, which keeps the shift below 64; a position past the
            // end leaves the word zero.
            for (std::size_t i = 0; byte + i < size_; ++i)
                word |= static_cast<std::uint64_t>(data_[byte + i]) << (8 * i);
        }
        // Dropping the bits already taken from the first byte, 7 at most, leaves at least 57 of
        // the 64.
        return word >> (position_ & 7);
    }
    void Skip(std::uint64_t bits) { position_ += bits; }
    unsigned Take(unsigned bits) {
        // Zero bits give a zero mask, so codes without extra bits add 0 and move nothing.
        const auto value = static_cast<unsigned>(Peek() & ((1ull << bits) - 1));
        position_ += bits;
        return value;
    }
    // Position 13 moves to 16, while 16 stays where it is.
    void AlignToByte() { position_ = (position_ + 7) & ~std::uint64_t{7}; }

private:
    const unsigned char* data_;
    std::size_t size_;
    std::uint64_t position_ = 0;
};

// A canonical Huffman code: the short codes from a table indexed by the next bits,
// the longer ones bit by bit from the counts of each length.
class HuffmanCode {
public:
    // False when the lengths give more codes than the bits allow, or (complete) leave
    // some unused, which only a code of at most one symbol may do.
    bool Build(const std::uint8_t* lengths, unsigned count, bool complete) {
        // Every table is refilled, so one object can serve successive dynamic blocks. The array
        // sizes require lengths of at most 15 and a count of at most 288.
        std::memset(counts_, 0, sizeof counts_);
        for (unsigned symbol = 0; symbol < count; ++symbol) ++counts_[lengths[symbol]];
        // left is the number of codes still free at the current length. Lengths 1, 2, 2 take it
        // from 1 to 1 to 0, a full code; three codes of length 1 give 2 - 3 = -1 and are refused.
        int left = 1;
        for (unsigned bits = 1; bits <= kMaxBits; ++bits) {
            left = (left << 1) - counts_[bits];
            if (left < 0) return false;
        }
        const unsigned used = count - counts_[0];
        if (complete && left > 0 && used > 1) return false;
        // A lone symbol must have a one-bit code. A code with no symbols passes too, and Decode
        // then answers -1, so a block of literals alone needs no distance codes.
        if (complete && used == 1 && counts_[1] != 1) return false;
        // Sorts the symbols by length, then by value, the order DecodeLong counts in. The loop
        // writes offsets[16], hence the two extra places.
        std::uint16_t offsets[kMaxBits + 2] = {};
        for (unsigned bits = 1; bits <= kMaxBits; ++bits) offsets[bits + 1] = offsets[bits] + counts_[bits];
        for (unsigned symbol = 0; symbol < count; ++symbol)
            if (lengths[symbol] != 0) symbols_[offsets[lengths[symbol]]++] = static_cast<std::uint16_t>(symbol);
        FillFastTable(lengths, count);
        return true;
    }

    // The next symbol, or -1 for bits that are no code of this one.
    int Decode(BitReader& in) const {
        const std::uint16_t entry = fast_[in.Peek() & (kFastSize - 1)];
        if (entry != 0) {
            in.Skip(entry & 15);
            return entry >> 4;
        }
        // Nothing has been taken yet, so the slow path starts at the code's first bit.
        return DecodeLong(in);
    }

private:
    static constexpr unsigned kFastBits = 10;
    static constexpr unsigned kFastSize = 1u << kFastBits;

    void FillFastTable(const std::uint8_t* lengths, unsigned count) {
        std::memset(fast_, 0, sizeof fast_);
        unsigned next[kMaxBits + 1] = {};
        unsigned code = 0;
        for (unsigned bits = 1; bits <= kMaxBits; ++bits) {
            // The first code of each length follows the last one of the length before, with a zero
            // appended. Lengths 1, 2, 2 give 0 for length 1 and (0 + 1) << 1 = 2, binary 10, for
            // length 2.
            code = (code + (bits > 1 ? counts_[bits - 1] : 0u)) << 1;
            next[bits] = code;
        }
        for (unsigned symbol = 0; symbol < count; ++symbol) {
            const unsigned bits = lengths[symbol];
            if (bits == 0) continue;
            const unsigned assigned = next[bits]++;
            if (bits > kFastBits) continue;
            unsigned reversed = 0;  // the stream holds a code's first bit lowest
            for (unsigned i = 0; i < bits; ++i) reversed |= ((assigned >> i) & 1u) << (bits - 1 - i);
            // The bits above the code belong to whatever follows it, so each index with the same
            // low bits gets the entry. Code 110 reversed is 011, which fills 3, 11, 19 and so on.
            for (unsigned index = reversed; index < kFastSize; index += 1u << bits)
                fast_[index] = static_cast<std::uint16_t>(symbol << 4 | bits);
        }
    }

    int DecodeLong(BitReader& in) const {
        int code = 0;
        int first = 0;
        int index = 0;
        for (unsigned bits = 1; bits <= kMaxBits; ++bits) {
            code |= static_cast<int>(in.Take(1));
            const int count = counts_[bits];
            // first is the lowest code of this length and index the place of its symbol. With
            // lengths 1, 2, 2 and bits 1, 0, the second round has code 2, first 2 and index 1,
            // which gives symbols_[1].
            if (code - count < first) return symbols_[index + (code - first)];
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return -1;
    }

    // These have no initial values: Build must succeed before Decode is called.
    std::uint16_t counts_[kMaxBits + 1];
    std::uint16_t symbols_[kLiteralCodes];
    std::uint16_t fast_[kFastSize];  // symbol << 4 | length; 0: a longer code
};

struct Codes {
    HuffmanCode literals;
    HuffmanCode distances;
};

bool BuildFixed(Codes& codes) {
    std::uint8_t lengths[kLiteralCodes];
    std::memset(lengths, 8, 144);
    std::memset(lengths + 144, 9, 112);
    std::memset(lengths + 256, 7, 24);
    std::memset(lengths + 280, 8, 8);
    std::uint8_t distances[kDistanceCodes];
    std::memset(distances, 5, sizeof distances);
    // Thirty 5-bit distance codes leave two patterns unused, so the completeness test must be off.
    // Symbols 286 and 287 get codes here, but SkipSymbols refuses them.
    return codes.literals.Build(lengths, kLiteralCodes, false) &&
           codes.distances.Build(distances, kDistanceCodes, false);
}

bool ReadDynamic(BitReader& in, Codes& codes) {
    const unsigned literalCount = in.Take(5) + 257;
    const unsigned distanceCount = in.Take(5) + 1;
    const unsigned lengthCodeCount = in.Take(4) + 4;
    // The 5-bit fields can give 288 and 32, more than the lengths array below holds.
    if (literalCount > 286 || distanceCount > kDistanceCodes) return false;
    std::uint8_t lengthCodeLengths[19] = {};
    for (unsigned i = 0; i < lengthCodeCount; ++i)
        lengthCodeLengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(in.Take(3));
    HuffmanCode lengthCode;
    if (!lengthCode.Build(lengthCodeLengths, 19, true)) return false;
    std::uint8_t lengths[286 + kDistanceCodes] = {};
    const unsigned total = literalCount + distanceCount;
    // Literal and distance lengths form one sequence, and a repeat may cross from the first into
    // the second, so they are split after the loop.
    for (unsigned index = 0; index < total;) {
        if (in.Overrun()) return false;
        const int symbol = lengthCode.Decode(in);
        if (symbol < 0) return false;
        if (symbol < 16) {
            lengths[index++] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        std::uint8_t repeated = 0;
        unsigned times = 0;
        if (symbol == 16) {
            if (index == 0) return false;
            repeated = lengths[index - 1];
            times = 3 + in.Take(2);
        } else {
            times = symbol == 17 ? 3 + in.Take(3) : 11 + in.Take(7);
        }
        if (index + times > total) return false;
        std::memset(lengths + index, repeated, times);
        index += times;
    }
    // literalCount is at least 257, so this place belongs to the literals. Without an end code the
    // block could not finish.
    if (lengths[kEndOfBlock] == 0) return false;
    return codes.literals.Build(lengths, literalCount, true) &&
           codes.distances.Build(lengths + literalCount, distanceCount, true);
}

// The symbols of one Huffman block up to its end-of-block code; produced counts the
// bytes the stream stands for so far.
bool SkipSymbols(BitReader& in, const Codes& codes, std::uint64_t& produced) {
    for (;;) {
        // Zeros past the end may decode as a literal, which would otherwise keep this loop going
        // for ever.
        if (in.Overrun()) return false;
        const int symbol = codes.literals.Decode(in);
        if (symbol < 0) return false;
        if (symbol < static_cast<int>(kEndOfBlock)) {
            ++produced;
            continue;
        }
        if (symbol == static_cast<int>(kEndOfBlock)) return true;
        const unsigned lengthCode = static_cast<unsigned>(symbol) - 257;
        if (lengthCode >= 29) return false;
        const unsigned length = kLengthBase[lengthCode] + in.Take(kLengthExtra[lengthCode]);
        const int distanceCode = codes.distances.Decode(in);
        if (distanceCode < 0 || distanceCode >= static_cast<int>(kDistanceCodes)) return false;
        const unsigned distance = kDistanceBase[distanceCode] + in.Take(kDistanceExtra[distanceCode]);
        // Compared before the length is added: after one byte, distance 1 with length 10 is valid,
        // as a match may overlap its own output.
        if (distance > produced) return false;
        produced += length;
    }
}

bool SkipStored(BitReader& in, std::uint64_t& produced) {
    in.AlignToByte();
    const unsigned length = in.Take(16);
    const unsigned complement = in.Take(16);
    // A length of 5 needs the complement 0xFFFA. Length 0 is valid and produces nothing.
    if (length != (~complement & 0xFFFFu)) return false;
    in.Skip(8ull * length);
    produced += length;
    return true;
}

}  // namespace

bool FindLastBlock(const unsigned char* data, std::size_t size, std::uint64_t& lastHeader, std::uint64_t& end) {
    BitReader in(data, size);
    Codes fixed;
    Codes dynamic;
    bool fixedBuilt = false;
    std::uint64_t produced = 0;
    for (;;) {
        const std::uint64_t header = in.Position();
        const bool final = in.Take(1) != 0;
        const unsigned type = in.Take(2);
        bool ok = false;
        if (type == 0) {
            ok = SkipStored(in, produced);
        } else if (type == 1) {
            // Built at the first fixed block and reused, since these lengths do not depend on the
            // stream.
            if (!fixedBuilt && !BuildFixed(fixed)) return false;
            fixedBuilt = true;
            ok = SkipSymbols(in, fixed, produced);
        } else if (type == 2) {
            ok = ReadDynamic(in, dynamic) && SkipSymbols(in, dynamic, produced);
        }
        // Type 3 leaves ok false. Overrun is tested again because a stored block skips its bytes
        // without looking at them, and an end code may be read from the zeros past the data.
        if (!ok || in.Overrun()) return false;
        if (final) {
            lastHeader = header;
            end = in.Position();
            // An end at bit 13 needs a size of exactly 2. Both outputs are already set when this
            // answers false, so they count only on true.
            return (end + 7) / 8 == size;
        }
    }
}

}  // namespace deflateblocks
