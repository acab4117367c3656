// Path helpers of Chaine: Windows paths, where '\', '/' and ':' separate the parts.
#include "runtime/Chaine.h"

#include "runtime/Charset.h"

#include <cstring>

namespace {

// The colon counts as a separator here, so "C:a.txt" splits right after the drive. IsSlash leaves
// it out, for places where a colon must not be trimmed or taken as a root.
bool IsPathSeparator(char c) noexcept { return c == '\\' || c == '/' || c == ':'; }
bool IsSlash(char c) noexcept { return c == '\\' || c == '/'; }
bool IsDriveLetter(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Position of the last separator, or -1, which an empty path gives too. The loop tests i before
// lowering it, so the unsigned index ends at 0 without wrapping.
int LastSeparator(const Chaine& path) noexcept {
    for (std::size_t i = path.Length(); i-- > 0;)
        if (IsPathSeparator(path[i])) return static_cast<int>(i);
    return -1;
}

// True for length 0 as well, which is how "\file" keeps its root: the separator at 0 has nothing
// before it.
bool OnlySlashes(const char* text, std::size_t length) noexcept {
    for (std::size_t i = 0; i < length; ++i)
        if (!IsSlash(text[i])) return false;
    return true;
}

}  // namespace

// "C:\dir\f.txt" has its last separator at 6 and gives "C:\dir"; "C:\f.txt" has it at 2, after a
// colon, and gives "C:\".
Chaine Chaine::GetDirectory() const {
    const int last = LastSeparator(*this);
    if (last < 0) return Chaine();
    const auto pos = static_cast<std::size_t>(last);
    // Roots keep their separator: "C:" (drive), "C:\" and "\" or "\\".
    if (data_[pos] == ':' || OnlySlashes(data_, pos) || (pos == 2 && data_[1] == ':')) return Left(pos + 1);
    return Left(pos);
}

Chaine Chaine::GetFileName() const {
    const int last = LastSeparator(*this);
    return last < 0 ? *this : Mid(static_cast<std::size_t>(last) + 1);
}

// Taking the file name first keeps a dot in a directory out of play. Only the last dot cuts:
// "a.tar.gz" gives "a.tar".
Chaine Chaine::GetFileTitle() const {
    const Chaine name = GetFileName();
    const int dot = name.ReverseFind('.');
    return dot < 0 ? name : name.Left(static_cast<std::size_t>(dot));
}

Chaine Chaine::GetExtension() const {
    // A dot before the last separator belongs to a directory: in "d.x\file" the dot is at 1 and
    // the separator at 3, so there is no extension.
    const int dot = ReverseFind('.');
    if (dot < 0 || LastSeparator(*this) > dot) return Chaine();
    return Mid(static_cast<std::size_t>(dot) + 1);
}

Chaine& Chaine::RemoveTrailingSeparators() {
    std::size_t length = Length();
    // Stopping at length 1 keeps a lone "\" as the root.
    while (length > 1 && IsSlash(data_[length - 1])) {
        if (length == 3 && data_[1] == ':') break;  // "C:\"
        --length;
    }
    Truncate(length);
    return *this;
}

Chaine& Chaine::ReplaceSlashes() {
    Replace('/', '\\');
    return *this;
}

bool Chaine::IsAbsolutePath(const char* path) noexcept {
    if (!path || !*path) return false;
    // path[1] can be read because path[0] is not NUL. A drive without a slash, as in "C:a", also
    // counts as absolute.
    return IsSlash(path[0]) || (IsDriveLetter(path[0]) && path[1] == ':');
}

Chaine Chaine::JoinPath(const Chaine& first, const Chaine& second) {
    // The two empty checks come before the code below indexes the last character of first and the
    // first of second.
    if (first.IsEmpty() || IsAbsolutePath(second)) return second;
    if (second.IsEmpty()) return first;
    // The colon counts here, so "C:" and "a" join to "C:a", still relative to the drive's current
    // directory.
    if (IsPathSeparator(first[first.Length() - 1]) || IsSlash(second[0])) return first + second;
    return first + '\\' + second;
}

Chaine Chaine::ValidFileName() const {
    static const char* const kDevices[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4",
                                           "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3",
                                           "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
    std::string name;
    name.reserve(Length());
    for (char c : View()) {
        // Line breaks and tabs become spaces so that the words around them stay apart; the other
        // control characters are dropped.
        if (c == '\r' || c == '\n' || c == '\t')
            name += ' ';
        else if ((c >= 1 && c <= 31) || c == 0 || std::strchr("\"<>:/\\|?*", c))
            continue;
        else
            name += c;
    }
    const std::size_t first = name.find_first_not_of(' ');
    // A name of spaces alone is erased whole and ends up as "_" below, as does one of dots alone.
    name.erase(0, first == std::string::npos ? name.size() : first);
    while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
    Chaine result(name);
    if (result.IsEmpty()) return Chaine("_");
    // Compared after trimming, so "con. " is first cut to "con" and then returned as "con_".
    for (const char* device : kDevices)
        if (result.EqualsNoCase(device)) return result + '_';
    return result;
}
