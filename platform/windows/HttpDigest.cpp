/*
 * Parses a server's Digest challenge and builds the matching Authorization value, hashing through
 * CNG. Take must accept a challenge first: it splits the text into parameters, checks them and
 * stores what later answers need. Answer then combines those fields with the credentials, method
 * and URI of one request. With qop "auth" each call also advances the stored count, so answers
 * change the object's state.
 */
#include "platform/windows/HttpDigest.h"

#include "platform/Crypto.h"

#include <windows.h>
#include <bcrypt.h>

#include <cctype>
#include <cstdio>
#include <map>

namespace {

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Once a non-blank character is found the backward search must succeed too, so the length cannot
// underflow; all-blank text gives an empty string.
std::string Trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The challenge's parameters: name=value or name="value" (with \" inside), comma-separated.
std::map<std::string, std::string> Parameters(const std::string& text) {
    std::map<std::string, std::string> values;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t equals = text.find('=', at);
        if (equals == std::string::npos) break;
        std::string name = Lower(Trim(text.substr(at, equals - at)));
        // An empty list element leaves its comma on the next name: in "a=1,,b=2" the second name
        // is read as ",b" and becomes "b".
        if (!name.empty() && name[0] == ',') name = Trim(name.substr(1));
        std::string value;
        at = equals + 1;
        while (at < text.size() && text[at] == ' ') ++at;
        if (at < text.size() && text[at] == '"') {
            for (++at; at < text.size() && text[at] != '"'; ++at) {
                if (text[at] == '\\' && at + 1 < text.size()) ++at;
                value += text[at];
            }
            // Steps over the closing quote. If the quote was missing, this passes the end, where
            // the find below gives npos and the loop finishes.
            ++at;
        } else {
            const std::size_t end = text.find(',', at);
            value = Trim(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
            at = end == std::string::npos ? text.size() : end;
        }
        at = text.find(',', at);
        at = at == std::string::npos ? text.size() : at + 1;
        // A repeated name keeps its last value.
        values[name] = value;
    }
    return values;
}

std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

std::string Md5Hex(const std::string& text) {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_MD5_ALGORITHM, nullptr, 0))) return {};
    BCRYPT_HASH_HANDLE hash = nullptr;
    unsigned char digest[16] = {};
    // The chain stops at the first failure, so hash stays null if creation failed; a created hash
    // is destroyed before its provider is closed.
    const bool ok = BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0)) &&
                    BCRYPT_SUCCESS(BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(text.data())),
                                                  static_cast<ULONG>(text.size()), 0)) &&
                    BCRYPT_SUCCESS(BCryptFinishHash(hash, digest, sizeof digest, 0));
    if (hash) BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(algorithm, 0);
    if (!ok) return {};
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char b : digest) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

bool HttpDigest::Take(const std::string& challenge) {
    const std::string head = Lower(challenge.substr(0, 7));
    if (head != "digest " && head != "digest") return false;
    std::map<std::string, std::string> values = Parameters(challenge.substr(6));
    const std::string algorithm = Lower(values["algorithm"]);
    // A missing parameter reads as empty here. No algorithm means MD5, while others such as
    // "md5-sess" are refused.
    if (values["nonce"].empty() || (!algorithm.empty() && algorithm != "md5")) return false;
    const std::string qop = Lower(values["qop"]);
    // "auth" among the offered protections, or none (RFC 2069); never "auth-int" alone.
    bool auth = false;
    // Whole elements are compared: "auth-int, auth" fails on its first element, then matches from
    // index 9 after trimming.
    for (std::size_t at = 0; at <= qop.size();) {
        const std::size_t comma = qop.find(',', at);
        if (Trim(qop.substr(at, comma == std::string::npos ? std::string::npos : comma - at)) == "auth") auth = true;
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    if (!qop.empty() && !auth) return false;
    // Fields change only after every check has passed, so a refused challenge leaves the previous
    // one usable. The count restarts because it belongs to the nonce.
    realm_ = values["realm"];
    nonce_ = values["nonce"];
    opaque_ = values["opaque"];
    qopAuth_ = auth;
    count_ = 0;
    return true;
}

std::string HttpDigest::Answer(const std::string& user, const std::string& password, const std::string& method,
                               const std::string& uri) {
    const std::string ha1 = Md5Hex(user + ":" + realm_ + ":" + password);
    const std::string ha2 = Md5Hex(method + ":" + uri);
    // Escaping applies only to the header text; the hashes above take the raw user and realm.
    std::string header = "Digest username=" + Quoted(user) + ", realm=" + Quoted(realm_) + ", nonce=" + Quoted(nonce_) +
                         ", uri=" + Quoted(uri) + ", algorithm=MD5";
    if (qopAuth_) {
        char count[9];
        // Incremented before formatting, so the first answer to a nonce sends 00000001 and the
        // tenth 0000000a; eight digits and the terminator fill the buffer.
        std::snprintf(count, sizeof count, "%08x", ++count_);
        unsigned char random[8] = {};
        hostcrypto::Random(random, sizeof random);
        static const char digits[] = "0123456789abcdef";
        std::string cnonce;
        for (const unsigned char b : random) {
            cnonce += digits[b >> 4];
            cnonce += digits[b & 15];
        }
        // The count and cnonce hashed here must be the same text sent in the header, since the
        // server recomputes the response from them.
        const std::string response = Md5Hex(ha1 + ":" + nonce_ + ":" + count + ":" + cnonce + ":auth:" + ha2);
        header += ", response=" + Quoted(response) + ", qop=auth, nc=" + count + ", cnonce=" + Quoted(cnonce);
    } else {
        header += ", response=" + Quoted(Md5Hex(ha1 + ":" + nonce_ + ":" + ha2));
    }
    if (!opaque_.empty()) header += ", opaque=" + Quoted(opaque_);
    return header;
}
