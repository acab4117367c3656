/*
 * Selects a complete backup: each folder directory goes through the folder engine, then the shared
 * data directories are walked here. The folder engine carries state across the loop: the archive
 * roots already taken, the complete flag, and the folders whose dates are stamped after a success.
 * The roots and the flag are reset at the end, while the collected folders stay for the caller.
 */
#include "backup/ESaveFilesEngineAll.h"

#include "backup/ESaveFilesEngineFolder.h"
#include "host/folders/EDynFolders.h"
#include "host/installation/RuntimeSettings.h"
#include "host/utility/SpecialZAVPath.h"

#include <set>

bool ESaveFilesEngineAll::Run(ESaveData& data, ESavedFiles& files) {
    // The folders collected by this local engine go away with it, so this overload leaves none to
    // stamp.
    ESaveFilesEngineFolder folderEngine;
    return Run(data, &folderEngine, files);
}

bool ESaveFilesEngineAll::Run(ESaveData& data, ESaveFilesEngine* folderEngine, ESavedFiles& files) {
    if (IsRunRefused(data)) return false;
    folderEngine->FreeListPathExtracted();
    folderEngine->SetIsSauvegardeTotale(true);

    EFoldersArray& set = EDynFolders::Default(RuntimeSettings::Get("App.ShortName"));
    EFoldersArray::CSnapshot const snapshot = set.Items(3, Chaine());
    std::set<Chaine, ChaineLessNoCase> directoriesMet;
    for (int i = 0; i < snapshot.Size(); ++i) {
        Chaine const iniPath = snapshot[i].Folder().GetIniPath();
        // The folder engine walks the whole directory, so a second description file in it would
        // archive the same files again under another root.
        if (!directoriesMet.insert(iniPath.GetDirectory()).second) continue;
        // A copy takes the folder path, so the caller's settings keep their own.
        ESaveData folderData(data);
        folderData.SetPathDossier(iniPath);
        folderEngine->Run(folderData, files);
    }

    ProcessSharedData(data, files);

    folderEngine->FreeListPathExtracted();
    folderEngine->SetIsSauvegardeTotale(false);
    return true;
}

void ESaveFilesEngineAll::ProcessSharedData(ESaveData const& data, ESavedFiles& files) {
    Chaine const shared = SpecialZAVPath::Get(3, 0);
    if (!shared.IsEmpty()) ProcessFiles(Chaine(), shared, files, data, Chaine());

    Chaine const legacyFolders = SpecialZAVPath::Get(1);
    if (!legacyFolders.IsEmpty()) ProcessFiles("Dossiers", legacyFolders, files, data, Chaine());

    // Legacy common files go under special directory 10, relative to the shared data.
    Chaine models = SpecialZAVPath::Get(10, 0);
    int const at = shared.IsEmpty() ? -1 : models.FindNoCase(shared);
    if (at < 0) return;
    // Turns the path into an archive root: shared "C:\D" and models "C:\D\M" give "\M", then "M"
    // once the leading separator is dropped.
    models.Delete(static_cast<std::size_t>(at), shared.Length());
    if (models.StartsWith("\\")) models.Delete(0);
    Chaine const legacyCommon = SpecialZAVPath::Get(2);
    if (!legacyCommon.IsEmpty()) ProcessFiles(models, legacyCommon, files, data, "*.ewg");
}
