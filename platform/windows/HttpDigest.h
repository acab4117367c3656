// Digest authentication (RFC 7616: MD5, qop "auth" or none) answered by the Windows HTTP
// client itself: WinHTTP leaves Digest to the system's security packages, which Wine lacks,
// and Linux's client answers it. One object per session keeps the server's last challenge,
// so later requests answer at once, each with its own count.
#pragma once

#include <cstdint>
#include <string>

class HttpDigest {
public:
    // Takes a WWW-Authenticate value; false when it is not a Digest challenge this answers.
    bool Take(const std::string& challenge);
    bool Ready() const { return !nonce_.empty(); }
    // The Authorization header's value for one request ("Digest username=...").
    std::string Answer(const std::string& user, const std::string& password, const std::string& method,
                       const std::string& uri);

private:
    std::string realm_;
    std::string nonce_;
    std::string opaque_;
    bool qopAuth_ = false;
    std::uint32_t count_ = 0;
};

// The MD5 of text in lower-case hexadecimal (CNG); empty when the system has none.
std::string Md5Hex(const std::string& text);
