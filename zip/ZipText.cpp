/*
 * Turns the raw text of a ZIP command into usable pieces: a quoted list into items, and entry-name
 * bytes into Windows-1252 names that can be tidied, tested and shown. Bytes go through DecodeName
 * first; the other name functions work on its result. CleanRelativeName leaves ".." parts and a
 * leading separator in place, so its result still has to pass IsSafeRelativeName. Nothing is kept
 * between calls.
 */
#include "zip/ZipText.h"

#include "runtime/Wildcard.h"
#include "runtime/Charset.h"

#include <cstring>

namespace ziptext {

// A null list gives no items. A quote cannot be escaped, and it also ends a bare word: ab"c d"e
// gives ab, then c d, then e.
std::vector<std::string_view> QuotedListItems(const char* list) {
    std::vector<std::string_view> items;
    if (list == nullptr) return items;
    const char* p = list;
    while (*p != '\0') {
        if (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') {
            ++p;
        } else if (*p == '"') {
            const char* end = std::strchr(p + 1, '"');
            // An unclosed quote takes the rest of the list; p then lands on the terminator, which
            // ends the loop.
            if (end == nullptr) end = p + std::strlen(p);
            // An empty pair of quotes gives no item.
            if (end > p + 1) items.emplace_back(p + 1, static_cast<std::size_t>(end - p - 1));
            p = *end == '"' ? end + 1 : end;
        } else {
            const char* start = p;
            while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n' && *p != '"') ++p;
            items.emplace_back(start, static_cast<std::size_t>(p - start));
        }
    }
    return items;
}

std::vector<std::string> SplitQuotedList(const char* list) {
    std::vector<std::string> items;
    for (const std::string_view item : QuotedListItems(list)) items.emplace_back(item);
    return items;
}

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

bool PathPatternMatch(const char* pattern, const char* path, bool crossSeparators) {
    return WildcardMatch(pattern, path, WildcardOptions::ArchivePath(crossSeparators));
}

Chaine DecodeName(std::string_view bytes, bool knownUtf8, bool& lossless) {
    lossless = true;
    // Without the mark, validity decides: a lone byte 0x82 is not valid UTF-8, so it is read as
    // code page 850, where it is an e acute.
    if (knownUtf8 || IsValidUtf8(bytes)) return Chaine(Utf8ToCp1252(bytes, &lossless));
    const std::string converted = Cp850ToCp1252(bytes);
    lossless = converted.find('?') == std::string::npos || bytes.find('?') != std::string_view::npos;
    return Chaine(converted);
}

Chaine DecodeComment(std::string_view bytes) {
    bool lossless = true;
    return DecodeName(bytes, false, lossless);
}

Chaine CleanRelativeName(const Chaine& name) {
    const std::string_view text = name.View();
    // Dropping the separator would turn "/a" into "a", which IsSafeRelativeName accepts.
    if (text.empty() || IsSeparator(text.front())) return name;  // left for IsSafeRelativeName to refuse
    // Most names are clean already: '/' separators, no empty or "." part.
    bool clean = true;
    for (std::size_t i = 0; clean && i < text.size(); ++i) {
        const bool partStart = i == 0 || text[i - 1] == '/';
        clean = text[i] != '\\' && !(partStart && text[i] == '/') &&
                !(partStart && text[i] == '.' && (i + 1 == text.size() || IsSeparator(text[i + 1])));
    }
    if (clean) return name;
    std::string cleaned;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && !IsSeparator(text[end])) ++end;
        const std::string_view part = text.substr(start, end - start);
        // When every part is dropped the name ends up empty: "./" becomes "", which
        // IsSafeRelativeName refuses.
        if (!part.empty() && part != std::string_view(".")) {
            cleaned.append(part);
            if (end < text.size()) cleaned += '/';
        }
        start = end + 1;
    }
    if (IsSeparator(text.back()) && !cleaned.empty() && cleaned.back() != '/') cleaned += '/';
    return Chaine(cleaned);
}

bool IsSafeRelativeName(const Chaine& name) {
    const std::string_view text = name.View();
    if (text.empty() || IsSeparator(text.front())) return false;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = start;
        while (end < text.size() && !IsSeparator(text[end])) ++end;
        const std::string_view part = text.substr(start, end - start);
        // Only a whole part counts: "a/../b" is refused, "a..b" passes.
        if (part == std::string_view("..")) return false;
        for (const char c : part) {
            const auto u = static_cast<unsigned char>(c);
            if (u < 32 || u == 127 || std::strchr(":*?\"<>|", c) != nullptr) return false;
        }
        start = end + 1;
    }
    return true;
}

Chaine PrintableName(const Chaine& name) {
    Chaine shown;
    for (std::size_t i = 0; i < name.Length(); ++i) {
        // Unsigned, so that bytes from 0x80 up are not negative and taken for control characters.
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 32 || c == 127)
            shown += Chaine::Format("\\x%02X", c);
        else
            shown += name[i];
    }
    return shown;
}

}  // namespace ziptext
