// CCryptPassword: a folder's password, held only as a salted hash
// (PBKDF2-HMAC-SHA256). The clear text is never kept; Check compares a typed one.
// Encoded form, as stored in marker files: "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>".
#pragma once

#include "runtime/Chaine.h"

#include <cstdint>
#include <vector>

class CCryptPassword {
public:
    CCryptPassword() = default;

    // True when a password is held.
    bool Exists() const { return !hash_.empty(); }
    // True when clearText is the held password (constant-time compare); false when none is held.
    bool Check(const char* clearText) const;
    // Holds a new password: fresh random salt, hashed. An empty text clears.
    bool SetPassword(const char* clearText);
    // Holds an encoded hash; false (and nothing held) when the text is not one.
    bool SetEncoded(const Chaine& encoded);
    // The encoded hash; empty when none is held.
    Chaine Encoded() const;
    void Clear();

private:
    std::uint32_t iterations_ = 0;
    std::vector<unsigned char> salt_;
    std::vector<unsigned char> hash_;
};
