#include "host/utility/Wildcard.h"

#include <cstring>

char WildcardFoldChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    if (u >= 'a' && u <= 'z')
        return static_cast<char>(u - 32);
    if (u >= 224 && u <= 253 && u != 240 && u != 247)
        return static_cast<char>(u - 32);
    return c;
}

namespace {

// The pattern's tail, from p, can match an empty rest of the name: stars only,
// or the Windows ending ".*", which also matches a missing extension.
bool MatchesEmpty(const char* p)
{
    while (*p == '*')
        ++p;
    if (*p == '\0')
        return true;
    if (*p == '.') {
        const char* q = p + 1;
        while (*q == '*')
            ++q;
        return *q == '\0' && q != p + 1;
    }
    return false;
}

}  // namespace

bool WildcardMatch(const char* pattern, const char* name)
{
    if (pattern == nullptr || name == nullptr)
        return false;
    const char* p = pattern;
    const char* n = name;
    // Greedy matching that backtracks to the last star only: linear for the
    // usual patterns, at worst pattern length times name length.
    const char* starP = nullptr;
    const char* starN = nullptr;
    while (*n != '\0') {
        if (*p == '*') {
            starP = ++p;
            starN = n;
        } else if (*p != '\0' && (*p == '?' || WildcardFoldChar(*p) == WildcardFoldChar(*n))) {
            ++p;
            ++n;
        } else if (starP != nullptr) {
            p = starP;
            n = ++starN;
        } else {
            return false;
        }
    }
    return MatchesEmpty(p);
}
