#include "restore/ArchiveNameCheck.h"

#include "resources/resource.h"
#include "host/utility/EUnzipCmd.h"
#include "host/utility/zip/ZipText.h"
#include "runtime/Charset.h"

#include <string>
#include <unordered_set>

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

}  // namespace

Chaine ArchiveNameCheck::Cleaned(Chaine const& name) {
    std::string const cleaned = CleanedKey(name);
    return Chaine(cleaned.data(), cleaned.size());
}

bool ArchiveNameCheck::AllSafe(PTableau<Chaine> const& names, Chaine& offending, Chaine& message) {
    offending.Empty();
    message.Empty();
    std::unordered_set<std::string> files;
    files.reserve(static_cast<std::size_t>(names.GetSize()));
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
        bool const isDirectory = name.Length() > 0 && (name[name.Length() - 1] == '/' || name[name.Length() - 1] == '\\');
        if (isDirectory) continue;
        if (!files.insert(CleanedKey(name)).second) {
            offending = name;
            message = Refusal(IDS_ARCHIVE_SAME_NAME, name);
            return false;
        }
    }
    return true;
}
