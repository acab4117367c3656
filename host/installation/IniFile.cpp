#include "host/installation/IniFile.h"

#include "platform/AtomicFile.h"
#include "runtime/Charset.h"
#include "runtime/IniText.h"

#include "platform/HostFiles.h"

#include <cstdio>

namespace {

constexpr std::size_t kAnySize = static_cast<std::size_t>(-1);

// A value or name as one line: line breaks become blanks.
std::string oneLine(const Chaine& text) {
    std::string utf8 = Cp1252ToUtf8(text.View());
    // Replacing bytes after the conversion is sound: in UTF-8 these two values never occur inside
    // a multi-byte character.
    for (char& c : utf8)
        if (c == '\r' || c == '\n') c = ' ';
    return utf8;
}

// A name or value read from a file as the object's text will write it and a reader read
// it back: line breaks as blanks, the reader's blanks around it trimmed. Two keys that
// differ only there are then one key, as they would be once the file is saved and read.
Chaine asWritten(std::string_view utf8) { return Chaine::FromUtf8(IniTrimmed(oneLine(Chaine::FromUtf8(utf8)))); }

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
    Section* current = nullptr;
    const auto onSection = [&](std::string_view utf8Name) {
        const Chaine name = asWritten(utf8Name);
        current = find(name);
        if (!current) {
            sections_.push_back({name, {}});
            current = &sections_.back();
        }
    };
    const auto onEntry = [&](std::string_view key, std::string_view value) {
        if (current) Set(current->name, asWritten(key), asWritten(value));
    };
    ReadIniText(utf8Text, IniRules{}, onSection, onEntry);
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

// The pointer goes into sections_ and holds only until a section is added or removed.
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

// The default replaces an absent key only; a key stored with an empty value returns empty.
Chaine IniFile::Get(const char* section, const char* key, const char* defaultValue) const {
    Chaine value;
    if (!Get(section, key, value)) value = defaultValue;
    return value;
}

// An existing key keeps its place and its spelling and only its value changes, so a key repeated
// in a file ends with its last value. New sections and keys go to the end.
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

// Stopping at the first match is enough, since Set keeps keys unique within a section; the
// iterator is also invalid after erase.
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
