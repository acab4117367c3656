// ERestoreEngine: removing staged files and putting them in place.
#include "restore/ERestoreEngine.h"

#include "host/eventlog/EEventLog.h"
#include "host/tools/Tools.h"
#include "host/utility/FileIterator.h"
#include "host/utility/FileTests.h"
#include "platform/Win32.h"

#include <set>
#include <string>

namespace {

PTableau<Chaine> ListFiles(Chaine const& root, char const* pattern) {
    FileIterator lister;
    lister.SetRoot(root);
    lister.AddNameInclude(pattern);
    return lister.GetFiles();
}

// Case-insensitive set of paths.
class PathSet {
public:
    bool Add(Chaine const& path) { return paths_.insert(Key(path)).second; }
    bool Has(Chaine const& path) const { return paths_.count(Key(path)) != 0; }

private:
    static std::string Key(Chaine path) { return path.MakeUpper().Str(); }
    std::set<std::string> paths_;
};

bool Exists(Chaine const& path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

bool ERestoreEngine::DeleteStagedFiles(PTableau<Chaine> const& directories) {
    for (Chaine const& directory : directories) {
        for (Chaine const& staged : ListFiles(directory, "*.new")) {
            ReleaseLock(staged);
            if (!DeleteFileA(staged)) return false;
        }
        // A restore into a new directory that did not complete leaves nothing behind.
        FileIterator anything;
        anything.SetRoot(directory);
        anything.AddNameInclude("*");
        if (!anything.GetFirst()) RecurseDeleteDirectory(directory, true);
    }
    return true;
}

bool ERestoreEngine::Finalise(PTableau<Chaine> const& directories) {
    bool const folderRestore = data->RestoreType() == 0;
    sInfosBtrSociete const record = folderRestore ? GetFolderInfo() : sInfosBtrSociete();

    PTableau<Chaine> eventLogs;
    PTableau<Chaine> restoredDirs, untouchedDirs;
    PathSet restoredFiles, restoredDbDirs, restoredSeen, untouchedSeen;

    for (Chaine const& directory : directories) {
        for (Chaine const& staged : ListFiles(directory, "*.new")) {
            Chaine const target = staged.Left(staged.Length() - 4);
            bool otherApplication = false;
            for (Chaine const& other : record.otherFolderFiles)
                if (target.GetFileName().EqualsNoCase(other)) otherApplication = true;
            if (otherApplication) continue;
            // The rename is tried first: a name that does not exist yet costs the
            // file system a case-insensitive lookup at each test.
            ReleaseLock(staged);
            if (!MoveFileA(staged, target)) {
                if (!Exists(target)) return false;
                ReleaseLock(target);
                if (!DeleteFileA(target)) return false;
                if (!MoveFileA(staged, target)) return false;
            }
            if (target.GetFileName().EqualsNoCase("EventLog.btr")) eventLogs.Add(target);
            if (target.GetExtension().EqualsNoCase("btr")) {
                restoredFiles.Add(target);
                restoredDbDirs.Add(target.GetDirectory());
            }
        }
        if (!folderRestore) continue;

        // Database files of the former data set beside restored ones are set aside.
        for (Chaine const& file : ListFiles(directory, "*.btr")) {
            Chaine const parent = file.GetDirectory();
            if (restoredFiles.Has(file)) {
                if (restoredSeen.Add(parent)) restoredDirs.Add(parent);
            } else if (restoredDbDirs.Has(parent)) {
                Chaine const aside = file.Left(file.Length() - 3) + "bt_";
                if (Exists(aside)) {
                    ReleaseLock(aside);
                    if (!DeleteFileA(aside)) return false;
                }
                ReleaseLock(file);
                if (!MoveFileA(file, aside)) return false;
                if (restoredSeen.Add(parent)) restoredDirs.Add(parent);
            } else if (untouchedSeen.Add(parent)) {
                untouchedDirs.Add(parent);
            }
        }
    }
    ReleaseAllLocks();

    if (folderRestore) SetAsideExercices(restoredDirs, untouchedDirs);

    Chaine const archive = data->ArchivePath();
    Chaine const reasons = data->Raisons();
    for (Chaine const& log : eventLogs) EEventLog(log).AddEvent("RES", archive, reasons);
    return true;
}

// Exercise directories: a restored exercise drops its set-aside copy; after a restore
// of every exercise, exercises above the archive's highest one are set aside.
void ERestoreEngine::SetAsideExercices(PTableau<Chaine> const& restoredDirs, PTableau<Chaine> const& untouchedDirs) {
    Chaine software;
    if (!SoftwareOfMarker(GetFolderInfo(), software)) return;
    Chaine const suffix = "\\" + software;

    for (Chaine const& directory : restoredDirs) {
        int const dot = directory.ReverseFind('.');
        if (dot < 0) continue;
        Chaine const before = directory.Left(static_cast<std::size_t>(dot));
        if (!before.EndsWithNoCase(suffix)) continue;
        Chaine const copy = before + "_." + directory.Mid(static_cast<std::size_t>(dot) + 1);
        if (Exists(copy)) RecurseDeleteDirectory(copy, true);
    }
    if (data->Exercice() != -1) return;

    for (Chaine const& directory : untouchedDirs) {
        int const dot = directory.ReverseFind('.');
        if (dot < 0) continue;
        Chaine const base = directory.Left(static_cast<std::size_t>(dot) + 1);
        if (!directory.Left(static_cast<std::size_t>(dot)).EndsWithNoCase(suffix)) continue;
        // The restored exercise of the same base with the highest number.
        Chaine highest;
        for (Chaine const& restored : restoredDirs) {
            if (!restored.Left(base.Length()).EqualsNoCase(base) || restored.Find('.', base.Length()) >= 0) continue;
            if (highest.IsEmpty() || restored.Length() > highest.Length() ||
                (restored.Length() == highest.Length() && restored.CompareNoCase(highest) > 0))
                highest = restored;
        }
        if (highest.IsEmpty()) continue;
        bool const greater = directory.Length() > highest.Length() ||
                             (directory.Length() == highest.Length() && directory.CompareNoCase(highest) > 0);
        if (!greater) continue;
        Chaine const aside = directory.Left(static_cast<std::size_t>(dot)) + "_" + directory.Mid(static_cast<std::size_t>(dot));
        RecurseDeleteDirectory(aside, true);
        MoveFileA(directory, aside);   // not reported: the restored data is already in place
    }
}
