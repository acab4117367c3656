/*
 * Draws random 64-bit keys, mixes in a hash of the extension and title, and draws again while the
 * result is zero or taken.
 */
#include "host/utility/CZAVKey.h"

#include "platform/Crypto.h"

#include <cstring>

namespace {

// Starting from h lets calls chain: the title's hash continues the extension's. A null text leaves
// h unchanged.
std::uint64_t mix(const char* text, std::uint64_t h) {
    for (const char* p = text ? text : ""; *p; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 1099511628211ull;
    return h;
}

}  // namespace

std::uint64_t CZAVKey::GenerateUniqueKey(char const* extension, char const* title, KeyInUse const& inUse) {
    const std::uint64_t salt = mix(title, mix(extension, 14695981039346656037ull));
    for (int attempt = 0; attempt < 32; ++attempt) {
        std::uint64_t key = 0;
        if (!hostcrypto::Random(reinterpret_cast<unsigned char*>(&key), sizeof key)) return 0;
        key ^= salt;
        if (key == 0) continue;
        // A key registered in any set would make two folders one for the host.
        if (inUse && inUse(key)) continue;
        return key;
    }
    return 0;
}
