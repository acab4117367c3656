// WinZipAes on Windows' own cryptography (CNG, bcrypt.dll): the same keys, counter
// stream and codes as the OpenSSL implementation (WinZipAes.cpp) the other builds use.
#include "zip/WinZipAes.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <bcrypt.h>

#include <cstring>
#include <vector>

namespace winzipaes {
namespace {

// Encrypts and decrypts WinZip AES data in place while computing the authentication code over the
// encrypted bytes. PBKDF2 turns the password and salt into one run of key material, from which
// Decryptor::State builds an AES key and an HMAC; Encryptor uses that same State. Start has to
// succeed before Update does anything, and the code is taken once, after the last Update. Data may
// come in pieces of any size but must come in order, because State carries the counter and the
// unused key stream from call to call.
constexpr int kRounds = 1000;
constexpr std::size_t kBlock = 16;
constexpr std::size_t kMaxKeyLength = 32;
constexpr std::size_t kSha1Length = 20;

// Strengths 1, 2 and 3 give 16, 24 and 32 bytes; 0 marks an unknown strength, which Derive and
// Encryptor::Start refuse.
std::size_t KeyLength(int strength) {
    return strength >= 1 && strength <= 3 ? 8 + 8 * static_cast<std::size_t>(strength) : 0;
}

bool Succeeded(NTSTATUS status) { return status >= 0; }

// The providers, opened once for the process (CNG's handles may be shared by threads).
struct Providers {
    BCRYPT_ALG_HANDLE hmacSha1 = nullptr;
    BCRYPT_ALG_HANDLE aesEcb = nullptr;
    Providers() {
        // The HMAC flag is needed twice: PBKDF2 runs on this provider, and State creates its keyed
        // hash from it.
        if (!Succeeded(
                BCryptOpenAlgorithmProvider(&hmacSha1, BCRYPT_SHA1_ALGORITHM, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG)))
            hmacSha1 = nullptr;
        if (!Succeeded(BCryptOpenAlgorithmProvider(&aesEcb, BCRYPT_AES_ALGORITHM, nullptr, 0)) ||
            !Succeeded(BCryptSetProperty(aesEcb, BCRYPT_CHAINING_MODE,
                                         reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_ECB)),
                                         sizeof BCRYPT_CHAIN_MODE_ECB, 0)))
            aesEcb = nullptr;
    }
};

// The static is initialized once even when threads race here; a provider that failed to open stays
// null for the life of the process.
const Providers& Algorithms() {
    static const Providers providers;
    return providers;
}

// SecureZeroMemory is not optimized away, as a plain memset on a buffer about to die could be.
void Cleanse(void* data, std::size_t size) { SecureZeroMemory(data, size); }

// Encryption key, authentication key, verifier.
bool Derive(const std::string& password, int strength, const unsigned char* salt, unsigned char* keys) {
    const std::size_t keyLength = KeyLength(strength);
    if (keyLength == 0 || Algorithms().hmacSha1 == nullptr) return false;
    std::vector<unsigned char> secret(password.begin(), password.end());
    // One call fills all three parts: strength 3 writes 32 + 32 bytes of keys and then the
    // verifier, so keys must hold 2 * keyLength + kVerifierLength bytes.
    const NTSTATUS status = BCryptDeriveKeyPBKDF2(Algorithms().hmacSha1, secret.empty() ? nullptr : secret.data(),
                                                  static_cast<ULONG>(secret.size()), const_cast<PUCHAR>(salt),
                                                  static_cast<ULONG>(SaltLength(strength)), kRounds, keys,
                                                  static_cast<ULONG>(2 * keyLength + kVerifierLength), 0);
    Cleanse(secret.data(), secret.size());
    return Succeeded(status);
}

