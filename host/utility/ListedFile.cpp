#include "host/utility/ListedFile.h"

#include "platform/PathMap.h"
#include "zip/HeldFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace {

ListedFileState StateOf(struct stat const& st) {
    ListedFileState state;
    state.mtime = st.st_mtime;
    if (S_ISDIR(st.st_mode)) {
        state.kind = ListedFileState::kDirectory;
    } else if (S_ISREG(st.st_mode)) {
        state.kind = ListedFileState::kFile;
        state.size = static_cast<std::uint64_t>(st.st_size);
        state.stamp = HeldFileStamp(st);
    } else {
        state.kind = ListedFileState::kOther;
    }
    return state;
}

}  // namespace

ListedFileState DescribeListedFile(int heldFd, char const* path) {
    struct stat st {};
    if (heldFd >= 0) return fstat(heldFd, &st) == 0 ? StateOf(st) : ListedFileState{};
    // The path as listed is almost always there as written: the lookup only when not.
    std::string posix;
    if (PathMap::AsWritten(path, posix) && lstat(posix.c_str(), &st) == 0) return StateOf(st);
    if (PathMap::ToPosix(path, posix) && lstat(posix.c_str(), &st) == 0) return StateOf(st);
    return ListedFileState{};
}

int OpenListedFile(char const* path) {
    std::string posix;
    if (PathMap::AsWritten(path, posix)) {
        int const fd = OpenHeldFile(posix);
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
        int cut = name.Find('\\', 2);
        cut = cut < 0 ? -1 : name.Find('\\', static_cast<std::size_t>(cut) + 1);
        name = cut < 0 ? Chaine() : name.Mid(static_cast<std::size_t>(cut));
    }
    std::size_t lead = 0;
    while (lead < name.Length() && name[lead] == '\\') ++lead;
    return name.Mid(lead);
}
