// The host's crypto primitives on OpenSSL.
#include "platform/Crypto.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <limits>
#include <memory>
#include <string>

namespace hostcrypto {

namespace {

const unsigned char* Bytes(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

// The OpenSSL calls below take int lengths, so a larger size_t has to be refused before the cast
// changes its value.
bool FitsInt(std::size_t size) { return size <= static_cast<std::size_t>(std::numeric_limits<int>::max()); }

struct CipherDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter>;

}  // namespace

bool Random(unsigned char* bytes, std::size_t size) {
    return FitsInt(size) && RAND_bytes(bytes, static_cast<int>(size)) == 1;
}

// Fills exactly outSize bytes. Zero iterations are refused here, as is any size or count that an
// int cannot hold, so no cast below can turn negative.
bool Pbkdf2Sha256(std::string_view password, const unsigned char* salt, std::size_t saltSize, std::uint32_t iterations,
                  unsigned char* out, std::size_t outSize) {
    if (!FitsInt(password.size()) || !FitsInt(saltSize) || !FitsInt(outSize) || iterations == 0 ||
        iterations > static_cast<std::uint32_t>(std::numeric_limits<int>::max()))
        return false;
    return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, static_cast<int>(saltSize),
                             static_cast<int>(iterations), EVP_sha256(), static_cast<int>(outSize), out) == 1;
}

// Same checks as Pbkdf2Sha256, but the derived bytes differ for the same input, so the two cannot
// be swapped for existing data.
bool Pbkdf2Sha1(std::string_view password, const unsigned char* salt, std::size_t saltSize, std::uint32_t iterations,
                unsigned char* out, std::size_t outSize) {
    if (!FitsInt(password.size()) || !FitsInt(saltSize) || !FitsInt(outSize) || iterations == 0 ||
        iterations > static_cast<std::uint32_t>(std::numeric_limits<int>::max()))
        return false;
    return PKCS5_PBKDF2_HMAC_SHA1(password.data(), static_cast<int>(password.size()), salt, static_cast<int>(saltSize),
                                  static_cast<int>(iterations), static_cast<int>(outSize), out) == 1;
}

namespace {

struct MacDeleter {
    void operator()(EVP_MAC_CTX* context) const { EVP_MAC_CTX_free(context); }
};

// This thread's HMAC context, keyed once: a journal codes every line with one key, and
// setting a key up costs more than coding a line. Its copy of the key is wiped when it
// changes and when the thread ends.
class KeyedMac {
public:
    ~KeyedMac() { Forget(); }
    // Returns a context ready for a new message, or null on failure. The context stays owned by
    // this object and is valid until the next call with another key, so callers must not free it.
    EVP_MAC_CTX* For(std::string_view key) {
        // Sizes are compared first because SameBytes reads key.size() bytes from both sides. A
        // null key tells EVP_MAC_init to start a new message with the key already set, which is
        // the saving this class exists for.
        if (context_ && key.size() == key_.size() && SameBytes(key.data(), key_.data(), key.size()))
            return EVP_MAC_init(context_.get(), nullptr, 0, nullptr) == 1 ? context_.get() : nullptr;
        Forget();
        // Fetched once for the process and shared by its threads; it is kept until exit.
        static EVP_MAC* const algorithm = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
        if (algorithm == nullptr) return nullptr;
        context_.reset(EVP_MAC_CTX_new(algorithm));
        char digest[] = "SHA256";
        OSSL_PARAM const params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                     OSSL_PARAM_construct_end()};
        // If keying fails, the context is dropped while key_ is still empty, so the next call
        // starts afresh and cannot take a half-made context for a keyed one.
        if (!context_ || EVP_MAC_init(context_.get(), Bytes(key), key.size(), params) != 1) {
            context_.reset();
            return nullptr;
        }
        key_.assign(key.data(), key.size());
        return context_.get();
    }

private:
    // The bytes are wiped before clear(), which only resets the length and would leave the key in
    // the buffer.
    void Forget() {
        if (!key_.empty()) Cleanse(key_.data(), key_.size());
        key_.clear();
        context_.reset();
    }
    std::unique_ptr<EVP_MAC_CTX, MacDeleter> context_;
    std::string key_;
};

}  // namespace

