#include "host/inet/XmlSettings.h"

#include "host/utility/SpecialZAVPath.h"
#include "platform/PathMap.h"

#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace XmlSettings {

Chaine ResolvePath(char const* path, char const* defaultName)
{
    if (path != nullptr && *path != '\0')
        return Chaine(path);
    const Chaine directory = SpecialZAVPath::Get(10, 0);
    if (directory.IsEmpty())
        return Chaine();
    return Chaine::JoinPath(directory, defaultName);
}

bool Load(const Chaine& path, const char* rootName, pugi::xml_document& document, pugi::xml_node& root)
{
    std::string posix;
    if (path.IsEmpty() || !PathMap::ToPosix(path, posix))
        return false;
    if (!document.load_file(posix.c_str(), pugi::parse_default, pugi::encoding_utf8))
        return false;
    root = document.child(rootName);
    return !root.empty();
}

bool Save(const Chaine& path, const pugi::xml_document& document)
{
    std::string posix;
    if (path.IsEmpty() || !PathMap::ToPosix(path, posix))
        return false;
    std::ostringstream out;
    document.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    const std::string bytes = out.str();
    const int fd = open(posix.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = fchmod(fd, 0600) == 0;  // an older file may have been readable by others
    std::size_t written = 0;
    while (ok && written < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0)
            ok = false;
        else
            written += static_cast<std::size_t>(n);
    }
    return close(fd) == 0 && ok;
}

Chaine Text(const pugi::xml_node& root, const char* name)
{
    return Chaine::FromUtf8(root.child(name).text().get());
}

unsigned long Number(const pugi::xml_node& root, const char* name, unsigned long max)
{
    const char* text = root.child(name).text().get();
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    return (end == text || *text == '-' || value > max) ? 0 : value;
}

void SetText(pugi::xml_node& root, const char* name, const Chaine& text)
{
    root.append_child(name).text().set(text.ToUtf8().c_str());
}

void SetNumber(pugi::xml_node& root, const char* name, unsigned long value)
{
    root.append_child(name).text().set(static_cast<unsigned long long>(value));
}

}  // namespace XmlSettings
