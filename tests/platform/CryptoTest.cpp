// The crypto primitives give the same known answers on every platform (OpenSSL
// on Linux, CNG on Windows), so a password hash, a sealed setting or a journal made on
// one checks on the other.
#include "platform/Crypto.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Gives two lower-case digits per byte, high half first, so 0x0b becomes "0b". Results can then be
// compared with string literals, and a mismatch prints in readable form.
std::string Hex(const unsigned char* bytes, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (std::size_t i = 0; i < size; ++i) {
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 15];
    }
    return hex;
}

// Builds consecutive byte values, so keys and nonces need no long tables: Range(100, 12) holds 100
// to 111. The cast keeps the low eight bits, so a run that passes 255 goes on from 0.
std::vector<unsigned char> Range(unsigned char first, std::size_t size) {
    std::vector<unsigned char> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(first + i);
    return bytes;
}

TEST(HostCryptoTest, Pbkdf2AndHmacGiveTheKnownAnswers) {
    struct Derivation {
        std::string password, salt;
        std::uint32_t iterations;
        std::size_t length;
        const char* expected;
    };
    // The first case asks for 64 bytes, two SHA-256 outputs, so the derivation has to go on to a
    // second block. The second has accented letters as single bytes (0xe9): the password is hashed
    // as the bytes it holds, and a caller passing UTF-8 would get another key.
    const Derivation derivations[] = {
        {"passwd", "salt", 1, 64,
         "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
         "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
        {"Mot de passe \xe9t\xe9", "0123456789abcdef", 1000, 32,
         "482cd3189b602429fee89e22ef4c9c7206c33da40d543dbdc1a64c2b8f1f0683"},
    };
    for (const Derivation& d : derivations) {
        SCOPED_TRACE(d.password);
        std::vector<unsigned char> out(d.length);
        ASSERT_TRUE(hostcrypto::Pbkdf2Sha256(d.password, reinterpret_cast<const unsigned char*>(d.salt.data()),
                                             d.salt.size(), d.iterations, out.data(), out.size()));
        EXPECT_EQ(Hex(out.data(), out.size()), d.expected);
    }

    unsigned char code[hostcrypto::kSha256Length];
    // The message in two parts is the message whole; an empty key is a key.
    ASSERT_TRUE(hostcrypto::HmacSha256("Jefe", "what do ya ", "want for nothing?", code));
    EXPECT_EQ(Hex(code, sizeof code), "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    ASSERT_TRUE(hostcrypto::HmacSha256("", "", "", code));
    EXPECT_EQ(Hex(code, sizeof code), "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
}

TEST(HostCryptoTest, GcmSealsToTheKnownAnswerAndOpensOnlyWhatItSealed) {
    const auto key = Range(0, 32);
    // Key and nonce are fixed because a known answer needs the same output at each run.
    const auto nonce = Range(100, 12);
    const std::string aad = "SauvegardeInternet:DURAND";
    const std::string clear = "secret \xe9t\xe9 2027";
    // GCM keeps the length of the text: 15 bytes in, 15 bytes out. The tag is stored apart and is
    // needed again to open.
    std::vector<unsigned char> sealed(clear.size());
    unsigned char tag[hostcrypto::kGcmTagLength];
    ASSERT_TRUE(hostcrypto::Aes256GcmSeal(key.data(), nonce.data(), aad,
                                          reinterpret_cast<const unsigned char*>(clear.data()), clear.size(),
                                          sealed.data(), tag));
    EXPECT_EQ(Hex(sealed.data(), sealed.size()), "3b7ebd141c9d76774a8b7fdaea575d");
    EXPECT_EQ(Hex(tag, sizeof tag), "bcc8d31173ea4c87de3d8ea1c57a81a7");

    std::string opened(clear.size(), '\0');
    const auto open = [&](const std::string& withAad, std::vector<unsigned char> in, const unsigned char* withTag) {
        // Filled with 'x' before each call, so that the zeros expected after a refusal can only
        // have been written by Aes256GcmOpen, and a text left from an earlier success can't pass
        // for a new one.
        opened.assign(clear.size(), 'x');
        return hostcrypto::Aes256GcmOpen(key.data(), nonce.data(), withAad, in.data(), in.size(), withTag,
                                         reinterpret_cast<unsigned char*>(opened.data()));
    };
    ASSERT_TRUE(open(aad, sealed, tag));
    EXPECT_EQ(opened, clear);
    // Another login, a changed byte, a changed tag: refused, and nothing of the text left.
    auto changed = sealed;
    // One bit of the fourth byte changes, 0x14 to 0x15; the length stays right, so only the tag
    // can tell.
    changed[3] ^= 1;
    unsigned char badTag[sizeof tag];
    std::copy(std::begin(tag), std::end(tag), badTag);
    // Changes the top bit of the last tag byte, 0xa7 to 0x27, which a comparison ending before the
    // sixteenth byte would miss.
    badTag[15] ^= 0x80;
    // The associated data is not encrypted but the tag covers it, so a sealed text moved to
    // another login doesn't open even with the right key, nonce and tag.
    EXPECT_FALSE(open("SauvegardeInternet:MARTIN", sealed, tag));
    EXPECT_EQ(opened, std::string(clear.size(), '\0'));
    EXPECT_FALSE(open(aad, changed, tag));
    EXPECT_FALSE(open(aad, sealed, badTag));

    // An empty secret still carries its tag.
    ASSERT_TRUE(hostcrypto::Aes256GcmSeal(key.data(), nonce.data(), aad, nullptr, 0, nullptr, tag));
    // With no text the tag depends on the key, the nonce and the associated data alone. Null
    // pointers are accepted here because the length is 0.
    EXPECT_EQ(Hex(tag, sizeof tag), "68ea6f72ad2e3013d5b1349cf5b566d6");
}

TEST(HostCryptoTest, RandomBytesDifferAndComparisonsSeeEveryByte) {
    unsigned char a[32] = {}, b[32] = {};
    ASSERT_TRUE(hostcrypto::Random(a, sizeof a));
    ASSERT_TRUE(hostcrypto::Random(b, sizeof b));
    // Two independent fills of 32 bytes are equal with a chance of 1 in 2^256, so equality here
    // means that Random left the buffers unfilled or repeated itself.
    EXPECT_FALSE(hostcrypto::SameBytes(a, b, sizeof a));
    std::copy(std::begin(a), std::end(a), std::begin(b));
    EXPECT_TRUE(hostcrypto::SameBytes(a, b, sizeof a));
    // Only the last byte differs now, so a comparison that stops short of the full length would
    // still answer true.
    b[31] ^= 1;
    EXPECT_FALSE(hostcrypto::SameBytes(a, b, sizeof a));
    hostcrypto::Cleanse(a, sizeof a);
    // The vector starts as 32 zero bytes and lives until the end of the statement. The array held
    // random bytes until now, so the zeros come from Cleanse.
    EXPECT_TRUE(hostcrypto::SameBytes(a, std::vector<unsigned char>(32).data(), sizeof a));
}

// The primitives of WinZip AES: PBKDF2-HMAC-SHA1 (RFC 6070), AES blocks (FIPS-197) and
// HMAC-SHA1 over pieces (RFC 2202).
TEST(HostCryptoTest, WinZipAesPrimitivesGiveTheKnownAnswers) {
    struct Derivation {
        std::string password, salt;
        std::uint32_t iterations;
        std::size_t length;
        const char* expected;
    };
    // SHA-1 gives 20 bytes a block. The last case asks for 25, so it takes one whole block and the
    // first 5 bytes of the next; the two before it differ in the iteration count alone.
    const Derivation derivations[] = {
        {"password", "salt", 1, 20, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
        {"password", "salt", 4096, 20, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25,
         "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
    };
    for (const Derivation& d : derivations) {
        SCOPED_TRACE(d.password + " " + std::to_string(d.iterations));
        std::vector<unsigned char> out(d.length);
        ASSERT_TRUE(hostcrypto::Pbkdf2Sha1(d.password, reinterpret_cast<const unsigned char*>(d.salt.data()),
                                           d.salt.size(), d.iterations, out.data(), out.size()));
        EXPECT_EQ(Hex(out.data(), out.size()), d.expected);
    }

    const auto plain = std::vector<unsigned char>{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                                  0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    struct Block {
        std::size_t keyLength;
        const char* expected;
    };
    // One plaintext under keys of 16, 24 and 32 bytes, which select AES-128, AES-192 and AES-256.
    // The output block stays 16 bytes for each.
    for (const Block b : {Block{16, "69c4e0d86a7b0430d8cdb78070b4c55a"}, Block{24, "dda97ca4864cdfe06eaf70a0ec0d7191"},
                          Block{32, "8ea2b7ca516745bfeafc49904b496089"}}) {
        SCOPED_TRACE(b.keyLength);
        hostcrypto::AesBlocks aes;
        // The key vector is a temporary that is gone after this statement, so the object has to
        // hold what Encrypt needs by itself.
        ASSERT_TRUE(aes.SetKey(Range(0, b.keyLength).data(), b.keyLength));
        // Two equal blocks must give two equal results. This shows that nothing is chained from
        // one block to the next; a mode of operation such as a counter is left to the caller.
        std::vector<unsigned char> twice(plain);
        twice.insert(twice.end(), plain.begin(), plain.end());
        std::vector<unsigned char> out(twice.size());
        ASSERT_TRUE(aes.Encrypt(twice.data(), twice.size(), out.data()));
        EXPECT_EQ(Hex(out.data(), out.size()), std::string(b.expected) + b.expected) << "each block on its own";
        EXPECT_FALSE(aes.Encrypt(twice.data(), 15, out.data())) << "not a whole block";
    }
    // AES has no 20-byte key, so SetKey must refuse it rather than pad or cut it.
    EXPECT_FALSE(hostcrypto::AesBlocks().SetKey(Range(0, 20).data(), 20));
    // Encrypt on an object that never got a key has to fail rather than run with a default one.
    EXPECT_FALSE(hostcrypto::AesBlocks().Encrypt(plain.data(), plain.size(), std::vector<unsigned char>(16).data()));

    hostcrypto::HmacSha1 mac;
    unsigned char code[hostcrypto::kSha1Length];
    const std::vector<unsigned char> key(20, 0x0b);
    ASSERT_TRUE(mac.Start(key.data(), key.size()));
    ASSERT_TRUE(mac.Update(reinterpret_cast<const unsigned char*>("Hi There"), 8));
    ASSERT_TRUE(mac.Finish(code));
    EXPECT_EQ(Hex(code, sizeof code), "b617318655057264e28bc0b6fb378c8ef146be00");
    const std::string jefe = "Jefe", data = "what do ya want for nothing?";
    // The same object serves a second code: Start after Finish takes a new key and drops the
    // earlier message.
    ASSERT_TRUE(mac.Start(reinterpret_cast<const unsigned char*>(jefe.data()), jefe.size()));
    // The message has 28 bytes, so Update gets five pieces of 5 and a last one of 3. The code must
    // not depend on where the pieces are cut.
    for (std::size_t at = 0; at < data.size(); at += 5)  // in pieces, one of them short
        ASSERT_TRUE(mac.Update(reinterpret_cast<const unsigned char*>(data.data()) + at,
                               std::min<std::size_t>(5, data.size() - at)));
    ASSERT_TRUE(mac.Finish(code));
    EXPECT_EQ(Hex(code, sizeof code), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
    EXPECT_FALSE(mac.Finish(code)) << "finished: started again before another code";
}

}  // namespace
