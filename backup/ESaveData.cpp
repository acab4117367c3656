/*
 * Builds the settings of one backup and keeps the path fragments it leaves out. Fragments added
 * singly or one per financial year share a single list, which IsInPathExclude searches as
 * case-blind substrings of a path.
 */
#include "backup/ESaveData.h"

#include "host/folders/EFolder.h"

// Appends ".zip" without removing another extension: "C:\a.txt" becomes "C:\a.txt.zip", while
// "C:\a.ZIP" stays as given.
ESaveData::ESaveData(Chaine const& destination, Chaine const& password, Chaine const& passwordPartenaire,
                     Chaine const& commentaire, Chaine const& pathDossier, _SaveType const& type, bool const& webSave)
    : password_(password),
      passwordPartenaire_(passwordPartenaire),
      commentaire_(commentaire),
      webSave_(webSave),
      type_(type) {
    // A directory is no archive path; an empty destination stays empty.
    if (destination.IsEmpty() || destination[destination.Length() - 1] == '\\')
        destination_.Empty();
    else if (destination.EndsWithNoCase(".zip"))
        destination_ = destination;
    else
        destination_ = destination + ".zip";
    if (type == eSaveDossier) pathDossier_ = pathDossier;
}

bool ESaveData::IsValid() const {
    return !(!destination_.IsEmpty() && type_ == eSaveDossier && pathDossier_.IsEmpty());
}

void ESaveData::AddPathToExclude(Chaine const& fragment) { excludedPaths.Add(fragment); }

bool ESaveData::IsInPathExclude(Chaine const& path) const {
    // The statistics directory is never saved, whatever the list holds.
    if (path.FindNoCase("\\VORNEX6.STATS\\") >= 0) return true;
    // An empty fragment occurs in every path.
    for (Chaine const& fragment : excludedPaths)
        if (fragment.IsEmpty() || path.FindNoCase(fragment) >= 0) return true;
    return false;
}

bool ESaveData::MakePathExoExclude(EFolder const& folder, Chaine const& software) {
    int const last = const_cast<EFolder&>(folder).GetLastExercice(software);
    if (last - 1 < 0) return false;
    for (int n = last - 1; n >= 0; --n) excludedPaths.Add(Chaine::Format("\\%s.%d\\", software.c_str(), n));
    return true;
}

// Empties the whole list, including fragments that came through AddPathToExclude.
void ESaveData::RemovePathExoExclude() { excludedPaths.RemoveAll(); }

Chaine ESaveData::GetFolderName(Chaine const& folderPath) {
    Chaine name;
    EFolder folder(folderPath.c_str());
    folder.GetRaisonSociale(name);
    return name;
}
