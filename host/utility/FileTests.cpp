/*
 * Answers questions about Windows paths by mapping each to its file system form and asking the
 * platform layer, and packs the build's version numbers into one value. An empty path, or one that
 * cannot be mapped, is answered as naming nothing: no file, an empty directory, no groups.
 */
#include "host/utility/FileTests.h"

#include "platform/HostFiles.h"
#include "platform/PathMap.h"
#include "runtime/FoldedKey.h"

#include <map>
#include <string>

// The version comes from the build (the project's version); these fall back to 0.
#ifndef ZAV_APP_VERSION_MAJOR
#define ZAV_APP_VERSION_MAJOR 0
#endif
#ifndef ZAV_APP_VERSION_MINOR
#define ZAV_APP_VERSION_MINOR 0
#endif
#ifndef ZAV_APP_VERSION_PATCH
#define ZAV_APP_VERSION_PATCH 0
#endif
#ifndef ZAV_APP_VERSION_TWEAK
#define ZAV_APP_VERSION_TWEAK 0
#endif

bool IsFileExist(char const* path) {
    std::string posix;
    if (path == nullptr || *path == '\0' || !PathMap::ToPosix(path, posix)) return false;
    const FileKind kind = KindOfFile(posix);
    // The kind other counts as well, so something that is neither a regular file nor a directory
    // is still found.
    return kind == FileKind::regular || kind == FileKind::other;
}

bool IsDirectoryEmpty(Chaine const& path) {
    std::string posix;
    if (path.IsEmpty() || !PathMap::ToPosix(path, posix)) return true;
    return DirectoryHoldsNothing(posix);
}

namespace {

// Deeper than any tree a restore leaves: such a tree is not taken for empty.
constexpr std::size_t kEmptyTreeDepth = 256;

}  // namespace

bool IsDirectoryTreeEmpty(Chaine const& path) {
    std::string posix;
    if (path.IsEmpty() || !PathMap::ToPosix(path, posix)) return true;
    return TreeHoldsOnlyDirectories(posix, kEmptyTreeDepth);
}

PTableau<PTableau<Chaine>> CaseTwinGroups(Chaine const& directory) {
    PTableau<PTableau<Chaine>> groups;
    std::string posix;
    if (directory.IsEmpty() || !PathMap::ToPosix(directory, posix)) return groups;
    // Keyed by the name with case folded away, so twins meet in one list; a list of one name is no
    // twin and is left out below.
    std::map<std::string, PTableau<Chaine>> byFolded;
    for (const std::string& name : DirectoryNames(posix)) {
        const Chaine windows = Chaine::FromUtf8(name.c_str());
        byFolded[FoldedKey(windows.View())].Add(windows);
    }
    for (const auto& [folded, names] : byFolded)
        if (names.GetSize() > 1) groups.Add(names);
    return groups;
}

std::uint64_t GetThisAppVersionValue(int /*module*/) {
    // The mask keeps a part from spilling into its neighbour: 65537 would be packed as 1.
    const auto part = [](unsigned long value) { return static_cast<std::uint64_t>(value & 0xFFFFu); };
    return part(ZAV_APP_VERSION_MAJOR) << 48 | part(ZAV_APP_VERSION_MINOR) << 32 | part(ZAV_APP_VERSION_PATCH) << 16 |
           part(ZAV_APP_VERSION_TWEAK);
}

int OpenFileLimit() { return MostOpenFiles(); }
