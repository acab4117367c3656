// Not Win32: the few crypto primitives the host libraries build their secrets on
// (password hashes, unique keys, sealed settings, the restore journal's codes). On
// OpenSSL on Linux (Crypto.cpp) and on Windows' own CNG there (windows/Crypto.cpp); both
// give the same bytes for the same inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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

// PBKDF2 with HMAC-SHA1 (the key derivation of WinZip AES); false when the library fails.
bool Pbkdf2Sha1(std::string_view password, const unsigned char* salt, std::size_t saltSize, std::uint32_t iterations,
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

constexpr std::size_t kAesBlockLength = 16;
constexpr std::size_t kSha1Length = 20;

// One AES key (16, 24 or 32 bytes) that encrypts blocks each on its own (ECB): the block
// function a counter mode is built on. Movable, not copyable; one thread at a time.
class AesBlocks {
public:
    AesBlocks();
    ~AesBlocks();
    AesBlocks(AesBlocks&&) noexcept;
    AesBlocks& operator=(AesBlocks&&) noexcept;

    // False for another key length or when the library fails.
    bool SetKey(const unsigned char* key, std::size_t length);
    // size (a multiple of kAesBlockLength) bytes of in, encrypted into out; false when not
    // keyed or when the library fails.
    bool Encrypt(const unsigned char* in, std::size_t size, unsigned char* out);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// HMAC-SHA1 of data given in pieces. Movable, not copyable; one thread at a time.
class HmacSha1 {
public:
    HmacSha1();
    ~HmacSha1();
    HmacSha1(HmacSha1&&) noexcept;
    HmacSha1& operator=(HmacSha1&&) noexcept;

    bool Start(const unsigned char* key, std::size_t length);
    bool Update(const unsigned char* data, std::size_t size);
    // The code of the pieces given since Start; the object must be started again after.
    bool Finish(unsigned char (&code)[kSha1Length]);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Compares in a time that does not depend on where the bytes differ.
bool SameBytes(const void* a, const void* b, std::size_t size);
// Wipes memory in a way the compiler keeps.
void Cleanse(void* data, std::size_t size);

}  // namespace hostcrypto