// Codes first followed by second as one message, which spares callers a joined copy: "ab" with "c"
// gives the same code as "abc" with an empty second part.
bool HmacSha256(std::string_view key, std::string_view first, std::string_view second,
                unsigned char (&code)[kSha256Length]) {
    thread_local KeyedMac keyed;
    EVP_MAC_CTX* const context = keyed.For(key);
    std::size_t length = 0;
    return context != nullptr && EVP_MAC_update(context, Bytes(first), first.size()) == 1 &&
           EVP_MAC_update(context, Bytes(second), second.size()) == 1 &&
           EVP_MAC_final(context, code, &length, kSha256Length) == 1 && length == kSha256Length;
}

// The key is 32 bytes and the nonce 12, GCM's default, since no other length is set. A nonce must
// not be used twice with one key. The output is as long as the input, and the tag goes out
// separately.
bool Aes256GcmSeal(const unsigned char* key, const unsigned char* nonce, std::string_view aad,
                   const unsigned char* clear, std::size_t size, unsigned char* out, unsigned char* tag) {
    if (!FitsInt(size) || !FitsInt(aad.size())) return false;
    Cipher cipher(EVP_CIPHER_CTX_new());
    int length = 0;
    int finalLength = 0;
    // The order is fixed: the additional data goes in first, with a null output, then the text,
    // and the tag can be read only after the final step. The second update overwrites length, so
    // out + length is the end of the text.
    return cipher && EVP_EncryptInit_ex(cipher.get(), EVP_aes_256_gcm(), nullptr, key, nonce) == 1 &&
           EVP_EncryptUpdate(cipher.get(), nullptr, &length, Bytes(aad), static_cast<int>(aad.size())) == 1 &&
           EVP_EncryptUpdate(cipher.get(), out, &length, clear, static_cast<int>(size)) == 1 &&
           EVP_EncryptFinal_ex(cipher.get(), out + length, &finalLength) == 1 &&
           EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kGcmTagLength), tag) == 1;
}

// Decrypted bytes reach clear before the tag has been checked, so the caller may use them only
// when this returns true.
bool Aes256GcmOpen(const unsigned char* key, const unsigned char* nonce, std::string_view aad, const unsigned char* in,
                   std::size_t size, const unsigned char* tag, unsigned char* clear) {
    if (!FitsInt(size) || !FitsInt(aad.size())) return false;
    Cipher cipher(EVP_CIPHER_CTX_new());
    int length = 0;
    // The expected tag is set before the final step, because that step does the comparison and
    // fails on a mismatch. The const_cast is there because the ctrl call takes a non-const
    // pointer.
    const bool ok = cipher && EVP_DecryptInit_ex(cipher.get(), EVP_aes_256_gcm(), nullptr, key, nonce) == 1 &&
                    EVP_DecryptUpdate(cipher.get(), nullptr, &length, Bytes(aad), static_cast<int>(aad.size())) == 1 &&
                    EVP_DecryptUpdate(cipher.get(), clear, &length, in, static_cast<int>(size)) == 1 &&
                    EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kGcmTagLength),
                                        const_cast<unsigned char*>(tag)) == 1 &&
                    EVP_DecryptFinal_ex(cipher.get(), clear + length, &length) == 1;
    // Wipes the unauthenticated text, so clear must have room for size bytes even when the call
    // fails.
    if (!ok) Cleanse(clear, size);
    return ok;
}

struct AesBlocks::State {
    Cipher cipher{EVP_CIPHER_CTX_new()};
};

