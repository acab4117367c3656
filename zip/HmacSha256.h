// HmacSha256: the keyed checksum and the random bytes of the restore journal, on the
// host's crypto primitives (HostCrypto.h: OpenSSL, or CNG on Windows).
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace hmacsha256 {

constexpr std::size_t kLength = 32;
using Code = std::array<unsigned char, kLength>;

// HMAC-SHA256 of the two texts one after the other; false when the library fails.
bool Compute(std::string const& key, Code const& chained, std::string const& text, Code& code);
// size random bytes from the system's generator; false when it has none.
bool Random(unsigned char* bytes, std::size_t size);
// Lower-case hexadecimal, and back (false unless exactly 2 * kLength hex digits).
std::string ToHex(Code const& code);
bool FromHex(std::string const& hex, Code& code);
// Compares in a time that does not depend on where two codes differ.
bool Same(Code const& a, Code const& b);

}  // namespace hmacsha256
