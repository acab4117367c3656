/*
 * Computes HMAC-SHA-256 codes with OpenSSL, each covering an earlier code followed by a text, so a
 * change in either alters the result. The helpers fill buffers with random bytes, turn codes into
 * lowercase hex and back, and compare them.
 */
#include "host/utility/zip/HmacSha256.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

namespace hmacsha256 {

bool Compute(std::string const& key, Code const& chained, std::string const& text, Code& code) {
    // Fetched once and kept for the life of the process, while each call gets a context of its
    // own.
    static EVP_MAC* const algorithm = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    if (algorithm == nullptr) return false;
    EVP_MAC_CTX* const context = EVP_MAC_CTX_new(algorithm);
    if (context == nullptr) return false;
    char digest[] = "SHA256";
    OSSL_PARAM const params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_end()};
    std::size_t length = 0;
    // The && chain stops at the first failing step, and the context is still freed below. The code
    // is meaningful only when the answer is true.
    bool const ok = EVP_MAC_init(context, reinterpret_cast<unsigned char const*>(key.data()), key.size(), params) == 1 &&
                    EVP_MAC_update(context, chained.data(), chained.size()) == 1 &&
                    EVP_MAC_update(context, reinterpret_cast<unsigned char const*>(text.data()), text.size()) == 1 &&
                    EVP_MAC_final(context, code.data(), &length, code.size()) == 1 && length == kLength;
    EVP_MAC_CTX_free(context);
    return ok;
}

// RAND_bytes takes an int, so size must fit in one.
bool Random(unsigned char* bytes, std::size_t size) { return RAND_bytes(bytes, static_cast<int>(size)) == 1; }

std::string ToHex(Code const& code) {
    static char const digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * kLength);
    for (unsigned char const byte : code) {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

namespace {
int Digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
}  // namespace

// Capital digits are refused, as ToHex writes none. A bad digit midway leaves the earlier bytes of
// code already overwritten.
bool FromHex(std::string const& hex, Code& code) {
    if (hex.size() != 2 * kLength) return false;
    for (std::size_t i = 0; i < kLength; ++i) {
        int const high = Digit(hex[2 * i]), low = Digit(hex[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        code[i] = static_cast<unsigned char>(high << 4 | low);
    }
    return true;
}

// CRYPTO_memcmp takes the same time wherever the codes differ, so timing does not reveal how many
// leading bytes match.
bool Same(Code const& a, Code const& b) { return CRYPTO_memcmp(a.data(), b.data(), kLength) == 0; }

}  // namespace hmacsha256
