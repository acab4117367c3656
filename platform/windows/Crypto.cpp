// The host's crypto primitives on Windows' own cryptography (CNG, bcrypt.dll): the same
// bytes as the OpenSSL implementation the other builds use.
#include "platform/windows/Layer.h"

#include "platform/Crypto.h"

#include <bcrypt.h>

#include <limits>
#include <vector>

namespace hostcrypto {

namespace {

// Wraps CNG for random bytes, key derivation, message codes and AES, reporting failure as false
// instead of throwing a CNG status. The algorithm handles come from one shared set opened on first
// use, and a provider that did not open stays null and is checked before use. One-shot calls build
// and destroy their key or hash inside the call, while AesBlocks and HmacSha1 keep theirs in a
// State between calls. Those two need SetKey or Start to succeed first, and a failure there leaves
// them without a State, so later calls return false.
bool Succeeded(NTSTATUS status) { return status >= 0; }

// CNG takes lengths as 32-bit ULONG. Without this check a 64-bit size of 4294967296 would be cast
// to 0 and the call would work on no data.
bool FitsUlong(std::size_t size) { return size <= std::numeric_limits<ULONG>::max(); }

// CNG declares even its input buffers as non-const pointers, so the const is cast away here; use
// it for buffers CNG only reads.
PUCHAR Bytes(const void* data) { return static_cast<PUCHAR>(const_cast<void*>(data)); }

// The providers, opened once for the process (CNG's handles may be shared by threads).
struct Providers {
    BCRYPT_ALG_HANDLE hmacSha256 = nullptr;
    BCRYPT_ALG_HANDLE hmacSha1 = nullptr;
    BCRYPT_ALG_HANDLE aesGcm = nullptr;
    BCRYPT_ALG_HANDLE aesEcb = nullptr;
    Providers() {
        // The HMAC flag makes hashes from this provider take a key; the PBKDF2 and HMAC functions
        // share the handle.
        if (!Succeeded(BCryptOpenAlgorithmProvider(&hmacSha256, BCRYPT_SHA256_ALGORITHM, nullptr,
                                                   BCRYPT_ALG_HANDLE_HMAC_FLAG)))
            hmacSha256 = nullptr;
        if (!Succeeded(
                BCryptOpenAlgorithmProvider(&hmacSha1, BCRYPT_SHA1_ALGORITHM, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG)))
            hmacSha1 = nullptr;
        // The chaining mode belongs to the provider handle and passes to keys made from it, so ECB
        // and GCM each need their own AES handle. The mode is a wide string literal, whose sizeof
        // is its length in bytes with the terminator.
        if (!Succeeded(BCryptOpenAlgorithmProvider(&aesEcb, BCRYPT_AES_ALGORITHM, nullptr, 0)) ||
            !Succeeded(BCryptSetProperty(aesEcb, BCRYPT_CHAINING_MODE,
                                         reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_ECB)),
                                         sizeof BCRYPT_CHAIN_MODE_ECB, 0)))
            aesEcb = nullptr;
        if (!Succeeded(BCryptOpenAlgorithmProvider(&aesGcm, BCRYPT_AES_ALGORITHM, nullptr, 0)) ||
            !Succeeded(BCryptSetProperty(aesGcm, BCRYPT_CHAINING_MODE,
                                         reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_GCM)),
                                         sizeof BCRYPT_CHAIN_MODE_GCM, 0)))
            aesGcm = nullptr;
    }
};

const Providers& Algorithms() {
    // A function-local static is initialised once even when several threads make the first call
    // together.
    static const Providers providers;
    return providers;
}

// A GCM key and the mode information of one message.
class GcmMessage {
public:
    // Keeps pointers to the nonce, aad and tag rather than copies, so those buffers must outlive
    // the object. A constructor has no result to return: failure leaves key_ null, and Encrypt and
    // Decrypt then return false.
    GcmMessage(const unsigned char* key, const unsigned char* nonce, std::string_view aad, unsigned char* tag) {
        if (Algorithms().aesGcm == nullptr || !FitsUlong(aad.size()) ||
            !Succeeded(BCryptGenerateSymmetricKey(Algorithms().aesGcm, &key_, nullptr, 0, Bytes(key),
                                                  static_cast<ULONG>(kGcmKeyLength), 0)))
            key_ = nullptr;
        // Zeroes the structure and sets its size and version, so it must run before the fields are
        // filled.
        BCRYPT_INIT_AUTH_MODE_INFO(info_);
        info_.pbNonce = Bytes(nonce);
        info_.cbNonce = static_cast<ULONG>(kGcmNonceLength);
        info_.pbAuthData = aad.empty() ? nullptr : Bytes(aad.data());
        info_.cbAuthData = static_cast<ULONG>(aad.size());
        info_.pbTag = tag;
        info_.cbTag = static_cast<ULONG>(kGcmTagLength);
    }
    ~GcmMessage() {
        if (key_ != nullptr) BCryptDestroyKey(key_);
    }
    // A copy would hold the same key handle, and the second destructor would destroy it again.
    GcmMessage(const GcmMessage&) = delete;
    GcmMessage& operator=(const GcmMessage&) = delete;

