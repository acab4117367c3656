// The settings files that can hold a secret (the online account's, the proxies'): they are
// owner-only whoever writes them, a configuration restore included.
#pragma once

#include <cstddef>
#include <strings.h>

namespace SecretFiles {

inline constexpr const char* kNames[] = {"SauvegardeInternet.xml", "ProxyFTP.xml", "ProxyHTTP.xml"};

// True when the last part of path (after '\' or '/') is one of those names, or a copy named
// after it ("SauvegardeInternet.xml.new", ".1.new"...), ignoring case.
inline bool IsSecretFileOrCopy(const char* path) {
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p)
        if (*p == '\\' || *p == '/') name = p + 1;
    for (const char* secret : kNames) {
        std::size_t length = 0;
        while (secret[length] != '\0') ++length;
        if (strncasecmp(name, secret, length) == 0 && (name[length] == '\0' || name[length] == '.')) return true;
    }
    return false;
}

}  // namespace SecretFiles
