// IniFile: the small text settings format of the host's files (installation
// settings, profile, folder markers): "[Section]" lines and "Key=Value" lines,
// UTF-8 on disk, Windows-1252 in memory. Sections and keys keep their order and are
// found case-insensitively. Values are single lines: line breaks in a value are
// stored as blanks, so no value can add a line of its own.
#pragma once

#include "runtime/Chaine.h"

#include <string>
#include <utility>
#include <vector>

class IniFile {
public:
    using Entry = std::pair<Chaine, Chaine>;

    // False when the file cannot be read (the object is then empty).
    bool Load(const std::string& posixPath);
    void Parse(const std::string& utf8Text);
    // Always through a synced temporary file renamed over the file (the flag is
    // kept for callers); false when any step failed, the file then as it was.
    bool Save(const std::string& posixPath, bool atomic = true) const;
    std::string Text() const;

    bool HasSection(const char* section) const;
    bool Get(const char* section, const char* key, Chaine& value) const;
    Chaine Get(const char* section, const char* key, const char* defaultValue = "") const;
    void Set(const char* section, const char* key, const Chaine& value);
    void Remove(const char* section, const char* key);
    void RemoveSection(const char* section);
    // The entries of a section in file order (empty when absent).
    std::vector<Entry> Entries(const char* section) const;

private:
    struct Section {
        Chaine name;
        std::vector<Entry> entries;
    };
    Section* find(const char* section);
    const Section* find(const char* section) const;
    std::vector<Section> sections_;
};
