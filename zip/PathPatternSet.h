// PathPatternSet: a list of path patterns matched against many names.
//
// Answers exactly what PathPatternMatch answers for at least one of the patterns.
// A specification may list a pattern per directory ("Dossiers\Durand\Rep12\*", the
// files directly in it), and an archive holds an entry per file: testing every
// pattern against every entry costs patterns x entries. Without crossSeparators, such
// a pattern (a literal directory, a separator and a star) matches exactly the names
// whose directory part is that directory, so these patterns are kept in a hash set
// keyed by the folded directory and each name costs one lookup; the other patterns are
// tried one by one.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

class PathPatternSet {
public:
    PathPatternSet(std::vector<std::string> const& patterns, bool crossSeparators);

    bool Empty() const { return empty_; }
    bool Matches(const char* path) const;

private:
    bool crossSeparators_;
    bool empty_;
    bool topLevel_ = false;                        // "*": the names without a separator
    std::unordered_set<std::string> directories_;  // folded directories of "directory\*" patterns
    std::vector<std::string> others_;
};
