// Not Win32: the few crypto primitives the host libraries build their secrets on
// (password hashes, unique keys, sealed settings, the restore journal's codes). On
// OpenSSL on Linux (Crypto.cpp) and on Windows' own CNG there (windows/Crypto.cpp); both
// give the same bytes for the same inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace hostcrypto {

constexpr std::size_t kSha256Length = 32;
constexpr std::size_t kGcmKeyLength = 32;  // AES-256
constexpr std::size_t kGcmNonceLength = 12;
constexpr std::size_t kGcmTagLength = 16;

// size random bytes from the system's generator; false when it has none.
bool Random(unsigned char* bytes, std::size_t size);

// PBKDF2 with HMAC-SHA256; false when the library fails.
bool Pbkdf2Sha256(std::string_view password, const unsigned char* salt, std::size_t saltSize, std::uint32_t iterations,
                  unsigned char* out, std::size_t outSize);

// HMAC-SHA256 of first then second, one after the other.
bool HmacSha256(std::string_view key, std::string_view first, std::string_view second,
                unsigned char (&code)[kSha256Length]);

// AES-256-GCM: out gets size bytes of ciphertext, tag the code over aad and them; Open
// writes the clear text only when the tag proves both (false otherwise, clear wiped).
bool Aes256GcmSeal(const unsigned char* key, const unsigned char* nonce, std::string_view aad,
                   const unsigned char* clear, std::size_t size, unsigned char* out, unsigned char* tag);
bool Aes256GcmOpen(const unsigned char* key, const unsigned char* nonce, std::string_view aad, const unsigned char* in,
                   std::size_t size, const unsigned char* tag, unsigned char* clear);

// Compares in a time that does not depend on where the bytes differ.
bool SameBytes(const void* a, const void* b, std::size_t size);
// Wipes memory in a way the compiler keeps.
void Cleanse(void* data, std::size_t size);

}  // namespace hostcrypto
