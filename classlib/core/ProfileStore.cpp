/*
 * Keeps settings in an ini file, UTF-8 on disk and Windows-1252 in memory. Nothing is cached: Read
 * and Write each load the whole file under the mutex, and Write then changes one entry and saves
 * everything again. Lookups use folded names, while the kept spelling is what goes back into the
 * file.
 */
#include "classlib/core/ProfileStore.h"

#include "host/utility/AtomicFile.h"
#include "runtime/FoldedKey.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Also strips the carriage return that getline leaves on lines ending in CRLF. Blank text returns
// early because substr would throw on a start of npos.
std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::string IniProfileStore::DefaultPath(const std::string& name) {
    std::string base;
    // A variable that is set but empty counts as unset. With only HOME=/h, the name "app" gives
    // /h/.config/zav/app.ini.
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
    std::ifstream in(path_);
    if (!in) return false;
    std::string line, section;
    while (std::getline(in, line)) {
        line = trimmed(line);
        if (line.empty() || line[0] == ';') continue;
        if (line.front() == '[' && line.back() == ']') {
            section = Utf8ToCp1252(line.substr(1, line.size() - 2));
            continue;
        }
        // Only the first '=' separates: "a = b=c" gives the key "a" and the value " b=c". The
        // blank after the sign belongs to the value, and save adds none of its own.
        const std::size_t equal = line.find('=');
        if (equal == std::string::npos) continue;
        const std::string key = Utf8ToCp1252(trimmed(line.substr(0, equal)));
        Section& entry = sections[FoldedKey(section)];
        // A section appearing twice is merged under its first spelling; for a repeated key the
        // last line wins, spelling included.
        if (entry.name.empty()) entry.name = section;
        entry.keys[FoldedKey(key)] = {key, Utf8ToCp1252(line.substr(equal + 1))};
    }
    return true;
}

bool IniProfileStore::save(const Sections& sections) const {
    std::error_code error;
    // The error_code form does not throw; success is judged by the file write below.
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), error);
    std::ostringstream out;
    for (const auto& [foldedName, section] : sections) {
        out << '[' << Cp1252ToUtf8(section.name) << "]\n";
        for (const auto& [foldedKey, entry] : section.keys)
            out << Cp1252ToUtf8(entry.first) << '=' << Cp1252ToUtf8(entry.second) << '\n';
    }
    // Synced and renamed like every settings file: a crash or a full disk never cuts it.
    return WriteFileAtomically(path_, out.str());
}

// Each false return leaves value untouched, so the caller's content survives a missing file,
// section or key.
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
    // The result is not needed: a missing file leaves the map empty, and save then creates it.
    load(sections);
    Section& entry = sections[FoldedKey(section)];
    if (entry.name.empty()) entry.name = section;
    auto& stored = entry.keys[FoldedKey(key)];
    if (stored.first.empty()) stored.first = key;   // a key keeps its first spelling
    stored.second = value;
    return save(sections);
}
