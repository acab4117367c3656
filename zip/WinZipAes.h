// WinZipAes: decryption and authentication of WinZip AES entries (AE-1, AE-2).
//
// An entry's data is salt, 2-byte password verifier, ciphertext, 10-byte
// authentication code. The keys come from PBKDF2-HMAC-SHA1 (1000 rounds) of the
// password and salt; the ciphertext is AES in counter mode (little-endian counter
// from 1), and the code is the first 10 bytes of HMAC-SHA1 of the ciphertext. The
// verifier only rejects most wrong passwords; the code proves the data, which
// matters most for AE-2 entries (7-Zip's), whose CRC is 0.
//
// One pass: each chunk of ciphertext is authenticated and decrypted in place
// (Decryptor), or encrypted in place and authenticated (Encryptor). The primitives are
// the platform's (platform/Crypto.h: OpenSSL on Linux, CNG on Windows).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace winzipaes {

constexpr std::size_t kVerifierLength = 2;
constexpr std::size_t kCodeLength = 10;
// Salt length for strength 1, 2, 3 (AES-128, 192, 256); 0 for another strength.
std::size_t SaltLength(int strength);

class Decryptor {
public:
    Decryptor();
    ~Decryptor();
    Decryptor(const Decryptor&) = delete;
    Decryptor& operator=(const Decryptor&) = delete;

    // Derives the keys; false when the password does not pass the verifier (or
    // the strength is unknown).
    bool Start(const std::string& password, int strength, const unsigned char* salt, const unsigned char* verifier);
    // Authenticates then decrypts size bytes of ciphertext in place.
    void Update(unsigned char* data, std::size_t size);
    // True when the stored code matches the ciphertext given so far.
    bool Authentic(const unsigned char* code);

    // Only the verifier test (one key derivation).
    static bool PasswordPasses(const std::string& password, int strength, const unsigned char* salt,
                               const unsigned char* verifier);

private:
    friend class Encryptor;  // the same keys and counter stream
    struct State;
    std::unique_ptr<State> state_;
};

// The strength the writer uses: AES-256.
constexpr int kWriteStrength = 3;

// The writing side: a new random salt for each entry, as AE-1 and AE-2 require.
// Movable, so that the keys can be derived and a small entry encrypted on one
// thread and the entry written on another.
class Encryptor {
public:
    Encryptor();
    ~Encryptor();
    Encryptor(Encryptor&&) noexcept;
    Encryptor& operator=(Encryptor&&) noexcept;

    // Derives the keys from the password and a new salt.
    bool Start(const std::string& password, int strength);
    bool Started() const { return leadLength_ != 0; }
    // The salt and the verifier that lead the entry's data, once started.
    const unsigned char* Lead() const { return lead_; }
    std::size_t LeadLength() const { return leadLength_; }
    // Encrypts size bytes in place and authenticates the ciphertext.
    void Update(unsigned char* data, std::size_t size);
    // Ends the authentication and frees the keys; Code() then holds the
    // kCodeLength bytes that end the entry's data.
    bool Finish();
    bool Finished() const { return finished_; }
    const unsigned char* Code() const { return code_; }

private:
    std::unique_ptr<Decryptor::State> state_;
    unsigned char lead_[16 + kVerifierLength] = {};
    unsigned char code_[kCodeLength] = {};
    std::size_t leadLength_ = 0;
    bool finished_ = false;
};

}  // namespace winzipaes
