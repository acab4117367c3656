// The line syntax of the INI files: "[Section]" lines and "Key=Value" lines, read
// from UTF-8 text (a leading byte-order mark is skipped). Keys are trimmed of blanks;
// lines holding a NUL byte are damaged and skipped. What differs between the files
// that use it is a rule of the reader.
#pragma once

#include <functional>
#include <string_view>

struct IniRules {
    // '#' starts a comment line as ';' does.
    bool hashComments = true;
    // Blanks around a section's name and after '=' are not part of the name or value.
    // Without it only the line's own ends are trimmed, so what was written reads back.
    bool trimNamesAndValues = true;
};

// Calls onSection for each section line and onEntry for each key line, in file
// order; an entry before the first section line comes without a section before it.
void ReadIniText(std::string_view utf8, IniRules rules, const std::function<void(std::string_view name)>& onSection,
                 const std::function<void(std::string_view key, std::string_view value)>& onEntry);

// The text without the blanks the reader trims (spaces, tabs, carriage returns) at its ends.
std::string_view IniTrimmed(std::string_view text);
