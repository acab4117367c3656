/*
 * Selects the files of one folder directory under an archive root of its own. Run first reads the
 * description files, which yield the folders to stamp and the exclusions for other applications'
 * data, then lets the base class walk the directory. That order matters because IsFileOK reads the
 * exclusion lists during the walk.
 */
#include "backup/ESaveFilesEngineFolder.h"

#include "host/folders/EDynFolders.h"
#include "host/installation/RuntimeSettings.h"
#include "backup/FolderDescriptionFiles.h"
#include "platform/Win32.h"

#include <map>

namespace {

// Folder-file extension -> software name of the application that owns it.
using SoftwareByExtension = std::map<Chaine, Chaine, ChaineLessNoCase>;

SoftwareByExtension ApplicationSoftwares() {
    SoftwareByExtension map;
    EFoldersArray& set = EDynFolders::Default(RuntimeSettings::Get("App.ShortName"));
    CApplications const applications = set.GetApplications();
    for (CAppInfos const& app : applications) map[app.GetExtension()] = app.GetSoftware();
    return map;
}

}  // namespace

// Roots stay taken from one Run to the next, ignoring case, until FreeListPathExtracted; this
// keeps directories of the same name apart in one archive.
Chaine ESaveFilesEngineFolder::TakeRoot(Chaine const& name) {
    // Each number is appended to the root as it stands: X, X2, X23, X234...
    Chaine root = Chaine("Dossiers\\") + name;
    for (int n = 2; usedRoots_.count(root); ++n) root += Chaine::Format("%d", n);
    usedRoots_.insert(root);
    return root;
}

void ESaveFilesEngineFolder::ExamineDescriptionFiles(Chaine const& folderDir, Chaine const& folderPath) {
    SoftwareByExtension softwares;
    if (!complete_) softwares = ApplicationSoftwares();

    for (Chaine const& file : FolderDescriptionFiles(folderDir)) {
        SafePoint();
        // A description file that fails this test gives neither a folder to stamp nor an
        // exclusion.
        if (!CanOpenExclusive(file)) continue;
        EFolder folder(file);
        Chaine software;
        if (!folder.GetSoftware(software) || software.IsEmpty()) continue;
        // A complete backup keeps the data of every application, so it needs no owner test and
        // adds no exclusions.
        if (complete_) {
            folders_.Add(folder);
            continue;
        }
        // Compared with the application that owns the folder being saved.
        auto const owner = softwares.find(folderPath.GetExtension());
        // When no application is known for the extension, nothing is excluded and the folder is
        // kept.
        if (owner != softwares.end() && !owner->second.EqualsNoCase(software)) {
            // Another application's folder: leave out its description file and years.
            excludedPrefixes_.Add(folderDir + "\\" + software + ".");
            // IsFileOK reads both lists with one index, bounded by the prefixes, so each suffix
            // must be added together with its prefix.
            excludedSuffixes_.Add(file.GetFileName());
        } else {
            folders_.Add(folder);
        }
    }
}

bool ESaveFilesEngineFolder::Run(ESaveData& data, ESavedFiles& files) {
    if (IsRunRefused(data)) return false;
    Chaine const folderDir = data.PathDossier().GetDirectory();
    int const lastSeparator = folderDir.ReverseFind('\\');
    Chaine const name = lastSeparator >= 0 ? folderDir.Mid(static_cast<std::size_t>(lastSeparator) + 1) : folderDir;
    Chaine const root = TakeRoot(name);

    // Exclusions hold for one directory only, and a complete backup reuses this engine for many.
    // The collected folders are not cleared here, since they add up over all runs until their
    // dates are stamped or the backup fails.
    excludedPrefixes_.RemoveAll();
    excludedSuffixes_.RemoveAll();
    ExamineDescriptionFiles(folderDir, data.PathDossier());
    ProcessFiles(root, folderDir, files, data, Chaine());
    excludedPrefixes_.RemoveAll();
    excludedSuffixes_.RemoveAll();
    return true;
}
