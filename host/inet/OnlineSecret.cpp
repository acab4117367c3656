/*
 * Turns a secret into one line of printable text and back, using a key file in the user's
 * directory. Seal reads or creates that key, encrypts under a fresh nonce and encodes nonce,
 * cipher text and tag together behind a fixed prefix. Open looks for the prefix first: text
 * without it is handed back as it stands, and text with it is decoded, split at the same offsets
 * and authenticated. Both need a current installation to find the key, and both need the same
 * login.
 */
#include "host/inet/OnlineSecret.h"

#include "host/installation/Installation.h"

#include "platform/Crypto.h"

#include "platform/HostFiles.h"

#include <array>
#include <memory>
#include <vector>

namespace OnlineSecret {

namespace {

// An array rather than a pointer, because Open uses sizeof to find where the base64 starts: 14
// bytes less the final zero gives 13.
constexpr const char kPrefix[] = "zav-secret-1:";
constexpr std::size_t kKeySize = hostcrypto::kGcmKeyLength;
constexpr std::size_t kNonceSize = hostcrypto::kGcmNonceLength;
constexpr std::size_t kTagSize = hostcrypto::kGcmTagLength;
using Key = std::array<unsigned char, kKeySize>;

// Wipes the key on every return path of Seal and Open. It holds a reference, so it must be
// declared after the key and is then destroyed before it.
struct KeyWiper {
    Key& key;
    ~KeyWiper() { hostcrypto::Cleanse(key.data(), key.size()); }
};

// Empty without a current installation, which Seal and Open treat as failure. UserDirectory also
// tries to create the directory that the key file goes into.
std::string KeyPath() {
    const Installation* inst = Installation::Current();
    return inst ? inst->UserDirectory() + "/SauvegardeInternet.cle" : std::string();
}

// Only a key of this user that nobody else can read is used.
bool ReadKey(const std::string& path, Key& key) { return ReadPrivateFile(path, key.data(), key.size()); }

// When the file already exists, the random bytes just drawn are replaced by the stored key, so two
// runs starting together end up sealing under the same one.
bool CreateKey(const std::string& path, Key& key) {
    if (!hostcrypto::Random(key.data(), key.size())) return false;
    switch (CreatePrivateFile(path, key.data(), key.size())) {
    case PrivateFileMade::made: return true;
    case PrivateFileMade::existed: return ReadKey(path, key);  // made meanwhile by another run
    case PrivateFileMade::failed: break;
    }
    return false;
}

// Authenticated with the cipher text but not stored in it. Open must rebuild exactly the same
// bytes, so a changed login makes the tag check fail.
std::string AssociatedData(const Chaine& login) { return "SauvegardeInternet:" + login.ToUtf8(); }

constexpr char kBase64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Standard base64 with its padding, on one line.
std::string Base64(const std::vector<unsigned char>& bytes) {
    std::string text;
    text.reserve(4 * ((bytes.size() + 2) / 3));
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        // Missing bytes count as zero. A single last byte 0x4D gives the group 0x4D0000, whose
        // digits are 19 and 16, written as "TQ==".
        const unsigned group = static_cast<unsigned>(bytes[i]) << 16 |
                               (left > 1 ? static_cast<unsigned>(bytes[i + 1]) << 8 : 0u) |
                               (left > 2 ? static_cast<unsigned>(bytes[i + 2]) : 0u);
        text += kBase64Digits[group >> 18 & 63];
        text += kBase64Digits[group >> 12 & 63];
        text += left > 1 ? kBase64Digits[group >> 6 & 63] : '=';
        text += left > 2 ? kBase64Digits[group & 63] : '=';
    }
    return text;
}

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Groups of four digits, padding only at the end.
bool FromBase64(const std::string& text, std::vector<unsigned char>& bytes) {
    if (text.empty() || text.size() % 4 != 0) return false;
    std::size_t padding = 0;
    while (padding < 2 && text[text.size() - 1 - padding] == '=') ++padding;
    bytes.clear();
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        unsigned group = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            // Padding counts as zero bits here and is cut off after the loop: "TQ==" decodes to 4D
            // 00 00, then shrinks to one byte. An equals sign anywhere else has no digit value and
            // is refused.
            const bool padded = i + j >= text.size() - padding;
            const int value = padded ? 0 : Base64Value(text[i + j]);
            if (value < 0) return false;
            group = group << 6 | static_cast<unsigned>(value);
        }
        bytes.push_back(static_cast<unsigned char>(group >> 16));
        bytes.push_back(static_cast<unsigned char>(group >> 8));
        bytes.push_back(static_cast<unsigned char>(group));
    }
    bytes.resize(bytes.size() - padding);
    return true;
}

}  // namespace

// Searching backwards from position 0 can match only at the very start, so this is a prefix test.
bool IsSealed(const Chaine& stored) { return stored.Str().rfind(kPrefix, 0) == 0; }

void KeepOutOfCoreDumps() { KeepMemoryOutOfDumps(); }

bool Seal(const std::string& secret, const Chaine& login, Chaine& sealed) {
    KeepOutOfCoreDumps();
    // At the limit, 12 + 140 + 16 = 168 bytes become 224 base64 digits, 237 characters with the
    // prefix.
    if (secret.size() > kMaxSecretLength) return false;
    const std::string path = KeyPath();
    Key key{};
    KeyWiper wiper{key};
    if (path.empty() || (!ReadKey(path, key) && !CreateKey(path, key))) return false;

    std::vector<unsigned char> out(kNonceSize + secret.size() + kTagSize);
    // GCM needs a nonce that does not repeat under one key, so each sealing draws a new one.
    // Sealing the same secret again therefore gives different text.
    if (!hostcrypto::Random(out.data(), kNonceSize)) return false;
    if (!hostcrypto::Aes256GcmSeal(key.data(), out.data(), AssociatedData(login),
                                   reinterpret_cast<const unsigned char*>(secret.data()), secret.size(),
                                   out.data() + kNonceSize, out.data() + kNonceSize + secret.size()))
        return false;
    sealed = Chaine((kPrefix + Base64(out)).c_str());
    return true;
}

Result Open(const Chaine& stored, const Chaine& login, std::string& secret) {
    KeepOutOfCoreDumps();
    secret.clear();
    if (!IsSealed(stored)) {
        secret = stored.ToUtf8();
        return kPlain;
    }
    std::vector<unsigned char> in;
    // The size test must come before the subtraction below, which would wrap around on shorter
    // input. Exactly 28 bytes is valid and stands for an empty secret.
    if (!FromBase64(stored.Str().substr(sizeof kPrefix - 1), in) || in.size() < kNonceSize + kTagSize) return kFailed;
    const std::string path = KeyPath();
    Key key{};
    KeyWiper wiper{key};
    if (path.empty() || !ReadKey(path, key)) return kFailed;

    const std::size_t size = in.size() - kNonceSize - kTagSize;
    std::string clear(size, '\0');
    if (!hostcrypto::Aes256GcmOpen(key.data(), in.data(), AssociatedData(login), in.data() + kNonceSize, size,
                                   in.data() + kNonceSize + size, reinterpret_cast<unsigned char*>(clear.data())))
        return kFailed;
    // Handed over only after the tag has been verified; on failure the caller's string stays
    // empty.
    secret.swap(clear);
    return kOpened;
}

}  // namespace OnlineSecret
