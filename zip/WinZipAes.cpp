#include "zip/WinZipAes.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <cstring>
#include <vector>

namespace winzipaes {
namespace {

constexpr int kRounds = 1000;
constexpr std::size_t kBlock = 16;
constexpr std::size_t kMaxKeyLength = 32;

std::size_t KeyLength(int strength) {
    return strength >= 1 && strength <= 3 ? 8 + 8 * static_cast<std::size_t>(strength) : 0;
}

const EVP_CIPHER* Cipher(int strength) {
    switch (strength) {
    case 1: return EVP_aes_128_ecb();
    case 2: return EVP_aes_192_ecb();
    default: return EVP_aes_256_ecb();
    }
}

// Encryption key, authentication key, verifier.
bool Derive(const std::string& password, int strength, const unsigned char* salt, unsigned char* keys) {
    const std::size_t keyLength = KeyLength(strength);
    return keyLength != 0 && PKCS5_PBKDF2_HMAC_SHA1(password.data(), static_cast<int>(password.size()), salt,
                                                    static_cast<int>(SaltLength(strength)), kRounds,
                                                    static_cast<int>(2 * keyLength + kVerifierLength), keys) == 1;
}

EVP_MAC* HmacAlgorithm() {
    static EVP_MAC* const mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    return mac;
}

}  // namespace

std::size_t SaltLength(int strength) { return KeyLength(strength) / 2; }

struct Decryptor::State {
    EVP_CIPHER_CTX* cipher = nullptr;
    EVP_MAC_CTX* mac = nullptr;
    unsigned char counter[kBlock] = {};
    unsigned char stream[kBlock] = {};
    std::size_t used = kBlock;  // bytes of stream already used
    std::vector<unsigned char> counters, streams;

    ~State() {
        EVP_CIPHER_CTX_free(cipher);
        EVP_MAC_CTX_free(mac);
    }

    // The cipher and the authentication over the derived keys; null when OpenSSL fails.
    static std::unique_ptr<State> FromKeys(const unsigned char* keys, int strength) {
        const std::size_t keyLength = KeyLength(strength);
        auto state = std::make_unique<State>();
        char digest[] = "SHA1";
        const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                     OSSL_PARAM_construct_end()};
        state->cipher = EVP_CIPHER_CTX_new();
        state->mac = HmacAlgorithm() != nullptr ? EVP_MAC_CTX_new(HmacAlgorithm()) : nullptr;
        const bool ok = state->cipher != nullptr && state->mac != nullptr &&
                        EVP_EncryptInit_ex(state->cipher, Cipher(strength), nullptr, keys, nullptr) == 1 &&
                        EVP_CIPHER_CTX_set_padding(state->cipher, 0) == 1 &&
                        EVP_MAC_init(state->mac, keys + keyLength, keyLength, params) == 1;
        return ok ? std::move(state) : nullptr;
    }

    void NextCounter() {
        for (std::size_t i = 0; i < 8; ++i)
            if (++counter[i] != 0) break;
    }

    void Crypt(unsigned char* data, std::size_t size) {
        std::size_t i = 0;
        while (i < size && used < kBlock) data[i++] ^= stream[used++];
        if (i == size) return;
        const std::size_t blocks = (size - i + kBlock - 1) / kBlock;
        counters.resize(blocks * kBlock);
        streams.resize(blocks * kBlock);
        for (std::size_t b = 0; b < blocks; ++b) {
            NextCounter();
            std::memcpy(counters.data() + b * kBlock, counter, kBlock);
        }
        int length = 0;
        EVP_EncryptUpdate(cipher, streams.data(), &length, counters.data(), static_cast<int>(counters.size()));
        const std::size_t left = size - i;
        for (std::size_t k = 0; k < left; ++k) data[i + k] ^= streams[k];
        used = left % kBlock == 0 ? kBlock : left % kBlock;
        std::memcpy(stream, streams.data() + (blocks - 1) * kBlock, kBlock);
    }
};

Decryptor::Decryptor() = default;
Decryptor::~Decryptor() = default;

bool Decryptor::PasswordPasses(const std::string& password, int strength, const unsigned char* salt,
                               const unsigned char* verifier) {
    unsigned char keys[2 * kMaxKeyLength + kVerifierLength];
    const bool passes = Derive(password, strength, salt, keys) &&
                        std::memcmp(keys + 2 * KeyLength(strength), verifier, kVerifierLength) == 0;
    OPENSSL_cleanse(keys, sizeof keys);
    return passes;
}

bool Decryptor::Start(const std::string& password, int strength, const unsigned char* salt,
                      const unsigned char* verifier) {
    state_.reset();
    unsigned char keys[2 * kMaxKeyLength + kVerifierLength];
    const std::size_t keyLength = KeyLength(strength);
    bool ok =
        Derive(password, strength, salt, keys) && std::memcmp(keys + 2 * keyLength, verifier, kVerifierLength) == 0;
    if (ok) {
        state_ = State::FromKeys(keys, strength);
        ok = state_ != nullptr;
    }
    OPENSSL_cleanse(keys, sizeof keys);
    return ok;
}

void Decryptor::Update(unsigned char* data, std::size_t size) {
    if (!state_ || size == 0) return;
    EVP_MAC_update(state_->mac, data, size);
    state_->Crypt(data, size);
}

bool Decryptor::Authentic(const unsigned char* code) {
    if (!state_) return false;
    unsigned char mac[EVP_MAX_MD_SIZE];
    std::size_t length = 0;
    return EVP_MAC_final(state_->mac, mac, &length, sizeof mac) == 1 && length >= kCodeLength &&
           CRYPTO_memcmp(mac, code, kCodeLength) == 0;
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
    if (keyLength == 0 || RAND_bytes(lead_, static_cast<int>(saltLength)) != 1) return false;
    unsigned char keys[2 * kMaxKeyLength + kVerifierLength];
    bool ok = Derive(password, strength, lead_, keys);
    if (ok) {
        std::memcpy(lead_ + saltLength, keys + 2 * keyLength, kVerifierLength);
        state_ = Decryptor::State::FromKeys(keys, strength);
        ok = state_ != nullptr;
    }
    OPENSSL_cleanse(keys, sizeof keys);
    if (ok) leadLength_ = saltLength + kVerifierLength;
    return ok;
}

void Encryptor::Update(unsigned char* data, std::size_t size) {
    if (!state_ || size == 0) return;
    state_->Crypt(data, size);
    EVP_MAC_update(state_->mac, data, size);
}

bool Encryptor::Finish() {
    if (!state_) return finished_;
    unsigned char mac[EVP_MAX_MD_SIZE];
    std::size_t length = 0;
    const bool ok = EVP_MAC_final(state_->mac, mac, &length, sizeof mac) == 1 && length >= kCodeLength;
    if (ok) std::memcpy(code_, mac, kCodeLength);
    state_.reset();
    finished_ = ok;
    return ok;
}

}  // namespace winzipaes
