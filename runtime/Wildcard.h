// Windows wildcard matching: '*' matches any run of characters (also none), '?'
// exactly one character. The rules that differ between callers are options.
#pragma once

struct WildcardOptions {
    // Windows-1252 capitals compare equal (FoldCase1252).
    bool foldCase = true;
    // '/' and '\' are one separator: either in the pattern matches either in the name.
    bool pathSeparators = false;
    // With pathSeparators: '*' and '?' may match a separator too (a pattern then
    // reaches into subdirectories); without it they stop at one.
    bool starCrossesSeparator = true;
    // As Windows' file lister: a pattern ending in ".*" also matches a name without
    // that extension ("*.*" matches every name, "a*.*" matches "abc").
    bool dotStarMatchesNoExtension = false;

    // A file name as the file lister and the ZIP command's exclusions match it.
    static constexpr WildcardOptions FileName() { return {true, false, true, true}; }
    // A path inside an archive; crossing tells whether '*' reaches subdirectories.
    static constexpr WildcardOptions ArchivePath(bool crossing) { return {true, true, crossing, false}; }
};

// True when name matches pattern under the options; a null pattern or name matches
// nothing. Greedy matching that backtracks to the last star only: linear for the
// usual patterns, at worst pattern length times name length.
bool WildcardMatch(const char* pattern, const char* name, WildcardOptions options);

// A file name (WildcardOptions::FileName()).
inline bool WildcardMatch(const char* pattern, const char* name) {
    return WildcardMatch(pattern, name, WildcardOptions::FileName());
}
