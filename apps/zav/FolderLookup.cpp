/*
 * Lists the registered folders and picks the one that a text designates. Registered builds a fresh
 * copy of the list from the folder set, and Find filters it, by path or by name, before pickOne
 * insists on a single match. An ambiguous text is refused rather than settled by order.
 */
#include "FolderLookup.h"

#include "HostPaths.h"
#include "host/folders/EDynFolders.h"
#include "host/installation/RuntimeSettings.h"
#include "host/utility/CCryptPassword.h"
#include "host/utility/FileTests.h"

#include <filesystem>

namespace FolderLookup {

namespace {

// A slash is enough, even if nothing exists there. A bare word is also a path when the working
// directory has a directory of that name, and is then not tried as a company name.
bool isDirectoryPath(const std::string& text) {
    std::error_code ignored;
    return text.find('/') != std::string::npos || std::filesystem::is_directory(text, ignored);
}

bool pickOne(const std::vector<const FolderEntry*>& found, const std::string& text, FolderEntry& folder,
             Chaine& error) {
    if (found.size() == 1) {
        folder = *found.front();
        return true;
    }
    // With no match, the error already set by Find stands.
    if (found.size() > 1)
        error = Chaine::FromUtf8("Plusieurs dossiers répondent à « " + text + " » : précisez son répertoire.");
    return false;
}

}  // namespace

std::vector<FolderEntry> Registered() {
    std::vector<FolderEntry> folders;
    EFoldersArray& set = EDynFolders::Default(RuntimeSettings::Get("App.ShortName"));
    EFoldersArray::CSnapshot snapshot = set.Items(EFoldersArray::eItemsDemo, Chaine());
    for (int i = 0; i < snapshot.Size(); ++i) {
        EFoldersArray::CEntry& entry = snapshot[i];
        FolderEntry folder;
        folder.marker = entry.Path();
        folder.key = entry.Key();
        folder.software = entry.Software();
        folder.exists = IsFileExist(entry.Path());
        EFolder& handle = entry.Folder();
        handle.GetFolderDirPath(folder.directory);
        if (folder.directory.IsEmpty()) folder.directory = entry.Path().GetDirectory();
        // These details come from the folder itself, so they stay empty when its marker file is
        // gone.
        if (folder.exists) {
            handle.GetRaisonSociale(folder.company);
            handle.GetLastBackupDate(folder.lastBackup);
            CCryptPassword password;
            handle.GetPassword(password);
            folder.isProtected = password.Exists();
        }
        folders.push_back(folder);
    }
    return folders;
}

bool Find(const std::string& text, FolderEntry& folder, Chaine& error) {
    error = Chaine::FromUtf8("Aucun dossier inscrit ne répond à « " + text + " ».");
    const std::vector<FolderEntry> folders = Registered();
    // Points into folders, which must stay alive and unchanged until pickOne has copied the match.
    std::vector<const FolderEntry*> found;
    if (isDirectoryPath(text)) {
        Chaine directory;
        if (!HostPaths::ToWindows(text, directory)) return false;
        // "data/" keeps its final slash through normalization and would not equal the registered
        // directory.
        directory.RemoveTrailingSeparators();
        for (const FolderEntry& f : folders)
            if (f.directory.EqualsNoCase(directory) || f.marker.EqualsNoCase(directory)) found.push_back(&f);
        return pickOne(found, text, folder, error);
    }
    const Chaine name = Chaine::FromUtf8(text);
    for (const FolderEntry& f : folders)
        if (f.exists && f.company.EqualsNoCase(name)) found.push_back(&f);
    // Directory names are tried only when no company matches; this also reaches folders whose
    // marker file is missing.
    if (found.empty())
        for (const FolderEntry& f : folders)
            if (f.directory.GetFileName().EqualsNoCase(name)) found.push_back(&f);
    return pickOne(found, text, folder, error);
}

}  // namespace FolderLookup
