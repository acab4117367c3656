#include "backup/ESaveFilesEngine.h"

#include "host/utility/FileIterator.h"
#include "platform/Win32.h"

void ESaveFilesEngine::FreeListPathExtracted() { usedRoots_.clear(); }

void ESaveFilesEngine::FreeTabFolder() { folders_.RemoveAll(); }

void ESaveFilesEngine::SetLastBackupDate() {
    for (std::size_t i = 0; i < folders_.Size(); ++i) folders_.ElementAt(i).SetLastBackupDate();
    folders_.RemoveAll();
}

bool ESaveFilesEngine::IsFileOK(Chaine const& path) const {
    for (std::size_t i = 0; i < excludedPrefixes_.Size(); ++i) {
        if (path.StartsWithNoCase(excludedPrefixes_[i])) return false;
        if (i < excludedSuffixes_.Size() && path.EndsWithNoCase(excludedSuffixes_[i])) return false;
    }
    return true;
}

void ESaveFilesEngine::ProcessFiles(Chaine const& root, Chaine const& directory, ESavedFiles& files,
                                    ESaveData const& data, Chaine filter) {
    Chaine dir(directory);
    dir.RemoveTrailingSeparators();

    FileIterator iterator;
    iterator.IncludeFolders(true);
    iterator.SetRoot(dir);
    if (!filter.IsEmpty()) iterator.AddNameInclude(filter);
    if (!iterator.GetFirst()) return;

    if (IsFileOK(dir) && !data.IsInPathExclude(dir)) files.AddFile(dir, Chaine(), root);

    // A drive root keeps its separator, so no second one is skipped after it.
    std::size_t const prefixLength = dir.Length() + (dir.EndsWithNoCase("\\") ? 0 : 1);
    do {
        SafePoint();
        Chaine const path = iterator.PathName();
        Chaine rel = path.Mid(prefixLength);
        Chaine entryRoot = root;
        // Folders found in the shared data directory keep their own root.
        if (root.IsEmpty() && rel.StartsWithNoCase("Dossiers\\")) {
            Chaine const top = rel.GetDirectory().GetDirectory();
            if (!top.IsEmpty()) {
                rel = rel.Mid(top.Length());
                if (rel.StartsWith("\\")) rel = rel.Mid(1);
                entryRoot = top;
            }
        }
        if (IsFileOK(path) && !data.IsInPathExclude(path)) files.AddFile(path, rel, entryRoot);
    } while (iterator.GetNext());
}
