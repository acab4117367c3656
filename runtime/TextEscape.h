// Byte escapers shared by the writers of reports, URLs, JSON and keys: hexadecimal
// digits and percent-encoding. Which bytes stay plain is the caller's rule.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Two lower-case hexadecimal digits for each byte ("d\xE9" is "64e9").
std::string HexText(const unsigned char* bytes, std::size_t size);
inline std::string HexText(std::string_view bytes) {
    return HexText(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Each byte that keep refuses as '%' and two capital hexadecimal digits ("%E9").
std::string PercentEncoded(std::string_view bytes, bool (*keep)(unsigned char));
// The URL's unreserved ASCII characters (letters, digits, '-', '.', '_', '~').
bool IsUrlUnreserved(unsigned char c) noexcept;

// The HTML character reference of '&', '<', '>', '"' and '\'' (which text must not
// turn into markup or end an attribute with); nullptr for any other character.
const char* HtmlEntity(char32_t c) noexcept;
// The text with those five characters as their references; other bytes as they are.
std::string EscapedHtml(std::string_view text);

// The bytes of a percent-encoded text: "%" and two hexadecimal digits (either case)
// become that byte; any other '%' stays as written.
std::string PercentDecoded(std::string_view text);
