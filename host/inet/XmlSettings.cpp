/*
 * Loads and saves small XML documents and converts their child elements to and from texts and
 * numbers. Load and Save turn the Windows path into a system path first and fail when it is empty
 * or cannot be converted. Reading also tightens the file's permissions, and writing goes through
 * an atomic replacement.
 */
#include "host/inet/XmlSettings.h"

#include "host/inet/SecretFiles.h"

#include "platform/AtomicFile.h"
#include "host/utility/SpecialZAVPath.h"
#include "platform/HostFiles.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace XmlSettings {

namespace {

// Settings are small: a larger file is not ours.
constexpr std::size_t kMaxSettingsBytes = 1 << 20;

}  // namespace

bool ReadRegularFile(const std::string& posixPath, std::string& bytes) {
    // The leading :: reaches the platform function; the plain name would find this one, which
    // takes no size limit.
    return ::ReadRegularFile(posixPath, kMaxSettingsBytes, bytes);
}

Chaine ResolvePath(char const* path, char const* defaultName) {
    if (path != nullptr && *path != '\0') return Chaine(path);
    const Chaine directory = SpecialZAVPath::Get(10, 0);
    if (directory.IsEmpty()) return Chaine();
    return Chaine::JoinPath(directory, defaultName);
}

bool Load(const Chaine& path, const char* rootName, pugi::xml_document& document, pugi::xml_node& root) {
    std::string posix;
    if (path.IsEmpty() || !SystemPath(path, posix)) return false;
    std::string bytes;
    if (!ReadRegularFile(posix, bytes)) return false;
    // Done before parsing, so a file with broken XML is covered too. The result is ignored: a file
    // that cannot be changed is still loaded.
    KeepPrivate(posix);
    // pugixml copies the buffer here, so the document outlives bytes. The root is only a handle
    // into the document, which the caller must keep alive.
    if (!document.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_utf8)) return false;
    root = document.child(rootName);
    return !root.empty();
}

bool KeepPrivate(const std::string& posixPath) { return KeepOwnerOnly(posixPath); }

void KeepSecretFilesPrivate() {
    for (const char* name : SecretFiles::kNames) {
        std::string posix;
        const Chaine path = ResolvePath(nullptr, name);
        // Each file is handled on its own, so a missing one does not stop the others.
        if (!path.IsEmpty() && SystemPath(path, posix)) KeepPrivate(posix);
    }
}

bool Save(const Chaine& path, const pugi::xml_document& document) {
    std::string posix;
    if (path.IsEmpty() || !SystemPath(path, posix)) return false;
    std::ostringstream out;
    document.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return WritePrivateFile(posix, out.str());
}

bool WritePrivateFile(const std::string& posixPath, const std::string& bytes) {
    // A reader sees the old file or the new one, never a half-written file, and the new
    // one is owner-only from its first byte (an older file may have been readable).
    return WriteFileAtomically(posixPath, bytes, 0600);
}

// A missing child reads as an empty string in pugixml, never as null.
Chaine Text(const pugi::xml_node& root, const char* name) { return Chaine::FromUtf8(root.child(name).text().get()); }

unsigned long Number(const pugi::xml_node& root, const char* name, unsigned long max) {
    const char* text = root.child(name).text().get();
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    // strtoul accepts a minus sign and wraps the value, hence the separate test. With a maximum of
    // 65535, "8080" gives 8080 while "70000" and "-5" give 0; text after the digits is ignored.
    return (end == text || *text == '-' || value > max) ? 0 : value;
}

void SetText(pugi::xml_node& root, const char* name, const Chaine& text) {
    // Appends without looking for an element of the same name; Text would then read the first of
    // the two.
    root.append_child(name).text().set(text.ToUtf8().c_str());
}

void SetNumber(pugi::xml_node& root, const char* name, unsigned long value) {
    root.append_child(name).text().set(static_cast<unsigned long long>(value));
}

}  // namespace XmlSettings
