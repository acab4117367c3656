/*
 * Builds JSON by appending to one string as the calls arrive. Two parallel stacks hold, for each
 * open container, its closing character and whether it is still empty. Keys and values both pass
 * through separate(), which places the commas, so inside an object a value must directly follow
 * its Key(). The root object is open from construction on.
 */
#include "JsonWriter.h"

#include "runtime/Charset.h"
#include "runtime/TextEscape.h"

#include <cstdio>

JsonWriter::JsonWriter() : text_("{"), closers_{'}'}, first_{true} {}

// The comma goes in front of a key or an array element, not in front of the value that follows a
// key: Key("a"), Number(1), Key("b"), Number(2) appends "a":1,"b":2 with a single comma.
void JsonWriter::separate() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!first_.back()) text_ += ',';
    first_.back() = false;
}

JsonWriter& JsonWriter::Key(const char* key) {
    separate();
    lastKey_ = key;
    text_ += '"' + Escape(key) + "\":";
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::String(const std::string& utf8) {
    // Read before separate(), which clears afterKey_.
    const bool member = afterKey_;
    separate();
    if (IsValidUtf8(utf8)) {
        text_ += '"' + Escape(utf8) + '"';
        return *this;
    }
    text_ += '"' + Escape(ReplaceInvalidUtf8(utf8)) + '"';
    // Under the key "path", bytes 41 80 give "A" plus U+FFFD, then "path_hex" with 4180. The comma
    // is written by hand because Key() has already marked the object as non-empty.
    if (member) text_ += ",\"" + Escape(lastKey_ + "_hex") + "\":\"" + Hex(utf8) + '"';
    return *this;
}

JsonWriter& JsonWriter::Number(std::int64_t value) {
    separate();
    text_ += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::Unsigned(std::uint64_t value) {
    separate();
    text_ += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
    separate();
    text_ += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::Null() {
    separate();
    text_ += "null";
    return *this;
}

JsonWriter& JsonWriter::BeginObject() {
    separate();
    text_ += '{';
    closers_.push_back('}');
    first_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::BeginArray() {
    separate();
    text_ += '[';
    closers_.push_back(']');
    first_.push_back(true);
    return *this;
}

// The root entry is never popped, so a surplus End call does nothing and first_.back() stays
// valid.
JsonWriter& JsonWriter::EndObject() {
    if (closers_.size() > 1) {
        text_ += closers_.back();
        closers_.pop_back();
        first_.pop_back();
    }
    return *this;
}

// The closing character comes from the stack, so either End call closes the innermost container,
// whatever its kind.
JsonWriter& JsonWriter::EndArray() { return EndObject(); }

std::string JsonWriter::Text() const {
    std::string text = text_;
    // Innermost first, on a copy, so the writer can still be added to afterwards.
    for (auto it = closers_.rbegin(); it != closers_.rend(); ++it) text += *it;
    return text;
}

std::string JsonWriter::Escape(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (const char c : utf8) {
        // Where char is signed, bytes from 0x80 up are negative and would pass for control
        // characters in the test below.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", byte);
                out += buffer;
            } else {
                out += c;
            }
        }
    }
    return out;
}

std::string JsonWriter::ReplaceInvalidUtf8(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size() + 8);
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t code = 0;
        const std::size_t length = DecodeUtf8(bytes, i, code);
        if (length == 0) {
            // Only one byte is skipped, so a valid sequence starting right after a bad byte is
            // still found.
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(bytes, i, length);
            i += length;
        }
    }
    return out;
}

std::string JsonWriter::Hex(const std::string& bytes) { return HexText(bytes); }
