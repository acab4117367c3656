/*
 * Derives the keys from password and salt, then runs AES in counter mode and HMAC-SHA1 over chunks
 * of any size. Decryptor and Encryptor share one State, which carries the cipher, the running
 * authentication, the counter and the unused end of the last keystream block, so chunks must come
 * in order. Each is used as Start, then Update for the chunks, then Authentic or Finish. The
 * derived bytes sit in a stack buffer that is wiped before the method returns.
 */
#include "zip/WinZipAes.h"

#include "platform/Crypto.h"

#include <cstring>
#include <vector>

namespace winzipaes {
namespace {

constexpr int kRounds = 1000;
constexpr std::size_t kBlock = hostcrypto::kAesBlockLength;
constexpr std::size_t kMaxKeyLength = 32;

// Strengths 1, 2 and 3 give 16, 24 and 32 bytes; 0 marks an unknown strength and makes Derive
// fail.
std::size_t KeyLength(int strength) {
    return strength >= 1 && strength <= 3 ? 8 + 8 * static_cast<std::size_t>(strength) : 0;
}

// Encryption key, authentication key, verifier.
bool Derive(const std::string& password, int strength, const unsigned char* salt, unsigned char* keys) {
    // Strength 3 yields 32 + 32 + 2 = 66 bytes, which exactly fills the callers' buffers.
    const std::size_t keyLength = KeyLength(strength);
    return keyLength != 0 &&
           hostcrypto::Pbkdf2Sha1(password, salt, SaltLength(strength), kRounds, keys, 2 * keyLength + kVerifierLength);
}

}  // namespace

std::size_t SaltLength(int strength) { return KeyLength(strength) / 2; }

struct Decryptor::State {
    hostcrypto::AesBlocks cipher;
    hostcrypto::HmacSha1 mac;
    unsigned char counter[kBlock] = {};
    unsigned char stream[kBlock] = {};
    // Starting at kBlock means nothing is left over, so the first Crypt makes a fresh block.
    std::size_t used = kBlock;  // bytes of stream already used
    std::vector<unsigned char> counters, streams;

    // The cipher and the authentication over the derived keys; null when the library fails.
    static std::unique_ptr<State> FromKeys(const unsigned char* keys, int strength) {
        const std::size_t keyLength = KeyLength(strength);
        auto state = std::make_unique<State>();
        const bool ok = state->cipher.SetKey(keys, keyLength) && state->mac.Start(keys + keyLength, keyLength);
        return ok ? std::move(state) : nullptr;
    }

    // Adds one to the low 8 bytes, lowest first: a byte that wraps from 255 to 0 carries into the
    // next, otherwise the loop stops. The upper 8 bytes stay 0.
    void NextCounter() {
        for (std::size_t i = 0; i < 8; ++i)
            if (++counter[i] != 0) break;
    }

    // XORs data with the keystream, which serves both directions. It uses up the rest of the last
    // block, then encrypts all further counters in one call. A first chunk of 20 bytes takes 2
    // blocks and leaves used at 4, so the next chunk goes on at byte 4 of the second block.
    void Crypt(unsigned char* data, std::size_t size) {
        std::size_t i = 0;
        while (i < size && used < kBlock) data[i++] ^= stream[used++];
        if (i == size) return;
        const std::size_t blocks = (size - i + kBlock - 1) / kBlock;
        counters.resize(blocks * kBlock);
        streams.resize(blocks * kBlock);
        for (std::size_t b = 0; b < blocks; ++b) {
            // Stepping before the copy makes the first block use counter 1, not 0.
            NextCounter();
            std::memcpy(counters.data() + b * kBlock, counter, kBlock);
        }
        cipher.Encrypt(counters.data(), counters.size(), streams.data());
        const std::size_t left = size - i;
        for (std::size_t k = 0; k < left; ++k) data[i + k] ^= streams[k];
        // A remainder of 0 means the last block is used up, which is written as kBlock, not 0.
        used = left % kBlock == 0 ? kBlock : left % kBlock;
        std::memcpy(stream, streams.data() + (blocks - 1) * kBlock, kBlock);
    }
};

// Defined here, where State is complete, because unique_ptr needs that to destroy it.
Decryptor::Decryptor() = default;
Decryptor::~Decryptor() = default;

bool Decryptor::PasswordPasses(const std::string& password, int strength, const unsigned char* salt,
                               const unsigned char* verifier) {
    unsigned char keys[2 * kMaxKeyLength + kVerifierLength];
    const bool passes = Derive(password, strength, salt, keys) &&
                        std::memcmp(keys + 2 * KeyLength(strength), verifier, kVerifierLength) == 0;
    hostcrypto::Cleanse(keys, sizeof keys);
    return passes;
}

bool Decryptor::Start(const std::string& password, int strength, const unsigned char* salt,
                      const unsigned char* verifier) {
    // Dropping the old state first means that after a failed Start, Update does nothing and
    // Authentic answers false.
    state_.reset();
    unsigned char keys[2 * kMaxKeyLength + kVerifierLength];
    const std::size_t keyLength = KeyLength(strength);
    bool ok =
        Derive(password, strength, salt, keys) && std::memcmp(keys + 2 * keyLength, verifier, kVerifierLength) == 0;
    if (ok) {
        state_ = State::FromKeys(keys, strength);
        ok = state_ != nullptr;
    }
    hostcrypto::Cleanse(keys, sizeof keys);
    return ok;
}

void Decryptor::Update(unsigned char* data, std::size_t size) {
    if (!state_ || size == 0) return;
    // The code covers the ciphertext, so it must be fed before Crypt overwrites the buffer.
    state_->mac.Update(data, size);
    state_->Crypt(data, size);
}

bool Decryptor::Authentic(const unsigned char* code) {
    if (!state_) return false;
    unsigned char mac[hostcrypto::kSha1Length];
    // Only the first 10 of the 20 HMAC bytes are stored in an entry and compared.
    return state_->mac.Finish(mac) && hostcrypto::SameBytes(mac, code, kCodeLength);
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
    // An unknown strength is refused before any random bytes are drawn.
    if (keyLength == 0 || !hostcrypto::Random(lead_, saltLength)) return false;
    unsigned char keys[2 * kMaxKeyLength + kVerifierLength];
    bool ok = Derive(password, strength, lead_, keys);
    if (ok) {
        std::memcpy(lead_ + saltLength, keys + 2 * keyLength, kVerifierLength);
        state_ = Decryptor::State::FromKeys(keys, strength);
        ok = state_ != nullptr;
    }
    hostcrypto::Cleanse(keys, sizeof keys);
    // Set last, so Started() turns true only when every step succeeded; strength 3 gives 16 + 2 =
    // 18.
    if (ok) leadLength_ = saltLength + kVerifierLength;
    return ok;
}

void Encryptor::Update(unsigned char* data, std::size_t size) {
    if (!state_ || size == 0) return;
    // The reverse of the Decryptor's order, since the ciphertext exists only after Crypt.
    state_->Crypt(data, size);
    state_->mac.Update(data, size);
}

bool Encryptor::Finish() {
    // A repeated call returns the first one's result, and false if nothing was started.
    if (!state_) return finished_;
    unsigned char mac[hostcrypto::kSha1Length];
    const bool ok = state_->mac.Finish(mac);
    if (ok) std::memcpy(code_, mac, kCodeLength);
    state_.reset();
    finished_ = ok;
    return ok;
}

}  // namespace winzipaes
