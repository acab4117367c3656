/*
 * Runs the component's backup and restore windows modally, for one folder or for the whole
 * installation. Each backup starts from fresh ESaveData and ESavedFiles objects that live only as
 * long as the window. Restore does more once its wizard has ended: it looks for a marker file in
 * the destination directory and registers that folder if its marker is still unknown. A file
 * counts as a marker when its extension is that of one of the current installation's applications.
 */
#include "FolderActions.h"

#include "backup/ESaveData.h"
#include "backup/ESavedFiles.h"
#include "backup_ui/CDlgSave.h"
#include "backup_ui/EWizSave.h"
#include "host/folders/EDynFolders.h"
#include "host/folders/EFolder.h"
#include "host/installation/Installation.h"
#include "host/installation/RuntimeSettings.h"
#include "host/utility/FileTests.h"
#include "restore/ERestoreData.h"
#include "restore_ui/EWizRestore.h"

#include <filesystem>

namespace FolderActions {

namespace {

ESaveData folderBackup(const FolderEntry& folder) {
    ESaveData data;
    data.SetSaveType(ESaveData::eSaveDossier);
    data.SetPathDossier(folder.marker);
    return data;
}

bool isRegistered(const Chaine& marker) {
    for (const FolderEntry& folder : FolderLookup::Registered())
        if (folder.marker.EqualsNoCase(marker)) return true;
    return false;
}

// The software code of a marker file: the application whose extension it carries.
Chaine softwareOf(const Chaine& marker) {
    const Chaine extension = marker.GetExtension();
    for (const Installation::Application& application : Installation::Current()->Applications())
        if (application.extension.EqualsNoCase(extension)) return application.software;
    return Chaine();
}

}  // namespace

void QuickBackup(const FolderEntry& folder, CWnd* parent) {
    ESaveData data = folderBackup(folder);
    ESavedFiles files;
    CDlgSave dialog(data, files, nullptr, nullptr, parent);
    dialog.DoModal();
}

void WizardBackup(const FolderEntry* folder, CWnd*) {
    ESaveData data;
    if (folder) {
        data = folderBackup(*folder);
    } else {
        data.SetSaveType(ESaveData::eSaveTotale);
    }
    ESavedFiles files;
    EWizSave wizard(data, files, nullptr, nullptr);
    if (folder) wizard.SetOpenSociety(folder->marker);
    wizard.Run();
}

// Subdirectories are not searched, and since directory_iterator promises no order, the caller must
// not count on which marker is answered when a directory holds several. A directory that cannot be
// opened sets the error code and yields no entries, so the answer is empty.
Chaine MarkerIn(const Chaine& directory) {
    const std::string posix = Installation::ToPosix(directory);
    if (posix.empty()) return Chaine();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(posix, error)) {
        if (!entry.is_regular_file(error)) continue;
        const Chaine marker = Installation::ToWindows(entry.path().string());
        if (!marker.IsEmpty() && !softwareOf(marker).IsEmpty()) return marker;
    }
    return Chaine();
}

Chaine Restore(const FolderEntry* openFolder, CWnd*) {
    EWizRestore wizard;
    if (openFolder) wizard.SetOpenSociety(openFolder->marker);
    wizard.Run();
    const ERestoreData* data = wizard.GetRestoreData();
    // Without a destination there is no directory to search, so nothing is registered.
    if (!data || data->DestinationPath().IsEmpty()) return Chaine();
    const Chaine marker = MarkerIn(data->DestinationPath());
    // A folder restored over a registered one is not registered twice, yet its marker is still
    // answered so that the caller can select it.
    if (marker.IsEmpty() || isRegistered(marker)) return marker;
    EFolder restored(marker);
    const std::uint64_t key = restored.GetZAVKey();
    EDynFolders::Default(RuntimeSettings::Get("App.ShortName")).Register(marker, key, softwareOf(marker));
    return marker;
}

}  // namespace FolderActions
