// Paths of the drive map inside a text, shown in POSIX form. Works on UTF-8 bytes: every
// character that delimits a path is ASCII or one of the two guillemets.
#include "platform/PathMap.h"

#include "runtime/Charset.h"

#include <cstring>
#include <sys/stat.h>

namespace PathMap {

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// A letter or digit of a word, so that "AP:\x" or "é:\x" is no drive: the Latin letters,
// the Latin-1 superscripts and fractions, and the other scripts (punctuation and symbol
// blocks excluded).
bool isWordCharacter(char32_t c) {
    if (c < 0x80) return isAsciiLetter(static_cast<char>(c)) || isAsciiDigit(static_cast<char>(c));
    if (c == 0xAA || c == 0xB2 || c == 0xB3 || c == 0xB5 || c == 0xB9 || c == 0xBA || (c >= 0xBC && c <= 0xBE))
        return true;
    if (c < 0xC0 || c == 0xD7 || c == 0xF7) return false;
    if (c >= 0x2000 && c <= 0x2BFF) return false;  // punctuation, symbols, arrows, shapes
    if (c >= 0x3000 && c <= 0x303F) return false;  // CJK punctuation
    return true;
}

// The code point that ends just before i (0 at the start or on malformed bytes).
char32_t previousCharacter(const std::string& text, std::size_t i) {
    if (i == 0) return 0;
    std::size_t start = i - 1;
    while (start > 0 && i - start < 4 && isContinuation(static_cast<unsigned char>(text[start]))) --start;
    char32_t code = 0;
    return DecodeUtf8(text, start, code) == i - start ? code : 0;
}

// "X:\" at i, not inside a word and not after a backslash.
bool isDriveStart(const std::string& text, std::size_t i) {
    if (i + 2 >= text.size() || !isAsciiLetter(text[i]) || text[i + 1] != ':' || text[i + 2] != '\\') return false;
    if (i > 0 && text[i - 1] == '\\') return false;
    return !isWordCharacter(previousCharacter(text, i));
}

// A character no path of a message runs over: line breaks, tabs, the characters Windows
// forbids in names but ':' and '\', parentheses and guillemets.
bool isStop(const std::string& text, std::size_t i) {
    const char c = text[i];
    if (c != '\0' && std::strchr("\r\n\t\"<>|*?()", c)) return true;
    return static_cast<unsigned char>(c) == 0xC2 && i + 1 < text.size() &&
           (static_cast<unsigned char>(text[i + 1]) == 0xAB || static_cast<unsigned char>(text[i + 1]) == 0xBB);
}

bool toPosix(const std::string& utf8Path, std::string& posix) {
    bool lossless = false;
    const std::string cp1252 = Utf8ToCp1252(utf8Path, &lossless);
    return lossless && ToPosix(cp1252.c_str(), posix);
}

// The entry itself: a message may name a link that points nowhere.
bool exists(const std::string& posix) {
    struct stat st {};
    return ::lstat(posix.c_str(), &st) == 0;
}

// The end of the path that starts at start, without the punctuation that closes a sentence.
std::size_t pathEnd(const std::string& text, std::size_t start) {
    std::size_t limit = start;
    while (limit < text.size() && !isStop(text, limit)) ++limit;
    auto trimmed = [&](std::size_t end) {
        while (end > start && std::strchr(".,;: ", text[end - 1])) --end;
        return end;
    };
    // The longest end at a blank (or at the limit) that names something on disk.
    for (std::size_t end = limit; end > start; --end) {
        if (end < limit && text[end] != ' ') continue;
        const std::size_t candidate = trimmed(end);
        std::string posix;
        if (candidate > start + 2 && toPosix(text.substr(start, candidate - start), posix) && exists(posix))
            return candidate;
    }
    const std::size_t blank = text.find(' ', start);
    return trimmed(blank < limit ? blank : limit);
}

// A progress line ends with its file's name in quotes and a percentage:
// "Sauvegarde du fichier 'Durand\COMPTA.0\Ecritures.btr' (40%)...". The name is the
// archive's, relative: its separators are shown as this system writes them.
std::string withShownProgressName(std::string text) {
    static const std::string kEnd = "%)...";
    const std::size_t close = text.rfind("' (");
    const std::size_t open = text.find('\'');
    if (close == std::string::npos || open >= close || text.size() < close + 3 + kEnd.size() + 1 ||
        text.compare(text.size() - kEnd.size(), kEnd.size(), kEnd) != 0)
        return text;
    for (std::size_t i = close + 3; i < text.size() - kEnd.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return text;
    for (std::size_t i = open + 1; i < close; ++i)
        if (text[i] == '\\') text[i] = '/';
    return text;
}

std::string withShownDrivePaths(const std::string& utf8) {
    if (utf8.find(":\\") == std::string::npos) return utf8;
    std::string shown;
    shown.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        if (!isDriveStart(utf8, i)) {
            shown += utf8[i++];
            continue;
        }
        const std::size_t end = pathEnd(utf8, i);
        std::string posix;
        if (end > i + 2 && toPosix(utf8.substr(i, end - i), posix)) {
            shown += posix;
            i = end;
        } else {
            shown += utf8[i++];
        }
    }
    return shown;
}

}  // namespace

std::string ShownText(const std::string& utf8) { return withShownProgressName(withShownDrivePaths(utf8)); }

}  // namespace PathMap
