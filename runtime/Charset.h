// Character sets of the system: the Windows-1252 capitalisation table, and the
// conversions between Windows-1252, UTF-8 and the DOS code page 850.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace charset_detail {
constexpr std::array<unsigned char, 256> MakeFoldTable() {
    std::array<unsigned char, 256> table{};
    for (int i = 0; i < 256; ++i) table[i] = static_cast<unsigned char>(i);
    for (int c = 'a'; c <= 'z'; ++c) table[c] = static_cast<unsigned char>(c - 32);
    for (int c = 224; c <= 253; ++c)
        if (c != 247 && c != 240) table[c] = static_cast<unsigned char>(c - 32);
    return table;
}
inline constexpr std::array<unsigned char, 256> kFold = MakeFoldTable();
}  // namespace charset_detail

// Capital form of a Windows-1252 byte: a-z become A-Z, 224..253 become 192..221
// except 247 (division sign) and 240 (eth); every other byte is unchanged.
// Inline: it sits in every per-file comparison, hash and match.
constexpr unsigned char FoldCase1252(unsigned char c) noexcept { return charset_detail::kFold[c]; }
// Inverse of FoldCase1252 on the capitals it produces.
unsigned char LowerCase1252(unsigned char c) noexcept;

// Unicode code point of a Windows-1252 byte. The five bytes the code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same value.
char32_t Cp1252ToUnicode(unsigned char c) noexcept;
// Windows-1252 byte of a code point; false when the code page has none.
bool UnicodeToCp1252(char32_t code, unsigned char& out) noexcept;

// Windows-1252 text to UTF-8 (always lossless).
std::string Cp1252ToUtf8(std::string_view text);
// UTF-8 text to Windows-1252. Characters without a Windows-1252 form and malformed
// sequences become '?'; *lossless (when given) tells whether that happened.
std::string Utf8ToCp1252(std::string_view utf8, bool* lossless = nullptr);
// DOS code page 850 text to Windows-1252. The box-drawing, block and other
// characters Windows-1252 has no form for become '?'; 0x00-0x7F pass unchanged.
std::string Cp850ToCp1252(std::string_view oem);

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text) noexcept;
// The well-formed UTF-8 sequence at text[pos] (pos < text.size()) in the same sense:
// its length, with its code point in code; 0 when the bytes there start none.
std::size_t DecodeUtf8(std::string_view text, std::size_t pos, char32_t& code) noexcept;
