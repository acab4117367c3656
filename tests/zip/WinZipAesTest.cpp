// Known answers of the WinZip AES primitives, the same on every build (OpenSSL on Linux,
// CNG on Windows): an entry computed apart (PBKDF2-HMAC-SHA1, AES-256 in counter mode
// from 1, little-endian, HMAC-SHA1 of the ciphertext cut to 10 bytes).
#include "zip/WinZipAes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kPassword = "Mot de passe \xE9t\xE9";  // Windows-1252 bytes
const unsigned char kSalt[16] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                                 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f};
const unsigned char kVerifier[2] = {0x93, 0x8e};
// 41 bytes make two full 16-byte AES blocks and a last one of 9, so the vector also covers a
// partial final block.
const std::string kPlain = "La sauvegarde du 14 juillet, 41 octets.!!";
const std::string kCipher =
    "\x68\x8c\x53\x86\x4b\xf9\xb0\xdd\xee\xb9\xec\x0c\x01\x21\xf8\xdc\x74\x5d\xed\x96\x61"
    "\x3e\x6a\xf5\x1b\xed\x61\x39\xf2\xd9\xc4\xbc\x99\x93\x2d\x04\x56\x73\x6e\x35\xbc";
const unsigned char kCode[10] = {0x8d, 0xb3, 0x52, 0x98, 0x6f, 0xb5, 0xd7, 0xe9, 0xea, 0x4d};

// Update works in place, so the tests hand it the string's own storage; the pointer holds only
// while the string is not resized.
unsigned char* Bytes(std::string& text) { return reinterpret_cast<unsigned char*>(text.data()); }

TEST(WinZipAesTest, AKnownEntryDecryptsInUnevenChunksAndAuthenticates) {
    ASSERT_EQ(winzipaes::SaltLength(winzipaes::kWriteStrength), sizeof kSalt);
    EXPECT_TRUE(winzipaes::Decryptor::PasswordPasses(kPassword, 3, kSalt, kVerifier));
    EXPECT_FALSE(winzipaes::Decryptor::PasswordPasses("Mot de passe ete", 3, kSalt, kVerifier));

    winzipaes::Decryptor decryptor;
    ASSERT_TRUE(decryptor.Start(kPassword, 3, kSalt, kVerifier));
    std::string data = kCipher;
    decryptor.Update(Bytes(data), 7);  // a chunk ending inside the first block
    // Bytes 7 to 26: this chunk starts inside the first block and ends inside the second (16 to
    // 31), so the keystream position must carry over between calls. The last call takes the
    // remaining 41 - 27 = 14 bytes.
    decryptor.Update(Bytes(data) + 7, 20);
    decryptor.Update(Bytes(data) + 27, data.size() - 27);
    EXPECT_EQ(data, kPlain);
    EXPECT_TRUE(decryptor.Authentic(kCode));
}

TEST(WinZipAesTest, AChangedByteOrAWrongPasswordIsRefused) {
    winzipaes::Decryptor decryptor;
    EXPECT_FALSE(decryptor.Start("autre", 3, kSalt, kVerifier));
    // The same object starts again after a refused Start, so a refusal must not spoil the next
    // one.
    ASSERT_TRUE(decryptor.Start(kPassword, 3, kSalt, kVerifier));
    std::string data = kCipher;
    data[30] = static_cast<char>(data[30] ^ 1);
    decryptor.Update(Bytes(data), data.size());
    // Counter mode decrypts any bytes, so Update cannot notice the flipped bit; the code over the
    // ciphertext is what reveals it.
    EXPECT_FALSE(decryptor.Authentic(kCode));
    EXPECT_FALSE(decryptor.Start(kPassword, 4, kSalt, kVerifier));  // no such strength
}

TEST(WinZipAesTest, EncryptedEntriesHaveTheirOwnSaltAndDecryptBack) {
    winzipaes::Encryptor first, second;
    ASSERT_TRUE(first.Start(kPassword, winzipaes::kWriteStrength));
    ASSERT_TRUE(second.Start(kPassword, winzipaes::kWriteStrength));
    ASSERT_EQ(first.LeadLength(), sizeof kSalt + winzipaes::kVerifierLength);
    EXPECT_NE(std::string(reinterpret_cast<const char*>(first.Lead()), sizeof kSalt),
              std::string(reinterpret_cast<const char*>(second.Lead()), sizeof kSalt));

    std::string data = kPlain;
    first.Update(Bytes(data), 5);
    first.Update(Bytes(data) + 5, data.size() - 5);
    ASSERT_TRUE(first.Finish());
    EXPECT_NE(data, kPlain);

    winzipaes::Decryptor decryptor;
    // Lead() holds the 16-byte salt followed by the 2-byte verifier, so the verifier starts at
    // offset 16. The literal 3 has to match kWriteStrength.
    ASSERT_TRUE(decryptor.Start(kPassword, 3, first.Lead(), first.Lead() + sizeof kSalt));
    decryptor.Update(Bytes(data), data.size());
    EXPECT_EQ(data, kPlain);
    EXPECT_TRUE(decryptor.Authentic(first.Code()));
}

}  // namespace
