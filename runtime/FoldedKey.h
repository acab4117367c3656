// Keys of Windows-1252 names as Windows compares them: two texts that differ only
// in case (Windows-1252 capitals) have the same key and the same hash.
#pragma once

#include "runtime/Charset.h"

#include <cstdint>
#include <string>
#include <string_view>

// The text in capitals.
inline std::string FoldedKey(std::string_view text1252) {
    std::string key(text1252);
    for (char& c : key) c = static_cast<char>(FoldCase1252(static_cast<unsigned char>(c)));
    return key;
}

// The path in capitals with one kind of separator ('/' written '\'): paths that
// name the same place on Windows, spelt with either separator, have one key.
inline std::string FoldedPathKey(std::string_view path1252) {
    std::string key(path1252);
    for (char& c : key) c = c == '/' ? '\\' : static_cast<char>(FoldCase1252(static_cast<unsigned char>(c)));
    return key;
}

// FNV-1a (64 bits) of the text's capitals: FoldedHash(a) == FoldedHash(FoldedKey(a)).
// Inline because it runs once or more for every file a backup or restore handles.
inline std::uint64_t FoldedHash(std::string_view text1252) noexcept {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : text1252) hash = (hash ^ FoldCase1252(static_cast<unsigned char>(c))) * 1099511628211ull;
    return hash;
}
