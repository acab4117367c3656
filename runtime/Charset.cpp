/*
 * Converts text between Windows-1252, UTF-8 and code page 850, with Unicode code points as the
 * common form between the tables. DecodeUtf8 alone decides what well-formed UTF-8 is, so
 * IsValidUtf8 and Utf8ToCp1252 agree on where a sequence is malformed. The tables are constants
 * and no function keeps state, so calls may come in any order.
 */
#include "runtime/Charset.h"

#include <array>
#include <cstdint>

namespace {

// Starts with every byte mapped to itself, then points each capital back at the letter that folds
// to it: 97 folds to 65, so table[65] becomes 97. Folding leaves 240 and 247 alone, so 208 and 215
// keep their own value here. This works because no two small letters fold to the same capital.
constexpr std::array<unsigned char, 256> MakeLowerTable() {
    std::array<unsigned char, 256> table{};
    for (int i = 0; i < 256; ++i) table[i] = static_cast<unsigned char>(i);
    constexpr auto fold = charset_detail::MakeFoldTable();
    for (int c = 0; c < 256; ++c)
        if (fold[c] != c) table[fold[c]] = static_cast<unsigned char>(c);
    return table;
}

constexpr auto kLower = MakeLowerTable();

// Windows-1252 0x80..0x9F; the undefined bytes keep their own value (C1 controls).
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// DOS code page 850, 0x80..0xFF, as Unicode.
constexpr char16_t kCp850High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C,
    0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, 0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6,
    0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

// The size of the code picks the number of bytes: 0x20AC lies below 0x10000 and is written as E2
// 82 AC. Nothing here rejects surrogates or codes above 0x10FFFF; the codes passed in come from
// Cp1252ToUnicode, which gives none.
void AppendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

unsigned char LowerCase1252(unsigned char c) noexcept { return kLower[c]; }

// code is already being written while the bytes are checked, so its value means something only
// when the result is not 0.
std::size_t DecodeUtf8(std::string_view text, std::size_t pos, char32_t& code) noexcept {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    std::size_t length;
    // Smallest code point that needs this many bytes; a smaller result is an overlong form, as E0
    // 80 80, which decodes to 0.
    char32_t minimum;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    // 0xC0 and 0xC1 are left out because they could start only overlong forms, and 0x80 to 0xBF
    // because they only continue a sequence.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        minimum = 0x10000;
    } else
        return 0;
    // A sequence cut off by the end of the text is malformed; testing here keeps the loop from
    // reading past the end.
    if (text.size() - pos < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(pos + i);
        if ((next & 0xC0) != 0x80) return 0;
        code = (code << 6) | (next & 0x3F);
    }
    // The lead byte cannot rule these out alone: F4 90 80 80 decodes to 0x110000 and ED A0 80 to
    // the surrogate 0xD800.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

char32_t Cp1252ToUnicode(unsigned char c) noexcept { return (c >= 0x80 && c <= 0x9F) ? kCp1252High[c - 0x80] : c; }

// On false, out keeps its old value, so callers set the '?' themselves.
bool UnicodeToCp1252(char32_t code, unsigned char& out) noexcept {
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
        out = static_cast<unsigned char>(code);
        return true;
    }
    // Codes 0x80 to 0x9F are looked up too, so 0x81 maps to itself while 0x80, which is not in the
    // table, fails. The index gives the byte: 0x2122 is found at 25, hence 0x99.
    for (int i = 0; i < 32; ++i) {
        if (kCp1252High[i] == code) {
            out = static_cast<unsigned char>(0x80 + i);
            return true;
        }
    }
    return false;
}

std::string Cp1252ToUtf8(std::string_view text) {
    std::string out;
    // An estimate only: bytes from 0x80 up grow to two or three, and the string grows further if
    // they are many.
    out.reserve(text.size() + text.size() / 4);
    for (char c : text) AppendUtf8(out, Cp1252ToUnicode(static_cast<unsigned char>(c)));
    return out;
}

std::string Utf8ToCp1252(std::string_view utf8, bool* lossless) {
    std::string out;
    out.reserve(utf8.size());
    bool exact = true;
    for (std::size_t pos = 0; pos < utf8.size();) {
        char32_t code = 0;
        std::size_t length = DecodeUtf8(utf8, pos, code);
        unsigned char byte = '?';
        if (length == 0) {
            length = 1;  // skip one byte of a malformed sequence
            exact = false;
        } else if (!UnicodeToCp1252(code, byte)) {
            byte = '?';
            exact = false;
        }
        out += static_cast<char>(byte);
        pos += length;
    }
    if (lossless) *lossless = exact;
    return out;
}

std::string Cp850ToCp1252(std::string_view oem) {
    std::string out;
    out.reserve(oem.size());
    for (char c : oem) {
        const unsigned char byte = static_cast<unsigned char>(c);
        unsigned char mapped = byte;
        // 0x82 goes through 0x00E9 to 0xE9. Bytes below 0x80 skip the lookup and keep the value
        // mapped started with.
        if (byte >= 0x80 && !UnicodeToCp1252(kCp850High[byte - 0x80], mapped)) mapped = '?';
        out += static_cast<char>(mapped);
    }
    return out;
}

// Empty text is valid, since the loop finds nothing to reject.
bool IsValidUtf8(std::string_view text) noexcept {
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t code = 0;
        const std::size_t length = DecodeUtf8(text, pos, code);
        if (length == 0) return false;
        pos += length;
    }
    return true;
}
