/*
 * Matches a name against a pattern in one forward pass, remembering just the last '*'. On a
 * mismatch WildcardMatch lets that star take one more character and tries the rest of the pattern
 * again. Once the name is used up, MatchesEmpty decides whether the remaining pattern may stand
 * for nothing.
 */
#include "runtime/Wildcard.h"

#include "runtime/Charset.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The pattern's tail, from p, can match an empty rest of the name: stars only, or
// (with the Windows rule) the ending ".*", which also matches a missing extension.
bool MatchesEmpty(const char* p, bool dotStar) {
    while (*p == '*') ++p;
    if (*p == '\0') return true;
    if (!dotStar || *p != '.') return false;
    const char* q = p + 1;
    while (*q == '*') ++q;
    // At least one star must follow the dot: "abc.*" matches "abc", "abc." does not.
    return *q == '\0' && q != p + 1;
}

}  // namespace

bool WildcardMatch(const char* pattern, const char* name, WildcardOptions options) {
    if (pattern == nullptr || name == nullptr) return false;
    const bool stopAtSeparator = options.pathSeparators && !options.starCrossesSeparator;
    const auto sameChar = [&](char p, char n) {
        if (options.pathSeparators && IsSeparator(p) && IsSeparator(n)) return true;
        if (!options.foldCase) return p == n;
        return FoldCase1252(static_cast<unsigned char>(p)) == FoldCase1252(static_cast<unsigned char>(n));
    };
    const auto wildcardTakes = [&](char n) { return !(stopAtSeparator && IsSeparator(n)); };
    const char* p = pattern;
    const char* n = name;
    const char* starP = nullptr;
    const char* starN = nullptr;
    while (*n != '\0') {
        if (*p == '*') {
            // starP is the pattern after the star and starN the first name character it has not
            // taken, so the star starts out empty.
            starP = ++p;
            starN = n;
        } else if (*p != '\0' && ((*p == '?' && wildcardTakes(*n)) || sameChar(*p, *n))) {
            ++p;
            ++n;
        } else if (starP != nullptr && wildcardTakes(*starN)) {
            // For "a*c" and "abc", 'c' fails on 'b', the star takes 'b', and 'c' is then tried on
            // the last character.
            p = starP;
            n = ++starN;
        } else {
            return false;
        }
    }
    return MatchesEmpty(p, options.dotStarMatchesNoExtension);
}
