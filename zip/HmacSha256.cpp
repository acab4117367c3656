/*
 * Computes codes that can be chained, each covering the previous code's bytes and then the new
 * text, and converts them to hexadecimal and back.
 */
#include "zip/HmacSha256.h"

#include "platform/Crypto.h"
#include "runtime/TextEscape.h"

#include <algorithm>
#include <iterator>

namespace hmacsha256 {

bool Compute(std::string const& key, Code const& chained, std::string const& text, Code& code) {
    unsigned char out[hostcrypto::kSha256Length];
    std::string_view const previous(reinterpret_cast<char const*>(chained.data()), chained.size());
    if (!hostcrypto::HmacSha256(key, previous, text, out)) return false;
    // Copied only on success, so a failure leaves code untouched, and chained may be the same
    // object as code.
    std::copy(std::begin(out), std::end(out), code.begin());
    return true;
}

bool Random(unsigned char* bytes, std::size_t size) { return hostcrypto::Random(bytes, size); }

std::string ToHex(Code const& code) { return HexText(code.data(), code.size()); }

namespace {
int Digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    // Upper-case digits are refused too, as ToHex's form is lower case.
    return -1;
}
}  // namespace

bool FromHex(std::string const& hex, Code& code) {
    if (hex.size() != 2 * kLength) return false;
    for (std::size_t i = 0; i < kLength; ++i) {
        int const high = Digit(hex[2 * i]), low = Digit(hex[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        // "4f" gives 4 << 4 | 15 = 79. A bad digit later on leaves the earlier bytes already
        // replaced.
        code[i] = static_cast<unsigned char>(high << 4 | low);
    }
    return true;
}

bool Same(Code const& a, Code const& b) { return hostcrypto::SameBytes(a.data(), b.data(), kLength); }

}  // namespace hmacsha256
