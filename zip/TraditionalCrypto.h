// TraditionalCrypto: decryption of the traditional PKWARE encryption of ZIP entries.
//
// An entry's data is a 12-byte encryption header, then the ciphertext. Three 32-bit keys,
// started from the password and moved on by each plain byte through CRC-32, make the
// keystream. The header's last byte is a check byte: the high byte of the entry's CRC,
// or of its DOS time when a data descriptor follows the data. A wrong password passes
// that check once in 256 tries; the CRC of the data then tells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace traditionalcrypto {

constexpr std::size_t kHeaderLength = 12;

class Decryptor {
public:
    // Starts the keys from the password and decrypts the header (a copy of it): false
    // when its check byte is neither crcCheck nor timeCheck.
    bool Start(const std::string& password, const unsigned char* header, std::uint8_t crcCheck, std::uint8_t timeCheck);
    // Decrypts size bytes of ciphertext in place.
    void Update(unsigned char* data, std::size_t size);

private:
    void Mix(unsigned char plain);
    std::uint32_t keys_[3] = {};
};

}  // namespace traditionalcrypto
