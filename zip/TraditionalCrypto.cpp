/*
 * Start sets the keys from the password and runs them through the header, and Update carries on
 * from that state, so the ciphertext must follow in order, in chunks of any size.
 */
#include "zip/TraditionalCrypto.h"

#include <zlib.h>

namespace traditionalcrypto {
namespace {

const z_crc_t* const kCrcTable = get_crc_table();

std::uint32_t CrcByte(std::uint32_t crc, unsigned char byte) {
    return static_cast<std::uint32_t>(kCrcTable[(crc ^ byte) & 0xFF]) ^ (crc >> 8);
}

}  // namespace

void Decryptor::Mix(unsigned char plain) {
    keys_[0] = CrcByte(keys_[0], plain);
    keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813u + 1;
    keys_[2] = CrcByte(keys_[2], static_cast<unsigned char>(keys_[1] >> 24));
}

void Decryptor::Update(unsigned char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint32_t temp = (keys_[2] | 2) & 0xFFFF;
        data[i] = static_cast<unsigned char>(data[i] ^ static_cast<unsigned char>((temp * (temp ^ 1)) >> 8));
        // The keys advance on the plain byte, so this has to come after the XOR.
        Mix(data[i]);
    }
}

bool Decryptor::Start(const std::string& password, const unsigned char* header, std::uint8_t crcCheck,
                      std::uint8_t timeCheck) {
    keys_[0] = 0x12345678u;
    keys_[1] = 0x23456789u;
    keys_[2] = 0x34567890u;
    for (const char c : password) Mix(static_cast<unsigned char>(c));
    unsigned char copy[kHeaderLength];
    for (std::size_t i = 0; i < kHeaderLength; ++i) copy[i] = header[i];
    // Besides revealing the check byte, this moves the keys past the header, to where the entry's
    // data begins.
    Update(copy, kHeaderLength);
    return copy[kHeaderLength - 1] == crcCheck || copy[kHeaderLength - 1] == timeCheck;
}

}  // namespace traditionalcrypto
