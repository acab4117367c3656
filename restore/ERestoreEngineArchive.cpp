// ERestoreEngine: reading and analysing the archive.
#include "restore/ERestoreEngine.h"

#include "resources/resource.h"
#include "host/folders/EFolder.h"
#include "host/installation/RuntimeSettings.h"
#include "host/tools/TempDirectory.h"
#include "host/tools/Tools.h"
#include "host/utility/EUnzipCmd.h"
#include "host/utility/FileIterator.h"
#include "platform/Win32.h"
#include "restore/ArchiveNameCheck.h"

#include <map>
#include <set>

namespace {

bool ContainsNoCase(PTableau<Chaine> const& list, Chaine const& text) {
    for (Chaine const& item : list)
        if (item.EqualsNoCase(text)) return true;
    return false;
}

void UsePassword(EUnzipCmd& unzip, Chaine const& password) {
    if (password.IsEmpty()) return;
    unzip.decryptFlag = 1;
    unzip.password = password.c_str();
}

// The decimal number that makes up the whole text, or -1.
int DecimalNumber(Chaine const& text) {
    if (text.IsEmpty() || text.Length() > 9) return -1;
    int value = 0;
    for (std::size_t i = 0; i < text.Length(); ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

char const* const kNotFolderFiles[] = {"btr", "zav", "lck", "txt", "ini", "xml", "loc"};

// The unzip specification of the files of one archive directory ("" for the root)
// that can be folder files: the database and side files, which the examination
// skips anyway, are not extracted, so the analysis costs the size of the markers,
// not of the data.
Chaine CandidateFiles(PTableau<Chaine> const& entries, Chaine const& directory) {
    Chaine specification;
    for (Chaine const& entry : entries) {
        Chaine name = entry;
        name.ReplaceSlashes();
        if (name.IsEmpty() || name[name.Length() - 1] == '\\') continue;
        Chaine const parent = name.Find('\\') < 0 ? Chaine() : name.GetDirectory();
        if (!parent.EqualsNoCase(directory)) continue;
        bool skipped = false;
        for (char const* extension : kNotFolderFiles) skipped |= name.GetExtension().EqualsNoCase(extension);
        if (!skipped) specification += "\"" + name + "\" ";
    }
    return specification;
}

// A marker file is a few hundred bytes: a candidate declared larger is not one, and
// is not extracted.
constexpr std::uint64_t kMarkerSizeLimit = 256 * 1024;

}  // namespace

void ERestoreEngine::RemoveAnalysisDirectory() {
    if (!analysisDirectory.IsEmpty()) RecurseDeleteDirectory(analysisDirectory, true);
    analysisDirectory.Empty();
}

// Extracts the candidates of one specification; the command keeps the archive open
// (and its headers checked) from one folder directory to the next.
int ERestoreEngine::ExtractCandidates(EUnzipCmd& unzip, Chaine const& specification) {
    unzip.specification = specification.c_str();
    return unzip.Extract();
}

// The analysis opens the archive once: listed here, its folders' candidates extracted
// from the same open by AnalyseArchive.
int ERestoreEngine::ListArchive(PTableau<Chaine>& names, bool& isProtected) {
    analysisArchive = std::make_unique<EUnzipCmd>(data->ArchivePath(), nullptr, nullptr);
    int const result = analysisArchive->List(names, isProtected);
    if (result != 0) analysisArchive.reset();
    return result;
}

int ERestoreEngine::ReadArchive(bool& isProtected, Chaine& error) {
    error.Empty();
    isProtected = false;
    archiveEntries.RemoveAll();

    Chaine const archive = data->ArchivePath();
    if (GetFileAttributesA(archive) == INVALID_FILE_ATTRIBUTES) {
        error = SystemMessage(GetLastError());
        return 1;
    }
    // The unzip command opens only a regular file: a FIFO named like an archive would
    // hold an open for reading until some program writes into it. An archive another
    // program holds without sharing (a backup writing it) is refused as the layer's open
    // would refuse it.
    PTableau<Chaine> names;
    int content = 1;
    int const result = ListArchive(names, isProtected);
    if (unsigned long const held = result == 0 ? analysisArchive->HeldElsewhere() : 0; held != 0) {
        error = SystemMessage(held);
        isProtected = false;
        analysisArchive.reset();
        return 1;
    }
    Chaine offending;
    if (result != 0) {
        error = EUnzipCmd::GetErrorMessage(result);
    } else if (!ArchiveNameCheck::AllSafe(names, offending, error)) {
        isProtected = false;  // nothing of this archive is kept
        analysisArchive.reset();
    } else {
        archiveEntries = names;
        Chaine const appName = RuntimeSettings::ApplicationName();
        bool marker = false, common = false, config = false;
        for (Chaine const& name : archiveEntries) {
            if (name.StartsWithNoCase("Common/") || (!appName.IsEmpty() && name.StartsWithNoCase(appName)))
                common = true;
            if (name.StartsWithNoCase("Config/")) config = true;
            for (auto const& app : applications)
                if (name.EndsWithNoCase(Chaine(".") + app.first)) marker = true;
        }
        if (marker)
            content = common ? 2 : 3;
        else if (common)
            content = 4;
        else if (config)
            content = 5;
    }
    data->SetArchiveContent(content);
    return content;
}

int ERestoreEngine::AnalyseArchive(Chaine& error) {
    folders.RemoveAll();
    folderAtRoot = false;
    folderCount = 0;
    error.Empty();

    // Each analysis has its own directory, so parallel restores and inspects of one
    // installation never see or remove each other's files.
    RemoveAnalysisDirectory();
    analysisDirectory = CreateTempAppSubdirectory("ResZav");
    Chaine const temp = analysisDirectory;
    if (temp.IsEmpty()) {
        error = Chaine(IDS_ANALYSIS_DIR_FAILED);
        return 0;
    }
    int const result = AnalyseInto(temp, error);
    // Only the folders found need their marker files afterwards; the run opens the archive
    // for itself.
    analysisArchive.reset();
    if (result != 1 && result != 2) RemoveAnalysisDirectory();
    return result;
}

int ERestoreEngine::AnalyseInto(Chaine const& temp, Chaine& error) {
    Chaine const password = data->Password();
    // The open of ReadArchive when it read this archive (an analysis started on its own
    // opens it here).
    Chaine const archive = data->ArchivePath();
    if (!analysisArchive || archive.Str() != analysisArchive->archivePath)
        analysisArchive = std::make_unique<EUnzipCmd>(archive, nullptr, nullptr);
    EUnzipCmd& unzip = *analysisArchive;
    unzip.directory = temp.c_str();
    UsePassword(unzip, password);
    unzip.maxFileSize = kMarkerSizeLimit;

    PTableau<Chaine> duplicatedKeys, seenMarkers;
    Chaine rootExtension, duplicatedExtension;
    bool duplicated = false;
    int lastResult = 0;
    auto examine = [&](Chaine const& directory, Chaine const& extension) {
        int const examined = ExamineFolder(temp, directory, extension, duplicatedKeys, seenMarkers, error);
        if (examined == 0) {
            duplicated = true;
            duplicatedExtension = extension;
        }
        return examined;
    };

    for (Chaine const& entry : archiveEntries) {
        Chaine extension;
        for (auto const& app : applications)
            if (entry.EndsWithNoCase(Chaine(".") + app.first)) {
                extension = app.first;
                break;
            }
        if (extension.IsEmpty()) continue;
        Chaine directory = entry.GetDirectory();
        directory.ReplaceSlashes();
        directory.RemoveTrailingSeparators();
        if (directory.IsEmpty() || directory == "\\") {
            folderAtRoot = true;
            rootExtension = extension;
            continue;
        }
        lastResult = ExtractCandidates(unzip, CandidateFiles(archiveEntries, directory));
        if (lastResult == EUnzipCmd::eWrongPassword || lastResult == EUnzipCmd::eNoPassword) return 3;
        if (lastResult == 0 && examine(directory, extension) == 4) return 4;
    }

    if (folderAtRoot && folders.IsEmpty()) {
        // A single folder stored at the archive's root.
        RecurseDeleteDirectory(temp, false);
        lastResult = ExtractCandidates(unzip, CandidateFiles(archiveEntries, Chaine()));
        if (lastResult == EUnzipCmd::eWrongPassword || lastResult == EUnzipCmd::eNoPassword) return 3;
        if (lastResult == 0) {
            if (examine("*", rootExtension) == 4) return 4;
            CollectExercices();
        }
    } else {
        folderAtRoot = false;  // a root marker is ignored beside folders in directories
        CollectExercices();
    }

    if (folders.IsEmpty()) {
        if (lastResult != 0) error = EUnzipCmd::GetErrorMessage(lastResult);
        folderCount = 0;
        return 0;
    }

    for (Chaine const& key : duplicatedKeys) {
        int const at = folders.Find(key);
        if (at < 0) continue;
        sInfosBtrSociete const record = folders.ValueAt(static_cast<std::size_t>(at));
        folders.RemoveAt(static_cast<std::size_t>(at));
        folders.SetAt(key + " (" + Chaine::JoinPath(record.zipDirectory, record.markerPath.GetFileName()) + ")",
                      record);
    }
    if (duplicated) {
        error = duplicatedExtension;
        return 2;
    }
    return 1;
}

int ERestoreEngine::ExamineFolder(Chaine const& tempDirectory, Chaine const& directory, Chaine const& extension,
                                  PTableau<Chaine>& duplicatedKeys, PTableau<Chaine>& seenMarkers, Chaine& error) {
    Chaine const root = directory == "*" ? tempDirectory : Chaine::JoinPath(tempDirectory, directory);
    FileIterator lister;
    lister.SetRoot(root);
    lister.AddNameInclude("*");
    for (char const* excluded : kNotFolderFiles) lister.AddNameExclude(Chaine("*.") + excluded);
    PTableau<Chaine> const files = lister.GetFiles();

    sInfosBtrSociete record;
    Chaine name;
    for (Chaine const& file : files) {
        HANDLE const handle =
            CreateFileA(file, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE || handle == nullptr) continue;
        CloseHandle(handle);

        EFolder folder(file);
        Chaine company, software;
        if (!folder.GetRaisonSociale(company)) {
            int const status = folder.GetStatus();
            if (status == EFolder::eStatusEngineNotLoaded || status == EFolder::eStatusEngineUnavailable) {
                errorCode = status;
                error = file;
                return 4;
            }
            continue;
        }
        folder.GetSoftware(software);
        if (company.IsEmpty() || software.IsEmpty()) continue;

        if (!file.GetExtension().EqualsNoCase(extension)) {
            record.otherFolderFiles.Add(file.GetFileName());
            record.otherSoftwarePrefixes.Add("\\" + software + ".");
            continue;
        }
        name = company;
        if (record.markerPath.IsEmpty()) {
            if (ContainsNoCase(seenMarkers, file)) return 0;
            seenMarkers.Add(file);
            record.markerPath = file;
        }
    }
    if (name.IsEmpty()) return 1;

    ++folderCount;
    record.zipDirectory = directory;
    Chaine key = name;
    if (folders.Contains(name)) {
        if (!ContainsNoCase(duplicatedKeys, name)) duplicatedKeys.Add(name);
        key = name + " (" + Chaine::JoinPath(directory, record.markerPath.GetFileName()) + ")";
    }
    folders.SetAt(key, record);
    return 1;
}

void ERestoreEngine::CollectExercices() {
    std::map<int, std::set<int>> numbers;  // folder position -> exercise numbers
    for (Chaine const& entry : archiveEntries) {
        for (int k = 0; k < folders.GetSize(); ++k) {
            sInfosBtrSociete const& record = folders.ValueAt(static_cast<std::size_t>(k));
            Chaine software;
            if (!SoftwareOfMarker(record, software)) continue;
            Chaine prefix = folderAtRoot ? software : Chaine::JoinPath(record.zipDirectory, software);
            prefix += ".";
            prefix.Replace('\\', '/');
            if (!entry.StartsWithNoCase(prefix)) continue;
            Chaine const rest = entry.Mid(prefix.Length());
            int const slash = rest.Find('/');
            if (slash >= 0) {
                int const number = DecimalNumber(rest.Left(static_cast<std::size_t>(slash)));
                if (number >= 0) numbers[k].insert(number);
            }
            break;
        }
    }
    for (auto const& [k, set] : numbers) {
        sInfosBtrSociete& record = folders.ValueAt(static_cast<std::size_t>(k));
        for (int number : set) record.exercices.Add(number);
    }
}

bool ERestoreEngine::SoftwareOfMarker(sInfosBtrSociete const& record, Chaine& software) const {
    software.Empty();
    return applications.Lookup(record.markerPath.GetExtension(), software) && !software.IsEmpty();
}

PTableau<Chaine> ERestoreEngine::GetFolderKeys() const {
    PTableau<Chaine> keys;
    for (auto const& folder : folders) keys.Add(folder.first);
    return keys;
}

bool ERestoreEngine::HasSeveralExercices(Chaine key) {
    if (key.IsEmpty()) key = data->FolderKey();
    sInfosBtrSociete record;
    if (!folders.Lookup(key, record)) return false;
    return record.exercices.GetSize() > 1;
}

PTableau<Chaine> ERestoreEngine::GetExerciceNames() {
    PTableau<Chaine> names;
    sInfosBtrSociete record;
    if (!folders.Lookup(data->FolderKey(), record)) return names;
    EFolder folder(record.markerPath);
    for (int number : record.exercices) {
        Chaine name;
        if (!folder.GetExerciceName(name, number)) name.Empty();
        names.Add(name);
    }
    return names;
}
