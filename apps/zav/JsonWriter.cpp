#include "JsonWriter.h"

#include <cstdio>

namespace {

// Length of the well-formed UTF-8 sequence at i (RFC 3629: no overlong form, no
// surrogate, nothing above U+10FFFF); 0 when the byte at i does not start one.
std::size_t SequenceLength(const std::string& s, std::size_t i) {
    const auto at = [&s](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = at(i);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;   // the bounds of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (i + length > s.size()) return 0;
    if (at(i + 1) < low || at(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
    return length;
}

}  // namespace

JsonWriter::JsonWriter() : text_("{"), closers_{'}'}, first_{true} {}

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
    const bool member = afterKey_;
    separate();
    if (IsValidUtf8(utf8)) {
        text_ += '"' + Escape(utf8) + '"';
        return *this;
    }
    text_ += '"' + Escape(ReplaceInvalidUtf8(utf8)) + '"';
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

JsonWriter& JsonWriter::EndObject() {
    if (closers_.size() > 1) {
        text_ += closers_.back();
        closers_.pop_back();
        first_.pop_back();
    }
    return *this;
}

JsonWriter& JsonWriter::EndArray() { return EndObject(); }

std::string JsonWriter::Text() const {
    std::string text = text_;
    for (auto it = closers_.rbegin(); it != closers_.rend(); ++it) text += *it;
    return text;
}

std::string JsonWriter::Escape(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (const char c : utf8) {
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

bool JsonWriter::IsValidUtf8(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = SequenceLength(bytes, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string JsonWriter::ReplaceInvalidUtf8(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size() + 8);
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = SequenceLength(bytes, i);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(bytes, i, length);
            i += length;
        }
    }
    return out;
}

std::string JsonWriter::Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}
