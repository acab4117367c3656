/*
 * Describes, opens and names a listed item. The path is tried exactly as written first, and
 * through PathMap::ToPosix only when that finds nothing, which spares the lookup in the usual
 * case; a held descriptor replaces the path altogether.
 */
#include "host/utility/ListedFile.h"

#include "platform/HostFiles.h"
#include "platform/PathMap.h"
#include "zip/HeldFile.h"

#include <cerrno>
#include <string>

namespace {

ListedFileState StateOf(EntryFacts const& facts) {
    ListedFileState state;
    state.mtime = facts.modified;
    if (facts.kind == FileKind::directory) {
        state.kind = ListedFileState::kDirectory;
    } else if (facts.kind == FileKind::regular) {
        state.kind = ListedFileState::kFile;
        state.size = facts.identity.size;
        state.stamp = HeldFileStamp(facts.identity);
    } else {
        state.kind = ListedFileState::kOther;
    }
    return state;
}

}  // namespace

ListedFileState DescribeListedFile(int heldFd, char const* path) {
    EntryFacts facts;
    // When the descriptor's facts cannot be had the item is given as missing; the path is not
    // tried, since it may by now name another file.
    if (heldFd >= 0) return FactsOfOpenEntry(heldFd, facts) ? StateOf(facts) : ListedFileState{};
    // The path as listed is almost always there as written: the lookup only when not.
    std::string posix;
    if (PathMap::AsWritten(path, posix) && FactsOfEntry(posix, facts)) return StateOf(facts);
    if (PathMap::ToPosix(path, posix) && FactsOfEntry(posix, facts)) return StateOf(facts);
    return ListedFileState{};
}

int OpenListedFile(char const* path) {
    std::string posix;
    if (PathMap::AsWritten(path, posix)) {
        int const fd = OpenHeldFile(posix);
        // Only a path not found is looked up again; another failure, such as EACCES, is returned
        // at once with its errno.
        if (fd >= 0 || (errno != ENOENT && errno != ENOTDIR)) return fd;
    }
    if (!PathMap::ToPosix(path, posix)) {
        errno = ENOENT;
        return -1;
    }
    return OpenHeldFile(posix);
}

Chaine DefaultEntryName(Chaine const& path) {
    Chaine name = path;
    name.ReplaceSlashes();
    if (name.Length() >= 2 && name[1] == ':') {
        name = name.Mid(2);
    } else if (name.StartsWith("\\\\")) {
        // Skips server and share: \\srv\share\dir\f has its next separators at 5 and 11, leaving
        // \dir\f, then dir\f. A bare \\srv\share gives an empty name.
        int cut = name.Find('\\', 2);
        cut = cut < 0 ? -1 : name.Find('\\', static_cast<std::size_t>(cut) + 1);
        name = cut < 0 ? Chaine() : name.Mid(static_cast<std::size_t>(cut));
    }
    std::size_t lead = 0;
    while (lead < name.Length() && name[lead] == '\\') ++lead;
    return name.Mid(lead);
}
