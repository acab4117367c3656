#include "host/installation/IniFile.h"

#include "host/utility/AtomicFile.h"
#include "runtime/Charset.h"

#include "platform/HostFiles.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

constexpr std::size_t kAnySize = static_cast<std::size_t>(-1);

std::string trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

// A value or name as one line: line breaks become blanks.
std::string oneLine(const Chaine& text) {
    std::string utf8 = Cp1252ToUtf8(text.View());
    for (char& c : utf8)
        if (c == '\r' || c == '\n') c = ' ';
    return utf8;
}

}  // namespace

bool IniFile::Load(const std::string& posixPath) {
    sections_.clear();
    // Only a regular file is read: a FIFO put in its place must not block the reader.
    std::string text;
    if (!ReadRegularFile(posixPath, kAnySize, text)) return false;
    Parse(text);
    return true;
}

void IniFile::Parse(const std::string& utf8Text) {
    sections_.clear();
    std::string text = utf8Text;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    std::istringstream lines(text);
    std::string line;
    Section* current = nullptr;
    while (std::getline(lines, line)) {
        line = trim(line);
        // A NUL byte would end the name or value early in memory: such a line is damaged.
        if (line.empty() || line[0] == ';' || line[0] == '#' || line.find('\0') != std::string::npos) continue;
        if (line.front() == '[' && line.back() == ']') {
            Chaine name = Chaine::FromUtf8(trim(line.substr(1, line.size() - 2)));
            current = find(name);
            if (!current) {
                sections_.push_back({name, {}});
                current = &sections_.back();
            }
            continue;
        }
        const std::size_t eq = line.find('=');
        if (!current || eq == std::string::npos) continue;
        Chaine key = Chaine::FromUtf8(trim(line.substr(0, eq)));
        Chaine value = Chaine::FromUtf8(trim(line.substr(eq + 1)));
        Set(current->name, key, value);
    }
}

std::string IniFile::Text() const {
    std::string out;
    for (const Section& s : sections_) {
        if (!out.empty()) out += "\n";
        out += "[" + oneLine(s.name) + "]\n";
        for (const Entry& e : s.entries) out += oneLine(e.first) + "=" + oneLine(e.second) + "\n";
    }
    return out;
}

bool IniFile::Save(const std::string& posixPath, bool) const {
    // Always through a synced temporary file: a full disk never leaves a cut file.
    return WriteFileAtomically(posixPath, Text());
}

IniFile::Section* IniFile::find(const char* section) {
    for (Section& s : sections_)
        if (s.name.EqualsNoCase(section)) return &s;
    return nullptr;
}

const IniFile::Section* IniFile::find(const char* section) const {
    for (const Section& s : sections_)
        if (s.name.EqualsNoCase(section)) return &s;
    return nullptr;
}

bool IniFile::HasSection(const char* section) const { return find(section) != nullptr; }

bool IniFile::Get(const char* section, const char* key, Chaine& value) const {
    value.Empty();
    const Section* s = find(section);
    if (!s) return false;
    for (const Entry& e : s->entries)
        if (e.first.EqualsNoCase(key)) {
            value = e.second;
            return true;
        }
    return false;
}

Chaine IniFile::Get(const char* section, const char* key, const char* defaultValue) const {
    Chaine value;
    if (!Get(section, key, value)) value = defaultValue;
    return value;
}

void IniFile::Set(const char* section, const char* key, const Chaine& value) {
    Section* s = find(section);
    if (!s) {
        sections_.push_back({Chaine(section), {}});
        s = &sections_.back();
    }
    for (Entry& e : s->entries)
        if (e.first.EqualsNoCase(key)) {
            e.second = value;
            return;
        }
    s->entries.emplace_back(Chaine(key), value);
}

void IniFile::Remove(const char* section, const char* key) {
    Section* s = find(section);
    if (!s) return;
    for (auto it = s->entries.begin(); it != s->entries.end(); ++it)
        if (it->first.EqualsNoCase(key)) {
            s->entries.erase(it);
            return;
        }
}

void IniFile::RemoveSection(const char* section) {
    for (auto it = sections_.begin(); it != sections_.end(); ++it)
        if (it->name.EqualsNoCase(section)) {
            sections_.erase(it);
            return;
        }
}

std::vector<IniFile::Entry> IniFile::Entries(const char* section) const {
    const Section* s = find(section);
    return s ? s->entries : std::vector<Entry>{};
}
