// ERestoreEngine: what a run extracts (folder and configuration filters) and the
// configuration check.
#include "restore/ERestoreEngine.h"

#include "host/folders/EFolder.h"
#include "host/utility/FileTests.h"
#include "host/utility/SpecialZAVPath.h"
#include "runtime/FoldedKey.h"

#include <string>
#include <unordered_set>

namespace {

// One unzip pattern selecting the files directly in a directory.
Chaine Pattern(Chaine const& directory) {
    // The length test comes first, so an empty text is never indexed. "A" and "A\" both give
    // "A\*", and an empty directory gives "*". The space after the closing quote separates the
    // patterns when they are joined.
    if (directory.IsEmpty() || directory[directory.Length() - 1] == '\\') return "\"" + directory + "*\" ";
    return "\"" + directory + "\\*\" ";
}

// Texts already met, ignoring case (the Windows-1252 capitals as the key).
class SeenNoCase {
public:
    bool AddOnce(Chaine const& text) { return seen_.insert(FoldedKey(text.View())).second; }

private:
    std::unordered_set<std::string> seen_;
};

}  // namespace

// The selection goes into specification, which stays empty when nothing matches. The directories
// receive only the destination, whatever was selected.
PTableau<Chaine> ERestoreEngine::BuildFolderFilter(PTableau<Chaine>& directories, Chaine& specification) {
    directories.RemoveAll();
    specification.Empty();
    sInfosBtrSociete const record = GetFolderInfo();
    Chaine const folderPattern = folderAtRoot ? Chaine("\"*\" ") : Pattern(record.zipDirectory);
    // Position just after the folder's directory and its separator: "Data\ABC" has 8 characters,
    // so searches start at 9. The folder's own directory is thus not found again as a
    // subdirectory. At the root there is nothing to skip, since zipDirectory is then "*".
    std::size_t const prefixLength = folderAtRoot ? 0 : record.zipDirectory.Length() + 1;
    Chaine const folderPrefix = record.zipDirectory + "\\";

    // The entries of this folder, with '\' separators.
    PTableau<Chaine> considered;
    for (Chaine const& entry : archiveEntries) {
        Chaine name = entry;
        name.ReplaceSlashes();
        // The prefix ends with a separator, so the folder "ABC" does not pick up entries of
        // "ABCD".
        if (folderAtRoot || name.StartsWithNoCase(folderPrefix)) considered.Add(name);
    }

    SeenNoCase seen;
    Chaine patterns;
    if (data->Exercice() == -1) {
        PTableau<Chaine> prefixes;
        // The prefixes start with '\', which a first-level directory lacks when the folder is at
        // the root, so that character is dropped there.
        for (Chaine const& prefix : record.otherSoftwarePrefixes) prefixes.Add(folderAtRoot ? prefix.Mid(1) : prefix);
        for (Chaine const& name : considered) {
            // Each separator ends one parent directory: "ABC\S.1\Sub\f" gives "ABC\S.1", then
            // "ABC\S.1\Sub". Every level needs its own pattern, because a pattern covers only the
            // files directly in its directory.
            for (int at = name.Find('\\', prefixLength); at >= 0;
                 at = name.Find('\\', static_cast<std::size_t>(at) + 1)) {
                Chaine const directory = name.Left(static_cast<std::size_t>(at));
                bool other = false;
                for (Chaine const& prefix : prefixes)
                    if (directory.FindNoCase(prefix) >= 0) other = true;
                if (other) break;  // other applications' exercises are not restored
                if (seen.AddOnce(directory)) patterns += Pattern(directory);
            }
        }
        // The folder's own files come with it even when it has no exercise directory.
        if (!considered.IsEmpty()) specification = folderPattern + patterns;
    } else {
        Chaine software;
        int const index = data->Exercice();
        // Exercice() is a position in the list, not an exercise number: with exercises 3 and 5,
        // index 1 restores 5. An index out of range or a marker whose software is not found leaves
        // the specification empty.
        if (SoftwareOfMarker(record, software) && index >= 0 && index < record.exercices.GetSize()) {
            int const number = record.exercices[static_cast<std::size_t>(index)];
            // The closing separator keeps exercise 1 from matching "S.10\". The leading one is
            // left out at the root, where the exercise directory starts the name.
            Chaine const exercise =
                (folderAtRoot ? Chaine() : Chaine("\\")) + software + Chaine::Format(".%d\\", number);
            if (!considered.IsEmpty() && SelectCompanyFiles(record, software, number)) specification = folderPattern;
            for (Chaine const& name : considered) {
                for (int at = name.Find('\\', prefixLength); at >= 0;
                     at = name.Find('\\', static_cast<std::size_t>(at) + 1)) {
                    // The separator is kept here, unlike in the full restore above, because the
                    // exercise text being searched for ends with one. Pattern does not add a
                    // second.
                    Chaine const directory = name.Left(static_cast<std::size_t>(at) + 1);
                    // The search stops at the first level without the exercise text, so only an
                    // exercise directory directly below the folder is taken, along with its
                    // subdirectories.
                    if (directory.FindNoCase(exercise) < 0) break;
                    if (seen.AddOnce(directory)) specification += Pattern(directory);
                }
            }
        }
    }
    directories.Add(data->DestinationPath());
    return directories;
}

