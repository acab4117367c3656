#include "host/installation/ProfileStore.h"

#include "platform/AtomicFile.h"
#include "platform/HostFiles.h"
#include "runtime/FoldedKey.h"
#include "runtime/IniText.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

std::string IniProfileStore::DefaultPath(const std::string& name) {
    std::string base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.config";
    else
        base = std::filesystem::temp_directory_path().string();
    return base + "/zav/" + name + ".ini";
}

// Sections and keys are stored under their folded names, with their spelling kept.
bool IniProfileStore::load(Sections& sections) const {
    // Only a regular file is read, as the settings files are: a FIFO or a device put in
    // its place must not block the reader.
    std::string text;
    if (!ReadRegularFile(path_, static_cast<std::size_t>(-1), text)) return false;
    // Only ';' starts a comment, and names and values keep their blanks: what a caller
    // wrote reads back as it was.
    std::string section;
    const auto onSection = [&](std::string_view name) { section = Utf8ToCp1252(name); };
    const auto onEntry = [&](std::string_view utf8Key, std::string_view value) {
        const std::string key = Utf8ToCp1252(utf8Key);
        Section& entry = sections[FoldedKey(section)];
        if (entry.name.empty()) entry.name = section;
        entry.keys[FoldedKey(key)] = {key, Utf8ToCp1252(value)};
    };
    ReadIniText(text, IniRules{false, false}, onSection, onEntry);
    return true;
}

namespace {

// A name or value on its one line: a line break in it would add a line of its own
// (another section or key) to the file.
std::string OneLine(const std::string& text1252) {
    std::string utf8 = Cp1252ToUtf8(text1252);
    for (char& c : utf8)
        if (c == '\r' || c == '\n') c = ' ';
    return utf8;
}

}  // namespace

bool IniProfileStore::save(const Sections& sections) const {
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), error);
    std::ostringstream out;
    for (const auto& [foldedName, section] : sections) {
        out << '[' << OneLine(section.name) << "]\n";
        for (const auto& [foldedKey, entry] : section.keys)
            out << OneLine(entry.first) << '=' << OneLine(entry.second) << '\n';
    }
    // Synced and renamed like every settings file: a crash or a full disk never cuts it.
    return WriteFileAtomically(path_, out.str());
}

bool IniProfileStore::Read(const std::string& section, const std::string& key, std::string& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    Sections sections;
    if (!load(sections)) return false;
    auto s = sections.find(FoldedKey(section));
    if (s == sections.end()) return false;
    auto k = s->second.keys.find(FoldedKey(key));
    if (k == s->second.keys.end()) return false;
    value = k->second.second;
    return true;
}

bool IniProfileStore::Write(const std::string& section, const std::string& key, const std::string& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    Sections sections;
    load(sections);
    Section& entry = sections[FoldedKey(section)];
    if (entry.name.empty()) entry.name = section;
    auto& stored = entry.keys[FoldedKey(key)];
    if (stored.first.empty()) stored.first = key;  // a key keeps its first spelling
    stored.second = value;
    return save(sections);
}
