/*
 * Cuts a path into the names below an already folded root. The root's length marks where the
 * prefix comparison ends and the walk over the names starts, with either slash as separator. A
 * forbidden character only sets a flag and the walk goes on, while a ".." ends it with false.
 */
#include "platform/shared/NamesBelow.h"

#include "runtime/FoldedKey.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

bool namesbelow::IsForbiddenInName(unsigned char c) {
    switch (c) {
    case '<':
    case '>':
    case ':':
    case '"':
    case '|':
    case '?':
    case '*': return true;
    default: return c < 32;
    }
}

bool namesbelow::Split(std::string_view rootFolded, std::string_view path, std::vector<std::string>& names,
                       bool& invalid) {
    invalid = false;
    if (path.size() < rootFolded.size() || FoldedPathKey(path.substr(0, rootFolded.size())) != rootFolded) return false;
    std::size_t pos = rootFolded.size();
    if (pos < path.size() && !IsSeparator(path[pos])) return false;  // "C:\dest2" is not below "C:\dest"
    while (pos < path.size()) {
        while (pos < path.size() && IsSeparator(path[pos])) ++pos;
        std::size_t end = pos;
        while (end < path.size() && !IsSeparator(path[end])) ++end;
        const std::string_view name = path.substr(pos, end - pos);
        pos = end;
        if (name.empty() || name == std::string_view(".")) continue;
        // Refused even where the path would stay below the root: "a\..\b" after the root gives
        // false, with "a" already in names.
        if (name == std::string_view("..")) return false;
        for (const char c : name)
            if (IsForbiddenInName(static_cast<unsigned char>(c))) invalid = true;
        names.emplace_back(name);
    }
    return true;
}
