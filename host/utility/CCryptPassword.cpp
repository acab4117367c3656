/*
 * Makes, checks and stores salted password hashes. The iterations, salt and hash form one state:
 * both setters clear it first and fill it only once every step has succeeded, so a failure leaves
 * no password held. Checking derives the typed text again with the held salt and iterations.
 */
#include "host/utility/CCryptPassword.h"

#include "platform/Crypto.h"
#include "runtime/TextEscape.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Used for new passwords only: an encoded hash carries its own count, so changing this leaves
// stored ones valid as long as they keep within the bounds below.
constexpr std::uint32_t kIterations = 100000;
// Bounds on the iterations of a stored hash: a marker from elsewhere must not make
// a check take minutes, nor one be trivially weak.
constexpr std::uint32_t kMinIterations = 1000;
constexpr std::uint32_t kMaxIterations = 5000000;
constexpr std::size_t kSaltSize = 16;
// SetEncoded demands exactly this length, so another value would refuse the hashes already stored.
constexpr std::size_t kHashSize = 32;
const char* const kScheme = "pbkdf2-sha256";

bool derive(const char* text, const std::vector<unsigned char>& salt, std::uint32_t iterations,
            std::vector<unsigned char>& out) {
    out.assign(kHashSize, 0);
    return hostcrypto::Pbkdf2Sha256(text, salt.data(), salt.size(), iterations, out.data(), out.size());
}

std::string toHex(const std::vector<unsigned char>& bytes) { return HexText(bytes.data(), bytes.size()); }

bool fromHex(const std::string& hex, std::vector<unsigned char>& bytes) {
    // Two digits make a byte: "4f" gives 4 * 16 + 15 = 79. After a bad digit, bytes holds the
    // pairs before it, so it is of use only when the answer is true.
    if (hex.empty() || hex.size() % 2) return false;
    bytes.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        auto nibble = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        const int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes.push_back(static_cast<unsigned char>(hi * 16 + lo));
    }
    return true;
}

}  // namespace

bool CCryptPassword::Check(const char* clearText) const {
    if (!Exists() || !clearText) return false;
    std::vector<unsigned char> candidate;
    // The sizes must agree first, since SameBytes is given one length for both buffers.
    if (!derive(clearText, salt_, iterations_, candidate) || candidate.size() != hash_.size()) return false;
    return hostcrypto::SameBytes(candidate.data(), hash_.data(), hash_.size());
}

bool CCryptPassword::SetPassword(const char* clearText) {
    Clear();
    if (!clearText || !*clearText) return true;
    std::vector<unsigned char> salt(kSaltSize);
    std::vector<unsigned char> hash;
    if (!hostcrypto::Random(salt.data(), salt.size()) || !derive(clearText, salt, kIterations, hash)) return false;
    iterations_ = kIterations;
    salt_ = salt;
    hash_ = hash;
    return true;
}

bool CCryptPassword::SetEncoded(const Chaine& encoded) {
    Clear();
    // pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>
    const std::string text = encoded.Str();
    const std::size_t a = text.find('$');
    const std::size_t b = a == std::string::npos ? a : text.find('$', a + 1);
    // Each search needs the one before it, so c alone tells whether all three separators are
    // there. With 100000 iterations, a is 13 and b is 20, and count takes the six characters
    // between them.
    const std::size_t c = b == std::string::npos ? b : text.find('$', b + 1);
    if (c == std::string::npos || text.compare(0, a, kScheme) != 0) return false;
    const std::string count = text.substr(a + 1, b - a - 1);
    // strtoul would accept spaces and a sign, so digits alone pass; nine of them at most fit an
    // unsigned long even of 32 bits.
    if (count.empty() || count.size() > 9 || count.find_first_not_of("0123456789") != std::string::npos) return false;
    const unsigned long iterations = std::strtoul(count.c_str(), nullptr, 10);
    std::vector<unsigned char> salt, hash;
    if (iterations < kMinIterations || iterations > kMaxIterations || !fromHex(text.substr(b + 1, c - b - 1), salt) ||
        !fromHex(text.substr(c + 1), hash) || salt.size() < 8 || hash.size() != kHashSize)
        return false;
    iterations_ = static_cast<std::uint32_t>(iterations);
    salt_ = salt;
    hash_ = hash;
    return true;
}

Chaine CCryptPassword::Encoded() const {
    if (!Exists()) return {};
    return Chaine(std::string(kScheme) + "$" + std::to_string(iterations_) + "$" + toHex(salt_) + "$" + toHex(hash_));
}

void CCryptPassword::Clear() {
    iterations_ = 0;
    salt_.clear();
    hash_.clear();
}
