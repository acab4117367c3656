/*
 * Cuts INI text into lines and passes names and values to the callbacks as views into the caller's
 * text, so they last only as long as that text.
 */
#include "runtime/IniText.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The line must not be empty, because front() is read at once.
bool IsComment(std::string_view line, IniRules rules) {
    return line.front() == ';' || (rules.hashComments && line.front() == '#');
}

}  // namespace

std::string_view IniTrimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

void ReadIniText(std::string_view utf8, IniRules rules, const std::function<void(std::string_view name)>& onSection,
                 const std::function<void(std::string_view key, std::string_view value)>& onEntry) {
    if (utf8.substr(0, 3) == "\xEF\xBB\xBF") utf8.remove_prefix(3);
    const auto part = [&](std::string_view text) { return rules.trimNamesAndValues ? IniTrimmed(text) : text; };
    while (!utf8.empty()) {
        const std::size_t end = utf8.find('\n');
        const std::string_view line = IniTrimmed(utf8.substr(0, end));
        // The line is consumed before any continue, so the loop moves on even past skipped lines.
        utf8.remove_prefix(end == std::string_view::npos ? utf8.size() : end + 1);
        // A NUL byte would end the name or value early in memory: such a line is damaged.
        if (line.empty() || IsComment(line, rules) || line.find('\0') != std::string_view::npos) continue;
        // A line passing both tests has at least two characters, so size() - 2 cannot wrap; "[]"
        // gives an empty name.
        if (line.front() == '[' && line.back() == ']') {
            onSection(part(line.substr(1, line.size() - 2)));
            continue;
        }
        // The first '=' splits, so "a=b=c" has the value "b=c"; a line without one is dropped.
        const std::size_t equal = line.find('=');
        if (equal != std::string_view::npos) onEntry(IniTrimmed(line.substr(0, equal)), part(line.substr(equal + 1)));
    }
}
