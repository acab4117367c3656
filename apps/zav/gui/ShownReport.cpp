#include "ShownReport.h"

#include "host/installation/Installation.h"
#include "host/tools/TempDirectory.h"
#include "platform/PathMap.h"
#include "runtime/Charset.h"
#include "runtime/TextEscape.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace ShownReport {

namespace {

// The third slash belongs to the prefix, so the value that follows starts at the drive letter.
constexpr char kFileUrl[] = "href=\"file:///";

// The five entities the page's writer makes of its texts, back to characters.
std::string unescaped(const std::string& text) {
    static const struct {
        const char* entity;
        char c;
    } entities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
    std::string out;
    // One pass, never rescanning what it produced: "&amp;lt;" gives "&lt;" and not "<".
    for (std::size_t i = 0; i < text.size();) {
        bool matched = false;
        for (const auto& e : entities)
            if (text.compare(i, std::strlen(e.entity), e.entity) == 0) {
                out += e.c;
                i += std::strlen(e.entity);
                matched = true;
                break;
            }
        if (!matched) out += text[i++];
    }
    return out;
}

// UTF-8 text as page text: escaped as the writer escapes, Windows-1252 where it can be,
// a character reference otherwise.
std::string pageText(const std::string& utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t code = 0;
        const std::size_t length = DecodeUtf8(utf8, i, code);
        if (length == 0) code = 0xFFFD;  // a byte of no UTF-8 character (a name on disk)
        i += length == 0 ? 1 : length;
        if (const char* entity = HtmlEntity(code)) {
            out += entity;
            continue;
        }
        unsigned char byte = 0;
        if (UnicodeToCp1252(code, byte))
            out += static_cast<char>(byte);
        else
            out += "&#" + std::to_string(static_cast<unsigned long>(code)) + ";";
    }
    return out;
}

std::string shownText(const std::string& text) {
    // Text without ":\" skips the decoding and encoding round trip, so its bytes and entities stay
    // exactly as written.
    if (text.find(":\\") == std::string::npos) return text;
    return pageText(PathMap::ShownText(Cp1252ToUtf8(unescaped(text))));
}

// A POSIX path in a file URL: every byte but the unreserved ones and '/' percent-encoded.
bool keptInFileUrl(unsigned char c) { return IsUrlUnreserved(c) || c == '/'; }

// The value of a file link ("X:/dir/..." once decoded) as a POSIX file URL, or as it was.
std::string shownLink(const std::string& value) {
    std::string posix;
    if (!PathMap::ToPosix(PercentDecoded(value).c_str(), posix)) return std::string(kFileUrl) + value;
    return "href=\"file://" + PercentEncoded(posix, keptInFileUrl);
}

// One tag, its file links rewritten.
std::string shownTag(const std::string& tag) {
    const std::size_t at = tag.find(kFileUrl);
    if (at == std::string::npos) return tag;
    const std::size_t start = at + std::strlen(kFileUrl);
    const std::size_t end = tag.find('"', start);
    if (end == std::string::npos) return tag;
    // The tail starts at the closing quote, which shownLink therefore does not add.
    return tag.substr(0, at) + shownLink(tag.substr(start, end - start)) + tag.substr(end);
}

}  // namespace

std::string Rewrite(const std::string& page) {
    std::string out;
    std::size_t i = 0;
    while (i < page.size()) {
        const std::size_t open = page.find('<', i);
        out += shownText(page.substr(i, open == std::string::npos ? std::string::npos : open - i));
        if (open == std::string::npos) break;
        const std::size_t close = page.find('>', open);
        // A tag that is never closed takes the rest of the page, so the loop still ends and no
        // byte is lost.
        const std::size_t end = close == std::string::npos ? page.size() : close + 1;
        out += shownTag(page.substr(open, end - open));
        i = end;
    }
    return out;
}

void OnOpen(const char* posixPath) {
    namespace fs = std::filesystem;
    const fs::path document(posixPath);
    std::string extension = document.extension().string();
    // Lower-casing lets ".HTML" match; the unsigned char cast is needed because tolower is
    // undefined for negative values.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string temporary = Installation::ToPosix(GetTempAppDirectory());
    std::error_code error;
    // equivalent compares the directories themselves, not their spelling, and with an error code
    // it answers false instead of throwing when one cannot be examined.
    if (extension != ".html" || temporary.empty() || !fs::equivalent(document.parent_path(), temporary, error)) return;
    std::ifstream in(document, std::ios::binary);
    const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return;
    in.close();
    const std::string shown = Rewrite(page);
    // An unchanged page is not rewritten, so the file is truncated only when there is something
    // new to store.
    if (shown == page) return;
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before OnOpen returns.
    std::ofstream(document, std::ios::binary | std::ios::trunc) << shown;
}

}  // namespace ShownReport
