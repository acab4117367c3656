#include "backup/ESaveFilesEngine.h"

#include "host/utility/FileIterator.h"
#include "platform/Win32.h"

void ESaveFilesEngine::FreeListPathExtracted() { usedRoots_.clear(); }

void ESaveFilesEngine::FreeTabFolder() { folders_.RemoveAll(); }

void ESaveFilesEngine::SetLastBackupDate() {
    markerWriteFailure_.Empty();
    for (std::size_t i = 0; i < folders_.Size(); ++i) {
        EFolder& folder = folders_.ElementAt(i);
        if (!folder.SetLastBackupDate() && markerWriteFailure_.IsEmpty()) markerWriteFailure_ = folder.GetIniPath();
    }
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
    bool const any = iterator.GetFirst();
    int reported = 0;
    ReportLeftOut(iterator, files, reported);
    if (!any) return;

    // The directory's own entry; the shared data directory has no name of its own
    // in the archive (its content lies at the top), so it has none.
    if (!root.IsEmpty() && IsFileOK(dir) && !data.IsInPathExclude(dir))
        files.AddListedFile(EFileBackup(dir, Chaine(), root), true);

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
        if (IsFileOK(path) && !data.IsInPathExclude(path))
            files.AddListedFile(EFileBackup(path, rel, entryRoot), iterator.IsFolder());
    } while (iterator.GetNext());
    ReportLeftOut(iterator, files, reported);
}

// The lister's errors (entries it left out) become the backup's warnings, once each:
// the lister keeps every error of its walk, so only the new ones are taken.
void ESaveFilesEngine::ReportLeftOut(FileIterator const& iterator, ESavedFiles& files, int& reported) {
    PTableau<FileIterator::Error> const& errors = iterator.Errors();
    for (int i = reported; i < errors.GetSize(); ++i) {
        FileIterator::Error const& error = errors[static_cast<std::size_t>(i)];
        files.AddWarning(error.path, error.reason, error.posixPath);
    }
    reported = errors.GetSize();
}