// Constant-time comparison of authentication codes.
bool SameCode(const unsigned char* a, const unsigned char* b) {
    unsigned char difference = 0;
    for (std::size_t i = 0; i < kCodeLength; ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

}  // namespace

std::size_t SaltLength(int strength) { return KeyLength(strength) / 2; }

struct Decryptor::State {
    BCRYPT_KEY_HANDLE key = nullptr;
    BCRYPT_HASH_HANDLE mac = nullptr;
    unsigned char counter[kBlock] = {};
    unsigned char stream[kBlock] = {};
    // Starting at kBlock means "nothing left over", so the first Crypt generates key stream at
    // once.
    std::size_t used = kBlock;  // bytes of stream already used
    std::vector<unsigned char> counters, streams;

    ~State() {
        if (key != nullptr) BCryptDestroyKey(key);
        if (mac != nullptr) BCryptDestroyHash(mac);
    }

    // The cipher and the authentication over the derived keys; null when CNG fails.
    static std::unique_ptr<State> FromKeys(unsigned char* keys, int strength) {
        const std::size_t keyLength = KeyLength(strength);
        auto state = std::make_unique<State>();
        const Providers& algorithms = Algorithms();
        // If the hash cannot be created after the key was, dropping state destroys the key through
        // ~State.
        const bool ok = algorithms.aesEcb != nullptr && algorithms.hmacSha1 != nullptr &&
                        Succeeded(BCryptGenerateSymmetricKey(algorithms.aesEcb, &state->key, nullptr, 0, keys,
                                                             static_cast<ULONG>(keyLength), 0)) &&
                        Succeeded(BCryptCreateHash(algorithms.hmacSha1, &state->mac, nullptr, 0, keys + keyLength,
                                                   static_cast<ULONG>(keyLength), 0));
        return ok ? std::move(state) : nullptr;
    }

    void Authenticate(const unsigned char* data, std::size_t size) {
        BCryptHashData(mac, const_cast<PUCHAR>(data), static_cast<ULONG>(size), 0);
    }

    // The hash has to be finished at its full 20 bytes, of which the first kCodeLength are the
    // code. CNG does not let the handle be used again afterwards, so this ends the authentication.
    bool FinishCode(unsigned char* code) {
        unsigned char full[kSha1Length];
        if (!Succeeded(BCryptFinishHash(mac, full, sizeof full, 0))) return false;
        std::memcpy(code, full, kCodeLength);
        return true;
    }

    // Little-endian increment of the low 8 bytes: FF 00 becomes 00 01, the carry stopping at the
    // first byte that does not wrap. It runs before each block, so the first block encrypts
    // counter value 1, not 0.
    void NextCounter() {
        for (std::size_t i = 0; i < 8; ++i)
            if (++counter[i] != 0) break;
    }

    void Crypt(unsigned char* data, std::size_t size) {
        std::size_t i = 0;
        while (i < size && used < kBlock) data[i++] ^= stream[used++];
        if (i == size) return;
        // Rounds up to whole blocks, as ECB without padding requires. With nothing left over, 20
        // bytes take (20 + 15) / 16 = 2 blocks.
        const std::size_t blocks = (size - i + kBlock - 1) / kBlock;
        counters.resize(blocks * kBlock);
        streams.resize(blocks * kBlock);
        for (std::size_t b = 0; b < blocks; ++b) {
            NextCounter();
            std::memcpy(counters.data() + b * kBlock, counter, kBlock);
        }
        ULONG length = 0;
        BCryptEncrypt(key, counters.data(), static_cast<ULONG>(counters.size()), nullptr, nullptr, 0, streams.data(),
                      static_cast<ULONG>(streams.size()), &length, 0);
        const std::size_t left = size - i;
        for (std::size_t k = 0; k < left; ++k) data[i + k] ^= streams[k];
        // After those 20 bytes used is 20 % 16 = 4, so the next call begins at stream[4]. A
        // remainder of 0 means the last block is spent, not untouched, hence kBlock.
        used = left % kBlock == 0 ? kBlock : left % kBlock;
        std::memcpy(stream, streams.data() + (blocks - 1) * kBlock, kBlock);
    }
};

Decryptor::Decryptor() = default;
Decryptor::~Decryptor() = default;

// Leaves state_ alone, so it can be called without disturbing a decryption in progress. The
// verifier is short and a wrong password can match by chance; only Authentic settles it.
bool Decryptor::PasswordPasses(const std::string& password, int strength, const unsigned char* salt,
                               const unsigned char* verifier) {
    unsigned char keys[2 * kMaxKeyLength + kVerifierLength];
    const bool passes = Derive(password, strength, salt, keys) &&
                        std::memcmp(keys + 2 * KeyLength(strength), verifier, kVerifierLength) == 0;
    Cleanse(keys, sizeof keys);
    return passes;
}

bool Decryptor::Start(const std::string& password, int strength, const unsigned char* salt,
                      const unsigned char* verifier) {
    // Dropped first, so that after a failed Start, Update does nothing and Authentic returns
    // false.
    state_.reset();
    unsigned char keys[2 * kMaxKeyLength + kVerifierLength];
    const std::size_t keyLength = KeyLength(strength);
    bool ok =
        Derive(password, strength, salt, keys) && std::memcmp(keys + 2 * keyLength, verifier, kVerifierLength) == 0;
    if (ok) {
        state_ = State::FromKeys(keys, strength);
        ok = state_ != nullptr;
    }
    Cleanse(keys, sizeof keys);
    return ok;
}

void Decryptor::Update(unsigned char* data, std::size_t size) {
    if (!state_ || size == 0) return;
    // The code covers the encrypted bytes, so they must be hashed before Crypt overwrites them.
    state_->Authenticate(data, size);
    state_->Crypt(data, size);
}

// Call it once, after the last Update, since FinishCode ends the hash.
bool Decryptor::Authentic(const unsigned char* code) {
    unsigned char mac[kCodeLength];
    return state_ && state_->FinishCode(mac) && SameCode(mac, code);
}

Encryptor::Encryptor() = default;
Encryptor::~Encryptor() = default;
Encryptor::Encryptor(Encryptor&&) noexcept = default;
Encryptor& Encryptor::operator=(Encryptor&&) noexcept = default;

bool Encryptor::Start(const std::string& password, int strength) {
    state_.reset();
    leadLength_ = 0;
    finished_ = false;
    const std::size_t keyLength = KeyLength(strength);
    const std::size_t saltLength = SaltLength(strength);
    // A fresh random salt for each Start gives each its own keys, which matters because the
    // counter always restarts from zero.
    if (keyLength == 0 ||
        !Succeeded(BCryptGenRandom(nullptr, lead_, static_cast<ULONG>(saltLength), BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
        return false;
    unsigned char keys[2 * kMaxKeyLength + kVerifierLength];
    bool ok = Derive(password, strength, lead_, keys);
    if (ok) {
        // lead_ now holds the salt followed by the verifier, the two values Decryptor::Start needs
        // besides the password and strength.
        std::memcpy(lead_ + saltLength, keys + 2 * keyLength, kVerifierLength);
        state_ = Decryptor::State::FromKeys(keys, strength);
        ok = state_ != nullptr;
    }
    Cleanse(keys, sizeof keys);
    // Set only on full success; after any failure leadLength_ stays 0.
    if (ok) leadLength_ = saltLength + kVerifierLength;
    return ok;
}

void Encryptor::Update(unsigned char* data, std::size_t size) {
    if (!state_ || size == 0) return;
    // The reverse of Decryptor::Update: encrypt first, so that the hash sees the encrypted bytes.
    state_->Crypt(data, size);
    state_->Authenticate(data, size);
}

bool Encryptor::Finish() {
    // A repeated call returns the first call's result and leaves code_ as it was.
    if (!state_) return finished_;
    const bool ok = state_->FinishCode(code_);
    state_.reset();
    finished_ = ok;
    return ok;
}

}  // namespace winzipaes
