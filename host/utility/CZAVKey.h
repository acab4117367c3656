// CZAVKey: unique 64-bit folder keys.
#pragma once

#include <cstdint>
#include <functional>

class CZAVKey {
public:
    // Whether a key is already held by a folder (the caller's registry).
    using KeyInUse = std::function<bool(std::uint64_t key)>;

    // A new non-zero key from the system's random source, for which inUse answers
    // false (an empty inUse takes every key as free). The extension (without dot) and
    // title of the folder's marker file are mixed in so that keys differ between
    // folders even if the random source repeats. 0 only when no random bytes can be
    // had, or no free key came in 32 draws.
    static std::uint64_t GenerateUniqueKey(char const* extension, char const* title, KeyInUse const& inUse);
    // The same against the current installation's registered folders. Defined with the
    // folder library (host/folders/RegisteredKeys.cpp), which this layer does not include.
    static std::uint64_t GenerateUniqueKey(char const* extension, char const* title);
};
