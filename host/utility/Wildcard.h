// Windows wildcard matching of file names.
#pragma once

// True when name matches pattern, ignoring case (Windows-1252 capitalisation).
//  '*' matches any run of characters (also none), '?' exactly one character.
//  As on Windows, a pattern ending in ".*" also matches a name without that
//  extension ("*.*" matches every name, "a*.*" matches "abc").
// A null pattern or name matches nothing.
bool WildcardMatch(const char* pattern, const char* name);

// The Windows-1252 capital of a character: a-z, and the small letters from 224 to
// 253 except 240 and 247; every other byte is unchanged.
char WildcardFoldChar(char c);
