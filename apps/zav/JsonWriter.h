// JsonWriter: builds one JSON object. Strings are UTF-8 (Chaine values are
// converted from Windows-1252) and escaped, control characters included.
//
// A string that is not valid UTF-8 (a file name of this machine in another encoding)
// is written with each byte that is not part of a UTF-8 sequence replaced by U+FFFD;
// as a member of an object it gets a sibling member "<key>_hex" with its exact bytes
// in hexadecimal, so a script can still name the file.
#pragma once

#include "runtime/Chaine.h"

#include <cstdint>
#include <string>
#include <vector>

class JsonWriter {
public:
    JsonWriter();

    // Members of the innermost open object (or values of the innermost array when
    // key is null).
    JsonWriter& Key(const char* key);
    JsonWriter& String(const std::string& utf8);
    JsonWriter& String(const Chaine& text) { return String(text.ToUtf8()); }
    JsonWriter& Number(std::int64_t value);
    JsonWriter& Unsigned(std::uint64_t value);
    JsonWriter& Bool(bool value);
    JsonWriter& Null();
    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();

    // The text, with every open object and array closed.
    std::string Text() const;

    static std::string Escape(const std::string& utf8);
    // Each byte that does not belong to a well-formed UTF-8 sequence becomes U+FFFD.
    static std::string ReplaceInvalidUtf8(const std::string& bytes);
    static std::string Hex(const std::string& bytes);

private:
    void separate();
    std::string text_;
    std::vector<char> closers_;
    std::vector<bool> first_;
    bool afterKey_ = false;
    std::string lastKey_;
};
