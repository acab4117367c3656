// ERestoreEngine: the checks of the destination of a folder restore.
#include "restore/ERestoreEngine.h"

#include "foundation/ZAVSaveRestoreApp.h"
#include "host/folders/EDynFolders.h"
#include "host/folders/EFolder.h"
#include "host/installation/RuntimeSettings.h"
#include "host/utility/CCryptPassword.h"
#include "host/utility/FileIterator.h"
#include "host/utility/FileTests.h"
#include "platform/DirectoryBelow.h"
#include "platform/Win32.h"
#include "resources/resource.h"

namespace {

bool DirectoryExists(Chaine const& path) {
    DWORD const attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

void ERestoreEngine::ProposeDestination(Chaine& destination, Chaine base) {
    destination.Empty();
    sInfosBtrSociete const record = GetFolderInfo();
    Chaine name;
    if (folderAtRoot) {
        name = data->FolderKey().ValidFileName();
    } else {
        // A folder one level deep in the archive is named after that directory.
        int const last = record.zipDirectory.ReverseFind('\\');
        name = last >= 0 ? record.zipDirectory.Mid(static_cast<std::size_t>(last) + 1) : record.zipDirectory;
    }
    std::uint64_t const key = EFolder(record.markerPath).GetZAVKey();
    EFoldersArray& set = EDynFolders::Default(RuntimeSettings::Get("App.ShortName"));
    if (key == 0 || !set.Exist(key)) {
        destination = Chaine::JoinPath(base, name);
        return;
    }
    // A folder the host already knows goes back to its own directory, preferably one
    // that bears the archive's name.
    EFoldersArray::CSnapshot const registered = set.Get(key);
    for (int i = 0; i < registered.Size() && destination.IsEmpty(); ++i) {
        Chaine directory;
        registered[i].Folder().GetFolderDirPath(directory);
        directory.RemoveTrailingSeparators();
        if (directory.EndsWithNoCase(name)) destination = directory;
    }
    if (destination.IsEmpty() && registered.Size() > 0) {
        registered[0].Folder().GetFolderDirPath(destination);
        destination.RemoveTrailingSeparators();
    }
}

bool ERestoreEngine::IsDestinationFree(Chaine directory) {
    if (directory.IsEmpty()) directory = data->DestinationPath();
    // An interrupted restore's journal is dealt with at start and by the run itself, never
    // here: the wizard asks this on each key the user types.
    // Empty when it holds no file at any depth, only directories (what the file lister
    // finds nothing in), and nothing it cannot show either: names outside Windows-1252,
    // links, FIFOs and sockets count. The run removes none of those directories.
    if (IsDirectoryTreeEmpty(directory)) return true;
    // Otherwise free only when it holds this same folder: its marker at the top (a
    // directory that does not is "not empty" without looking deeper, so typing "/"
    // lists nothing below it) ...
    sInfosBtrSociete const record = GetFolderInfo();
    DWORD const marker = GetFileAttributesA(Chaine::JoinPath(directory, record.markerPath.GetFileName()));
    if (marker == INVALID_FILE_ATTRIBUTES ||
        (marker & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0)
        return false;
    // ... and no other folder's marker below it: the first one settles it.
    Chaine const title = record.markerPath.GetFileTitle();
    FileIterator markers;
    markers.SetRoot(directory);
    markers.AddNameInclude("*." + record.markerPath.GetExtension());
    for (bool more = markers.GetFirst(); more; more = markers.GetNext())
        if (!markers.PathName().GetFileTitle().EqualsNoCase(title)) return false;
    return true;
}

Chaine ERestoreEngine::WritableByOthersWarning(Chaine directory) {
    if (directory.IsEmpty()) directory = data->DestinationPath();
    if (!DirectoryExists(directory)) return Chaine();
    DirectoryBelow below(directory);
    std::string writable;
    if (!below.IsOpen() || !below.WritableByOthersBelow(writable)) return Chaine();
    return Chaine::FormatId(IDS_DEST_WRITABLE_BY_OTHERS, Chaine(writable.c_str()));
}

int ERestoreEngine::CheckExistingFolder(Chaine openFolderPath, CCryptPassword& password) {
    sInfosBtrSociete const record = GetFolderInfo();
    Chaine const destination = data->DestinationPath();
    Chaine const infos = Chaine::JoinPath(destination, "Infos.btr");
    Chaine const marker = Chaine::JoinPath(destination, record.markerPath.GetFileName());
    if (!IsFileExist(infos) && !IsFileExist(marker)) return 0;

    if (!openFolderPath.IsEmpty()) {
        Chaine openDirectory = openFolderPath.GetDirectory();
        Chaine infosDirectory = infos.GetDirectory();
        if (openDirectory.RemoveTrailingSeparators().EqualsNoCase(infosDirectory.RemoveTrailingSeparators()))
            ReleaseHostOpenData();  // the host lets go of the folder about to be replaced
    }

    if (data->Exercice() != -1) {
        Chaine software;
        int const index = data->Exercice();
        if (!SoftwareOfMarker(record, software) || index < 0 || index >= record.exercices.GetSize()) return 0;
        Chaine const exercise = Chaine::JoinPath(
            destination, software + Chaine::Format(".%d", record.exercices[static_cast<std::size_t>(index)]));
        if (!DirectoryExists(exercise)) return 0;
    }

    int result = 1;
    EFolder existing(marker);
    if (existing.GetPassword(password) && password.Exists()) result = 2;
    return result;
}