    // GCM adds no padding, so the output is as long as the input and done must equal size. The tag
    // is written through info_.pbTag, not after the ciphertext.
    bool Encrypt(const unsigned char* in, std::size_t size, unsigned char* out) {
        ULONG done = 0;
        return key_ != nullptr && FitsUlong(size) &&
               Succeeded(BCryptEncrypt(key_, Bytes(in), static_cast<ULONG>(size), &info_, nullptr, 0, out,
                                       static_cast<ULONG>(size), &done, 0)) &&
               done == size;
    }
    // The tag is an input here: CNG compares it with the one it computes and fails the call on a
    // mismatch.
    bool Decrypt(const unsigned char* in, std::size_t size, unsigned char* out) {
        ULONG done = 0;
        return key_ != nullptr && FitsUlong(size) &&
               Succeeded(BCryptDecrypt(key_, Bytes(in), static_cast<ULONG>(size), &info_, nullptr, 0, out,
                                       static_cast<ULONG>(size), &done, 0)) &&
               done == size;
    }

private:
    BCRYPT_KEY_HANDLE key_ = nullptr;
    BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info_{};
};

}  // namespace

bool Random(unsigned char* bytes, std::size_t size) {
    // The system-preferred flag requires the null algorithm handle.
    return FitsUlong(size) &&
           Succeeded(BCryptGenRandom(nullptr, bytes, static_cast<ULONG>(size), BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

namespace {

bool Pbkdf2(BCRYPT_ALG_HANDLE hmac, std::string_view password, const unsigned char* salt, std::size_t saltSize,
            std::uint32_t iterations, unsigned char* out, std::size_t outSize) {
    if (hmac == nullptr || !FitsUlong(password.size()) || !FitsUlong(saltSize) || !FitsUlong(outSize) ||
        iterations == 0)
        return false;
    // A private copy of the password, wiped below whether or not the derivation succeeded.
    std::vector<unsigned char> secret(password.begin(), password.end());
    const NTSTATUS status = BCryptDeriveKeyPBKDF2(
        hmac, secret.empty() ? nullptr : secret.data(), static_cast<ULONG>(secret.size()), Bytes(salt),
        static_cast<ULONG>(saltSize), iterations, out, static_cast<ULONG>(outSize), 0);
    Cleanse(secret.data(), secret.size());
    return Succeeded(status);
}

}  // namespace

bool Pbkdf2Sha256(std::string_view password, const unsigned char* salt, std::size_t saltSize, std::uint32_t iterations,
                  unsigned char* out, std::size_t outSize) {
    return Pbkdf2(Algorithms().hmacSha256, password, salt, saltSize, iterations, out, outSize);
}

bool Pbkdf2Sha1(std::string_view password, const unsigned char* salt, std::size_t saltSize, std::uint32_t iterations,
                unsigned char* out, std::size_t outSize) {
    return Pbkdf2(Algorithms().hmacSha1, password, salt, saltSize, iterations, out, outSize);
}

// The code covers first and second run together, with no boundary between them: "ab" and "c" give
// the same code as "a" and "bc".
bool HmacSha256(std::string_view key, std::string_view first, std::string_view second,
                unsigned char (&code)[kSha256Length]) {
    if (Algorithms().hmacSha256 == nullptr || !FitsUlong(key.size()) || !FitsUlong(first.size()) ||
        !FitsUlong(second.size()))
        return false;
    BCRYPT_HASH_HANDLE hash = nullptr;
    // An empty key is a key of no bytes, as HMAC defines it.
    static unsigned char noKey = 0;
    if (!Succeeded(BCryptCreateHash(Algorithms().hmacSha256, &hash, nullptr, 0,
                                    key.empty() ? &noKey : Bytes(key.data()), static_cast<ULONG>(key.size()), 0)))
        return false;
    const auto add = [hash](std::string_view part) {
        // An empty part adds nothing to the code, and its data pointer may be null, so CNG is not
        // called for it.
        return part.empty() || Succeeded(BCryptHashData(hash, Bytes(part.data()), static_cast<ULONG>(part.size()), 0));
    };
    // Stops at the first failure, but still falls through to destroy the hash.
    const bool ok =
        add(first) && add(second) && Succeeded(BCryptFinishHash(hash, code, static_cast<ULONG>(kSha256Length), 0));
    BCryptDestroyHash(hash);
    return ok;
}

bool Aes256GcmSeal(const unsigned char* key, const unsigned char* nonce, std::string_view aad,
                   const unsigned char* clear, std::size_t size, unsigned char* out, unsigned char* tag) {
    GcmMessage message(key, nonce, aad, tag);
    return message.Encrypt(clear, size, out);
}

bool Aes256GcmOpen(const unsigned char* key, const unsigned char* nonce, std::string_view aad, const unsigned char* in,
                   std::size_t size, const unsigned char* tag, unsigned char* clear) {
    // The mode information wants a writable tag pointer, so the caller's const tag is copied.
    // Declared before message, the copy outlives it.
    std::vector<unsigned char> expected(tag, tag + kGcmTagLength);
    GcmMessage message(key, nonce, aad, expected.data());
    if (message.Decrypt(in, size, clear)) return true;
    // Bytes that failed authentication must not reach the caller, so the whole output is wiped.
    Cleanse(clear, size);
    return false;
}

struct AesBlocks::State {
    BCRYPT_KEY_HANDLE key = nullptr;
    ~State() {
        if (key != nullptr) BCryptDestroyKey(key);
    }
};

// Defaulted below State's definition, because destroying state_ needs the complete type.
AesBlocks::AesBlocks() = default;
AesBlocks::~AesBlocks() = default;
AesBlocks::AesBlocks(AesBlocks&&) noexcept = default;
AesBlocks& AesBlocks::operator=(AesBlocks&&) noexcept = default;

bool AesBlocks::SetKey(const unsigned char* key, std::size_t length) {
    // Drops any earlier key at once, so a failed SetKey leaves no key rather than the old one.
    state_ = std::make_unique<State>();
    // The key length selects AES-128, AES-192 or AES-256.
    if (Algorithms().aesEcb != nullptr && (length == 16 || length == 24 || length == 32) &&
        Succeeded(BCryptGenerateSymmetricKey(Algorithms().aesEcb, &state_->key, nullptr, 0, Bytes(key),
                                             static_cast<ULONG>(length), 0)))
        return true;
    state_.reset();
    return false;
}

bool AesBlocks::Encrypt(const unsigned char* in, std::size_t size, unsigned char* out) {
    ULONG done = 0;
    // No padding is requested, so only whole blocks are accepted: with 16-byte blocks, 32 bytes
    // pass and 40 are refused. ECB carries nothing from one block or call to the next.
    return state_ && size % kAesBlockLength == 0 && FitsUlong(size) &&
           Succeeded(BCryptEncrypt(state_->key, Bytes(in), static_cast<ULONG>(size), nullptr, nullptr, 0, out,
                                   static_cast<ULONG>(size), &done, 0)) &&
           done == size;
}

struct HmacSha1::State {
    BCRYPT_HASH_HANDLE hash = nullptr;
    ~State() {
        if (hash != nullptr) BCryptDestroyHash(hash);
    }
};

HmacSha1::HmacSha1() = default;
HmacSha1::~HmacSha1() = default;
HmacSha1::HmacSha1(HmacSha1&&) noexcept = default;
HmacSha1& HmacSha1::operator=(HmacSha1&&) noexcept = default;

// Starts a new code, discarding one in progress; on failure the object is left unstarted.
bool HmacSha1::Start(const unsigned char* key, std::size_t length) {
    state_ = std::make_unique<State>();
    static unsigned char noKey = 0;  // an empty key is a key of no bytes
    if (Algorithms().hmacSha1 != nullptr && FitsUlong(length) &&
        Succeeded(BCryptCreateHash(Algorithms().hmacSha1, &state_->hash, nullptr, 0, length == 0 ? &noKey : Bytes(key),
                                   static_cast<ULONG>(length), 0)))
        return true;
    state_.reset();
    return false;
}

bool HmacSha1::Update(const unsigned char* data, std::size_t size) {
    // An empty update succeeds without calling CNG, but only after Start.
    return state_ && FitsUlong(size) &&
           (size == 0 || Succeeded(BCryptHashData(state_->hash, Bytes(data), static_cast<ULONG>(size), 0)));
}

bool HmacSha1::Finish(unsigned char (&code)[kSha1Length]) {
    const bool ok = state_ && Succeeded(BCryptFinishHash(state_->hash, code, static_cast<ULONG>(kSha1Length), 0));
    // A finished hash takes no more data, so the state goes even on failure and Start must come
    // before the next Update.
    state_.reset();
    return ok;
}

bool SameBytes(const void* a, const void* b, std::size_t size) {
    const auto* x = static_cast<const volatile unsigned char*>(a);
    const auto* y = static_cast<const volatile unsigned char*>(b);
    unsigned char difference = 0;
    // Collects the differing bits of all bytes instead of stopping at the first mismatch, so the
    // time taken does not tell where the buffers differ. For example 0x41 and 0x43 leave 0x02,
    // which later equal bytes cannot clear. A size of 0 compares equal.
    for (std::size_t i = 0; i < size; ++i) difference = static_cast<unsigned char>(difference | (x[i] ^ y[i]));
    return difference == 0;
}

// Unlike a plain memset, this is not optimised away when the buffer is never read again.
void Cleanse(void* data, std::size_t size) { SecureZeroMemory(data, size); }

}  // namespace hostcrypto