// The company-level files of a one-exercise restore: taken unless the destination
// already holds this folder with a later exercise than the one restored.
bool ERestoreEngine::SelectCompanyFiles(sInfosBtrSociete const& record, Chaine const& software, int number) const {
    Chaine const marker = Chaine::JoinPath(data->DestinationPath(), record.markerPath.GetFileName());
    if (!IsFileExist(marker)) return true;
    // Equal numbers still take the files: restoring exercise 4 over a last exercise 4 replaces
    // them, while restoring 3 leaves the newer ones alone.
    return EFolder(marker).GetLastExercice(software) <= number;
}

bool ERestoreEngine::ConfigurationExists() {
    if (data->RestoreType() == 0) return false;
    for (int id : {10, 4}) {
        Chaine const directory = SpecialZAVPath::Get(id, 0);
        if (!directory.IsEmpty() && !IsDirectoryEmpty(directory)) return true;
    }
    // Has to precede BuildConfigurationFilter, which builds its directories from the destination
    // path. The change outlasts this call, and does not happen when one of the two directories
    // above already had content.
    data->SetDestinationPath(SpecialZAVPath::Get(3, 0));
    PTableau<Chaine> directories;
    Chaine specification;
    BuildConfigurationFilter(directories, specification);
    for (Chaine const& directory : directories)
        if (!IsDirectoryEmpty(directory)) return true;
    return false;
}

// Also refills ewgConfigDirs and btrConfigDirs, so each call replaces what the previous one found.
PTableau<Chaine> ERestoreEngine::BuildConfigurationFilter(PTableau<Chaine>& directories, Chaine& specification) {
    directories.RemoveAll();
    specification.Empty();
    ewgConfigDirs.RemoveAll();
    btrConfigDirs.RemoveAll();
    FDictionnaryNoCase<bool> topLevel;
    for (Chaine const& entry : archiveEntries) {
        if (entry.StartsWithNoCase("Dossiers/")) continue;  // data folders are never restored here
        if (entry.StartsWithNoCase("Config/")) {
            bool const ewg = entry.EndsWithNoCase(".ewg");
            // The extension only decides whether a directory is selected. Once it is, its pattern
            // takes all the files directly in it, whatever their extension.
            if (!ewg && !entry.EndsWithNoCase(".btr") && !entry.EndsWithNoCase(".zav")) continue;
            // ReverseFind cannot fail here, as the entry starts with "Config/".
            Chaine directory = entry.Left(static_cast<std::size_t>(entry.ReverseFind('/')));
            directory.ReplaceSlashes();
            bool known = false;
            // Both lists are searched, so a directory holding both kinds gets one pattern and
            // stays in the list of the kind met first.
            for (Chaine const& dir : ewgConfigDirs) known |= dir.EqualsNoCase(directory);
            for (Chaine const& dir : btrConfigDirs) known |= dir.EqualsNoCase(directory);
            if (known) continue;
            (ewg ? ewgConfigDirs : btrConfigDirs).Add(directory);
            specification += Pattern(directory);
            continue;
        }
        int const slash = entry.Find('/');
        // Only the first component counts: "Models/a/b" gives "Models", once whatever its case.
        // Entries without a slash, or starting with one, select nothing.
        if (slash > 0) topLevel.SetAt(entry.Left(static_cast<std::size_t>(slash)), true);
    }
    // Files staged into the configuration directories are finished and cleaned there
    // too: with type 2 always, with type 1 when the archive has configuration files.
    bool const configurationFiles = !ewgConfigDirs.IsEmpty() || !btrConfigDirs.IsEmpty();
    if (data->RestoreType() == 2 || configurationFiles) {
        directories.Add(SpecialZAVPath::Get(10, 0));
        directories.Add(SpecialZAVPath::Get(4, 0));
    }
    Chaine const destination = data->DestinationPath();
    for (auto const& top : topLevel) {
        // The same name serves twice: joined to the destination as a directory to check, and alone
        // as the pattern inside the archive.
        directories.Add(Chaine::JoinPath(destination, top.first));
        specification += Pattern(top.first);
    }
    return directories;
}
