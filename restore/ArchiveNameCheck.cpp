#include "restore/ArchiveNameCheck.h"

#include "host/utility/EUnzipCmd.h"
#include "zip/ZipText.h"
#include "resources/resource.h"
#include "runtime/Charset.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace {

// A name the unzip command would refuse to extract (it would leave the directory, name
// a drive or device stream, or hold a character Windows forbids).
bool UnsafeName(Chaine const& name) { return !name.IsEmpty() && !EUnzipCmd::IsSafeEntryName(name); }

// A file named as the restore names its staged copies: the backup never stores such
// files, and restoring one would take it for a leftover of an earlier run.
bool StagedCopyName(Chaine const& name) {
    return name.Length() > 0 && name[name.Length() - 1] != '/' && name[name.Length() - 1] != '\\' &&
           name.EndsWithNoCase(".new");
}

bool IsDirectoryName(Chaine const& name) {
    return name.Length() > 0 && (name[name.Length() - 1] == '/' || name[name.Length() - 1] == '\\');
}

// The name cleaned in one pass: separators of either kind, empty and "." parts dropped,
// the Windows-1252 capitals.
std::string CleanedKey(Chaine const& name) {
    std::string cleaned;
    char const* const text = name.c_str();
    std::size_t const length = name.Length();
    cleaned.reserve(length);
    for (std::size_t start = 0; start < length;) {
        std::size_t stop = start;
        while (stop < length && text[stop] != '\\' && text[stop] != '/') ++stop;
        bool const dot = stop - start == 1 && text[start] == '.';
        if (stop > start && !dot) {
            if (!cleaned.empty()) cleaned += '\\';
            for (std::size_t i = start; i < stop; ++i)
                cleaned += static_cast<char>(FoldCase1252(static_cast<unsigned char>(text[i])));
        }
        start = stop + 1;
    }
    return cleaned;
}

Chaine Refusal(unsigned textId, Chaine const& name) {
    return Chaine::FormatId(textId, ziptext::PrintableName(name).c_str());
}

// Two entries that cannot both be restored: the same file twice, or a file where
// another entry needs a directory (a file X beside X/y, or beside a directory entry X/).
struct Clash {
    std::uint32_t first = UINT32_MAX;
    std::uint32_t second = UINT32_MAX;  // the later one in the archive: the one named first
    bool sameFile = false;
};

void Keep(Clash& clash, std::uint32_t a, std::uint32_t b, bool sameFile) {
    std::uint32_t const later = std::max(a, b);
    if (later >= clash.second) return;
    clash = {std::min(a, b), later, sameFile};
}

// The clash whose later entry comes first in the archive; second is UINT32_MAX when none.
// Each file and each directory (a directory entry, or the parent of any name) is noted
// with the first entry that made it; a name whose parent is known already stops there,
// so an entry costs a lookup or two whatever its depth.
Clash FindClash(PTableau<Chaine> const& names) {
    std::unordered_map<std::string, std::uint32_t> files, directories;
    files.reserve(static_cast<std::size_t>(names.GetSize()));
    Clash clash;
    for (std::size_t i = 0; i < static_cast<std::size_t>(names.GetSize()); ++i) {
        std::string const key = CleanedKey(names[i]);
        if (key.empty()) continue;
        auto const index = static_cast<std::uint32_t>(i);
        if (IsDirectoryName(names[i])) {
            directories.emplace(key, index);
        } else if (auto const [at, added] = files.emplace(key, index); !added) {
            Keep(clash, at->second, index, true);
        }
        for (std::size_t cut = key.rfind('\\'); cut != std::string::npos && cut > 0; cut = key.rfind('\\', cut - 1))
            if (!directories.emplace(key.substr(0, cut), index).second) break;
    }
    for (auto const& [key, index] : files) {
        auto const directory = directories.find(key);
        if (directory != directories.end()) Keep(clash, index, directory->second, false);
    }
    return clash;
}

}  // namespace

Chaine ArchiveNameCheck::Cleaned(Chaine const& name) {
    std::string const cleaned = CleanedKey(name);
    return Chaine(cleaned.data(), cleaned.size());
}

bool ArchiveNameCheck::AllSafe(PTableau<Chaine> const& names, Chaine& offending, Chaine& message) {
    offending.Empty();
    message.Empty();
    for (Chaine const& name : names) {
        if (UnsafeName(name)) {
            offending = name;
            message = Refusal(IDS_ARCHIVE_UNSAFE_NAME, name);
            return false;
        }
        if (StagedCopyName(name)) {
            offending = name;
            message = Refusal(IDS_ARCHIVE_STAGED_NAME, name);
            return false;
        }
    }
    Clash const clash = FindClash(names);
    if (clash.second == UINT32_MAX) return true;
    Chaine const& later = names[clash.second];
    offending = later;
    if (clash.sameFile) {
        message = Refusal(IDS_ARCHIVE_SAME_NAME, later);
    } else {
        message = Chaine::FormatId(IDS_ARCHIVE_FILE_DIRECTORY_CLASH, ziptext::PrintableName(names[clash.first]).c_str(),
                                   ziptext::PrintableName(later).c_str());
    }
    return false;
}
