// CZAVKey: unique 64-bit folder keys.
#pragma once

#include <cstdint>

class CZAVKey {
public:
    // A new non-zero key from the system's random source, not held by any folder of
    // the current installation's registry. The extension (without dot) and title of
    // the folder's marker file are mixed in so that keys differ between folders even
    // if the random source repeats. 0 only when no random bytes can be had.
    static std::uint64_t GenerateUniqueKey(char const* extension, char const* title);
};