AesBlocks::AesBlocks() = default;
// Defaulted here rather than in the header because destroying state_ needs the complete State
// type.
AesBlocks::~AesBlocks() = default;
AesBlocks::AesBlocks(AesBlocks&&) noexcept = default;
AesBlocks& AesBlocks::operator=(AesBlocks&&) noexcept = default;

// Accepts keys of 16, 24 or 32 bytes. A failed call also drops the previous key, so Encrypt then
// refuses until a later SetKey succeeds.
bool AesBlocks::SetKey(const unsigned char* key, std::size_t length) {
    const EVP_CIPHER* const cipher = length == 16   ? EVP_aes_128_ecb()
                                     : length == 24 ? EVP_aes_192_ecb()
                                     : length == 32 ? EVP_aes_256_ecb()
                                                    : nullptr;
    state_ = std::make_unique<State>();
    if (cipher != nullptr && state_->cipher &&
        EVP_EncryptInit_ex(state_->cipher.get(), cipher, nullptr, key, nullptr) == 1 &&
        EVP_CIPHER_CTX_set_padding(state_->cipher.get(), 0) == 1)
        return true;
    state_.reset();
    return false;
}

// Each block is encrypted on its own (ECB), so any chaining or counter is up to the caller. Only
// whole blocks are taken: 48 bytes pass, 40 are refused.
bool AesBlocks::Encrypt(const unsigned char* in, std::size_t size, unsigned char* out) {
    int length = 0;
    return state_ && size % kAesBlockLength == 0 && FitsInt(size) &&
           EVP_EncryptUpdate(state_->cipher.get(), out, &length, in, static_cast<int>(size)) == 1 &&
           static_cast<std::size_t>(length) == size;
}

struct HmacSha1::State {
    std::unique_ptr<EVP_MAC_CTX, MacDeleter> context;
};

HmacSha1::HmacSha1() = default;
HmacSha1::~HmacSha1() = default;
HmacSha1::HmacSha1(HmacSha1&&) noexcept = default;
HmacSha1& HmacSha1::operator=(HmacSha1&&) noexcept = default;

// Begins a new message and discards one in progress. On failure state_ is null, which makes Update
// and Finish return false.
bool HmacSha1::Start(const unsigned char* key, std::size_t length) {
    static EVP_MAC* const algorithm = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    state_ = std::make_unique<State>();
    if (algorithm != nullptr) state_->context.reset(EVP_MAC_CTX_new(algorithm));
    char digest[] = "SHA1";
    OSSL_PARAM const params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_end()};
    // EVP_MAC_init reads a null key as "keep the current one", so an empty key needs a real
    // address with length 0.
    static const unsigned char noKey = 0;
    if (state_->context && EVP_MAC_init(state_->context.get(), length == 0 ? &noKey : key, length, params) == 1)
        return true;
    state_.reset();
    return false;
}

// An empty piece succeeds without reaching OpenSSL, so data may be null when size is 0.
bool HmacSha1::Update(const unsigned char* data, std::size_t size) {
    return state_ && (size == 0 || EVP_MAC_update(state_->context.get(), data, size) == 1);
}

// Ends the message whether or not it succeeds; another code needs a new Start, key included.
bool HmacSha1::Finish(unsigned char (&code)[kSha1Length]) {
    std::size_t length = 0;
    const bool ok =
        state_ && EVP_MAC_final(state_->context.get(), code, &length, kSha1Length) == 1 && length == kSha1Length;
    state_.reset();
    return ok;
}

// The time taken does not depend on where the bytes differ, which memcmp doesn't promise. Both
// buffers must hold size bytes.
bool SameBytes(const void* a, const void* b, std::size_t size) { return CRYPTO_memcmp(a, b, size) == 0; }

// Unlike a memset just before a buffer is released, this is not optimized away.
void Cleanse(void* data, std::size_t size) { OPENSSL_cleanse(data, size); }

}  // namespace hostcrypto
