/*
 * Sorts the patterns once, at construction, into a flag, a hash set of directories and a list, so
 * that Matches looks up a name's directory part first and walks the list only when that fails.
 * With crossSeparators every pattern goes to the list and the lookup is skipped. Matching changes
 * no member.
 */
#include "zip/PathPatternSet.h"

#include "runtime/FoldedKey.h"
#include "zip/ZipText.h"

#include <cstring>

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The key under which two texts compare equal exactly when PathPatternMatch's
// character test finds them equal: folded, with one separator character.
std::string Key(const char* text, std::size_t length) { return FoldedPathKey(std::string_view(text, length)); }

// The literal directory of a "directory\*" pattern; false for any other pattern.
bool LiteralDirectory(const std::string& pattern, std::string& directory) {
    // The shortest pattern accepted has three characters, such as "a\*".
    if (pattern.size() < 3 || pattern.back() != '*' || !IsSeparator(pattern[pattern.size() - 2])) return false;
    const std::size_t length = pattern.size() - 2;
    // For "a\b\*" length is 3 and the first wildcard is the final star at 4, so the directory is
    // "a\b". An earlier wildcard or a doubled separator sends the pattern to the list.
    if (pattern.find_first_of("*?") < length || IsSeparator(pattern[length - 1])) return false;
    directory = Key(pattern.data(), length);
    return true;
}

}  // namespace

PathPatternSet::PathPatternSet(std::vector<std::string> const& patterns, bool crossSeparators)
    : crossSeparators_(crossSeparators), empty_(patterns.empty()) {
    for (const std::string& pattern : patterns) {
        std::string directory;
        if (crossSeparators)
            others_.push_back(pattern);
        else if (pattern == "*")
            topLevel_ = true;
        else if (LiteralDirectory(pattern, directory))
            directories_.insert(std::move(directory));
        else
            others_.push_back(pattern);
    }
}

bool PathPatternSet::Matches(const char* path) const {
    if (!crossSeparators_ && (topLevel_ || !directories_.empty())) {
        const char* last = nullptr;
        for (const char* p = path; *p != '\0'; ++p)
            if (IsSeparator(*p)) last = p;
        // "a\b\c.txt" looks up "a\b"; a miss still has to try the list.
        if (last == nullptr ? topLevel_ : directories_.count(Key(path, static_cast<std::size_t>(last - path))) != 0)
            return true;
    }
    for (const std::string& pattern : others_)
        if (ziptext::PathPatternMatch(pattern.c_str(), path, crossSeparators_)) return true;
    return false;
}
