/*
 * Turns a typed destination into a usable archive path or a verdict with its message, and proposes
 * default archive names built from company, application and date. Check runs its tests in a fixed
 * order and stops at the first refusal; the path helpers work on text alone, while the existence
 * tests ask the file system. The year functions work as a pair: ExcludeEarlierYears fills the
 * exclusion list of the backup data, then ApplyLastYearChoice keeps or clears it.
 */
#include "backup/ESaveDestinationRules.h"

#include "backup/ESaveData.h"
#include "host/folders/EFolder.h"
#include "host/installation/RuntimeSettings.h"
#include "host/utility/FileIterator.h"
#include "host/utility/SpecialZAVPath.h"
#include "platform/Win32.h"
#include "resources/resource.h"

namespace {

constexpr int kDefaultBackupDirectory = 21;

// The colon counts too, so the name part of "C:save" is "save".
bool IsSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

// Position of the last separator, -1 when there is none.
int LastSeparator(Chaine const& path) {
    for (int i = static_cast<int>(path.Length()) - 1; i >= 0; --i)
        if (IsSeparator(path[static_cast<std::size_t>(i)])) return i;
    return -1;
}

bool IsFile(Chaine const& path) {
    DWORD const attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsDirectory(Chaine const& path) {
    DWORD const attributes = GetFileAttributesA(path);
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so without the first
    // test a missing path would pass as a directory.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

ESaveDestinationRules::Answer Refused(ESaveDestinationRules::_eVerdict verdict, Chaine const& directory = Chaine()) {
    ESaveDestinationRules::Answer answer;
    answer.verdict = verdict;
    answer.directory = directory;
    return answer;
}

Chaine DefaultBackupDirectory() {
    return SpecialZAVPath::Get(kDefaultBackupDirectory, SpecialZAVPath::eNotExistReturn);
}

Chaine CompanyName(ESaveData const& data) {
    Chaine company;
    EFolder(data.PathDossier()).GetRaisonSociale(company);
    return company;
}

}  // namespace

unsigned ESaveDestinationRules::Answer::MessageId() const {
    switch (verdict) {
    case eDestinationOk: return 0;
    case eDestinationEmpty: return IDS_DEST_REQUIRED;
    case eDestinationInvalid: return IDS_DEST_INVALID;
    case eDestinationExists: return IDS_FILE_EXISTS_REPLACE;
    case eDestinationDirectoryMissing: return IDS_DEST_DIRECTORY_MISSING;
    }
    return 0;
}

Chaine ESaveDestinationRules::Answer::Message() const {
    if (verdict == eDestinationOk) return Chaine();
    // This text takes the directory as an argument and has to be formatted; the other verdicts use
    // their string as it is.
    if (verdict == eDestinationDirectoryMissing) return Chaine::FormatId(IDS_DEST_DIRECTORY_MISSING, directory);
    return Chaine(MessageId());
}

// With D:\Sauv present and no file named D:\Sauv\mars, typing "D:\Sauv\mars" gives the archive
// "D:\Sauv\mars.zip". On a refusal the archive field stays empty, so callers must look at the
// verdict first.
ESaveDestinationRules::Answer ESaveDestinationRules::Check(Chaine const& typed, bool replaceAgreed) {
    if (typed.IsEmpty()) return Refused(eDestinationEmpty);
    if (!IsAbsolute(typed) || HasForbiddenNameCharacter(typed)) return Refused(eDestinationInvalid);
    if (!replaceAgreed && IsFile(typed)) return Refused(eDestinationExists);
    Chaine const archive = WithZipExtension(typed);
    // Said before the work, not as a write failure (a full or protected disk) at its end.
    Chaine const directory = archive.GetDirectory();
    if (!IsDirectory(directory)) return Refused(eDestinationDirectoryMissing, directory);
    Answer answer;
    answer.archive = archive;
    return answer;
}

bool ESaveDestinationRules::IsAbsolute(Chaine const& path) {
    // Guards the two index reads below. "C:" gets past this line but is refused at the end, as are
    // "C:x" and "C:/x", because a drive needs a backslash right after its colon.
    if (path.Length() < 2) return false;
    if (path[0] == '\\' && path[1] == '\\') return true;
    return path.Length() >= 3 && path[1] == ':' && path[2] == '\\';
}

bool ESaveDestinationRules::HasForbiddenNameCharacter(Chaine const& path) {
    // With no separator LastSeparator gives -1, so the name starts at 0 and the whole path is
    // examined.
    Chaine const name = path.Mid(static_cast<std::size_t>(LastSeparator(path) + 1));
    for (std::size_t i = 0; i < name.Length(); ++i) {
        switch (name[i]) {
        case '\\':
        case '/':
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|': return true;
        default: break;
        }
    }
    return false;
}

Chaine ESaveDestinationRules::WithZipExtension(Chaine const& path) {
    int dot = -1;
    for (int i = static_cast<int>(path.Length()) - 1; i >= 0; --i) {
        char const c = path[static_cast<std::size_t>(i)];
        // Stopping at the separator keeps a directory's dot from counting: "C:\v1.2\save" becomes
        // "C:\v1.2\save.zip".
        if (IsSeparator(c)) break;
        if (c == '.') {
            dot = i;
            break;
        }
    }
    if (dot < 0) return path + ".zip";
    if (path.Mid(static_cast<std::size_t>(dot) + 1).EqualsNoCase("zip")) return path;
    // Only the last extension is replaced: "save.tar.gz" becomes "save.tar.zip".
    return path.Left(static_cast<std::size_t>(dot)) + ".zip";
}

Chaine ESaveDestinationRules::ProposeDialogArchive(ESaveData const& data) {
    Chaine const name = data.GetSaveType() == ESaveData::eSaveDossier
                            ? RuntimeSettings::ApplicationName() + "-" + CompanyName(data) + "-" + Today() + ".zip"
                            : RuntimeSettings::PublisherShortName() + "-" + Today() + ".zip";
    return Join(DefaultBackupDirectory(), name);
}

Chaine ESaveDestinationRules::ProposeWizardArchive(ESaveData const& data, Chaine const& lastArchive,
                                                   Chaine const& application) {
    Chaine directory = lastArchive.IsEmpty() ? Chaine() : lastArchive.GetDirectory();
    // Also reached when the last archive's path yields no directory part.
    if (directory.IsEmpty()) directory = DefaultBackupDirectory();
    Chaine const name =
        data.GetSaveType() == ESaveData::eSaveDossier
            ? application + "-" + CompanyName(data) + "-" + Today() + ".zip"
            : RuntimeSettings::ApplicationName() + "-" + Chaine(IDS_SAVE_TOTALE_NAME) + "-" + Today() + ".zip";
    // The name is cleaned before it is joined, so the directory and its separators are left
    // untouched.
    return Join(directory, name.ValidFileName());
}

bool ESaveDestinationRules::ExcludeEarlierYears(ESaveData& data) {
    // Without a folder there is no directory to look in (an empty root is not one).
    Chaine const root = data.PathDossier().GetDirectory();
    if (root.IsEmpty()) return false;
    FileIterator files;
    files.SetRoot(root);
    files.AddNameInclude("*");
    // Files with these extensions are not tried as folder description files in the loop below.
    for (char const* pattern : {"*.btr", "*.zav", "*.lck", "*.txt", "*.ini", "*.xml", "*.loc"})
        files.AddNameExclude(pattern);
    bool any = false;
    for (Chaine const& path : files.GetFiles()) {
        EFolder folder(path);
        Chaine software;
        // A file that cannot be read as a folder, or that names no software, is skipped without
        // ending the search.
        if (folder.ReadInfos() != 0 || !folder.GetSoftware(software) || software.IsEmpty()) continue;
        // MakePathExoExclude returns false when a folder has no earlier year, so the result turns
        // true only if at least one fragment was added.
        if (data.MakePathExoExclude(folder, software)) any = true;
    }
    return any;
}

// Must run after ExcludeEarlierYears, whose fragments stay in the data until they are cleared
// here. They survive only for a folder backup with lastYearOnly set.
void ESaveDestinationRules::ApplyLastYearChoice(ESaveData& data, bool lastYearOnly) {
    if (!lastYearOnly || data.GetSaveType() != ESaveData::eSaveDossier) data.RemovePathExoExclude();
}

Chaine ESaveDestinationRules::Today() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    // Zero padding keeps the text at eight digits (month 3, day 5 gives 0305), so names differing
    // only by date sort chronologically.
    return Chaine::Format("%04d%02d%02d", static_cast<int>(now.wYear), static_cast<int>(now.wMonth),
                          static_cast<int>(now.wDay));
}

Chaine ESaveDestinationRules::Join(Chaine const& directory, Chaine const& name) {
    // An empty directory has no last character to read: Length() - 1 would wrap around. The bare
    // name is returned instead.
    if (directory.IsEmpty()) return name;
    char const last = directory[directory.Length() - 1];
    return (last == '\\' || last == '/') ? directory + name : directory + "\\" + name;
}
