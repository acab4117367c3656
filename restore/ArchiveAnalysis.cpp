/*
 * Works out what a backup archive contains before anything is restored from it. Read lists the
 * entry names, refuses the archive if they fail the name check, and reduces them to a content
 * code. Analyse takes those names, extracts the small candidate files of each directory holding a
 * marker, and lets ExamineFolder open them to identify the folder; CollectExercices then derives
 * the exercise numbers from the entry names alone. Both steps share archive_, which Read leaves
 * open for Analyse and Release closes. Results gather in the caller's Folders, which Analyse
 * clears first.
 */
#include "restore/ArchiveAnalysis.h"

#include "host/folders/EFolder.h"
#include "host/installation/RuntimeSettings.h"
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

// The command is handed the text's c_str(), so Analyse passes its member password_, which outlives
// the call. An empty password leaves the command's settings as they are.
void UsePassword(EUnzipCmd& unzip, Chaine const& password) {
    if (password.IsEmpty()) return;
    unzip.decryptFlag = 1;
    unzip.password = password.c_str();
}

// The decimal number that makes up the whole text, or -1.
int DecimalNumber(Chaine const& text) {
    // Nine digits give at most 999999999, which fits an int; ten could overflow it.
    if (text.IsEmpty() || text.Length() > 9) return -1;
    int value = 0;
    for (std::size_t i = 0; i < text.Length(); ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// Used both to choose what is extracted and to choose what is examined, so the two stay in step.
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
        // An entry ending in a separator is a directory, not a file.
        if (name.IsEmpty() || name[name.Length() - 1] == '\\') continue;
        Chaine const parent = name.Find('\\') < 0 ? Chaine() : name.GetDirectory();
        // The whole parent is compared, not a prefix, so files of deeper subdirectories are left
        // out.
        if (!parent.EqualsNoCase(directory)) continue;
        bool skipped = false;
        for (char const* extension : kNotFolderFiles) skipped |= name.GetExtension().EqualsNoCase(extension);
        // Each name is quoted and followed by a space, so that a name containing spaces remains
        // one item of the list.
        if (!skipped) specification += "\"" + name + "\" ";
    }
    return specification;
}

// A marker file is a few hundred bytes: a candidate declared larger is not one, and
// is not extracted.
constexpr std::uint64_t kMarkerSizeLimit = 256 * 1024;

}  // namespace

// Keeps a reference, so the dictionary must outlive this object.
ArchiveAnalysis::ArchiveAnalysis(FDictionnaryNoCase<Chaine> const& applications) : applications_(applications) {}

// Defined here because the header only declares EUnzipCmd, and unique_ptr needs the complete type
// to delete it.
ArchiveAnalysis::~ArchiveAnalysis() = default;

void ArchiveAnalysis::Release() { archive_.reset(); }

// Extracts the candidates of one specification; the command keeps the archive open (and
// its headers checked) from one folder directory to the next.
int ArchiveAnalysis::ExtractCandidates(Chaine const& specification) {
    archive_->specification = specification.c_str();
    return archive_->Extract();
}

int ArchiveAnalysis::Read(Chaine const& archive, PTableau<Chaine>& names, bool& isProtected, Chaine& error) {
    error.Empty();
    isProtected = false;
    names.RemoveAll();
    archive_.reset();

    // Tested before the archive is opened, so that an unreachable path is reported with the
    // system's own message.
    if (GetFileAttributesA(archive) == INVALID_FILE_ATTRIBUTES) {
        error = ERestoreEngine::SystemMessage(GetLastError());
        return 1;
    }
    // The unzip command opens only a regular file: a FIFO named like an archive would
    // hold an open for reading until some program writes into it. An archive another
    // program holds without sharing (a backup writing it) is refused as the layer's open
    // would refuse it.
    int content = 1;
    archive_ = std::make_unique<EUnzipCmd>(archive, nullptr, nullptr);
    int const result = archive_->List(names, isProtected);
    // Asked once the listing has succeeded. Zero means nobody holds the archive; another value is
    // a system error code, and what List filled in is taken back.
    if (unsigned long const held = result == 0 ? archive_->HeldElsewhere() : 0; held != 0) {
        error = ERestoreEngine::SystemMessage(held);
        isProtected = false;
        names.RemoveAll();
        archive_.reset();
        return 1;
    }
    Chaine offending;
    if (result != 0) {
        error = EUnzipCmd::GetErrorMessage(result);
        archive_.reset();
    } else if (!ArchiveNameCheck::AllSafe(names, offending, error)) {
        isProtected = false;  // nothing of this archive is kept
        names.RemoveAll();
        archive_.reset();
    } else {
        Chaine const appName = RuntimeSettings::ApplicationName();
        bool marker = false, common = false, config = false;
        for (Chaine const& name : names) {
            // The application name is tested for emptiness first, since every name begins with an
            // empty prefix.
            if (name.StartsWithNoCase("Common/") || (!appName.IsEmpty() && name.StartsWithNoCase(appName)))
                common = true;
            if (name.StartsWithNoCase("Config/")) config = true;
            for (auto const& app : applications_)
                if (name.EndsWithNoCase(Chaine(".") + app.first)) marker = true;
        }
        // A folder marker decides first: 2 with common files, 3 without. Lacking a marker, common
        // files give 4 and configuration files alone give 5. With none of the three the code stays
        // 1.
        if (marker)
            content = common ? 2 : 3;
        else if (common)
            content = 4;
        else if (config)
            content = 5;
    }
    return content;
}

// Returns 0 when no folder was found, 1 on success, 2 when a marker was met twice (error then
// holds its extension), 3 for a missing or wrong password, and 4 when the folder engine could not
// read a marker (error then holds the file).
int ArchiveAnalysis::Analyse(Chaine const& archive, Chaine const& password, PTableau<Chaine> const& names,
                             Chaine const& temp, Folders& found, Chaine& error) {
    found = Folders();
    // The open of Read when it read this archive (an analysis started on its own opens it
    // here).
    if (!archive_ || archive.Str() != archive_->archivePath)
        archive_ = std::make_unique<EUnzipCmd>(archive, nullptr, nullptr);
    EUnzipCmd& unzip = *archive_;
    unzip.directory = temp.c_str();
    password_ = password;
    UsePassword(unzip, password_);
    unzip.maxFileSize = kMarkerSizeLimit;

    PTableau<Chaine> duplicatedKeys, seenMarkers;
    Chaine rootExtension, duplicatedExtension;
    bool duplicated = false;
    int lastResult = 0;
    // Notes a repeated marker and lets the loop go on, so that the remaining folders are still
    // collected; the callers stop for 4 alone.
    auto examine = [&](Chaine const& directory, Chaine const& extension) {
        int const examined = ExamineFolder(temp, directory, extension, duplicatedKeys, seenMarkers, found, error);
        if (examined == 0) {
            duplicated = true;
            duplicatedExtension = extension;
        }
        return examined;
    };

    for (Chaine const& entry : names) {
        Chaine extension;
        for (auto const& app : applications_)
            if (entry.EndsWithNoCase(Chaine(".") + app.first)) {
                extension = app.first;
                break;
            }
        if (extension.IsEmpty()) continue;
        Chaine directory = entry.GetDirectory();
        directory.ReplaceSlashes();
        directory.RemoveTrailingSeparators();
        // A marker at the root is only noted here, because whether it counts depends on what the
        // directories yield.
        if (directory.IsEmpty() || directory == "\\") {
            found.atRoot = true;
            rootExtension = extension;
            continue;
        }
        lastResult = ExtractCandidates(CandidateFiles(names, directory));
        // A password failure ends the analysis at once. Any other extraction failure skips this
        // directory, and its code is kept in lastResult.
        if (lastResult == EUnzipCmd::eWrongPassword || lastResult == EUnzipCmd::eNoPassword) return 3;
        if (lastResult == 0 && examine(directory, extension) == 4) return 4;
    }

    if (found.atRoot && found.byKey.IsEmpty()) {
        // A single folder stored at the archive's root.
        RecurseDeleteDirectory(temp, false);
        lastResult = ExtractCandidates(CandidateFiles(names, Chaine()));
        if (lastResult == EUnzipCmd::eWrongPassword || lastResult == EUnzipCmd::eNoPassword) return 3;
        if (lastResult == 0) {
            // "*" tells ExamineFolder to use temp itself. It also ends up in zipDirectory, which
            // is why CollectExercices checks atRoot before building a path.
            if (examine("*", rootExtension) == 4) return 4;
            CollectExercices(names, found);
        }
    } else {
        found.atRoot = false;  // a root marker is ignored beside folders in directories
        CollectExercices(names, found);
    }

    if (found.byKey.IsEmpty()) {
        if (lastResult != 0) error = EUnzipCmd::GetErrorMessage(lastResult);
        found.count = 0;
        return 0;
    }

    for (Chaine const& key : duplicatedKeys) {
        int const at = found.byKey.Find(key);
        if (at < 0) continue;
        // A copy, because the entry it comes from is removed on the next line. With two folders
        // called "Name", the second was stored as "Name (B\x.abc)"; the first, still under "Name",
        // now becomes "Name (A\x.abc)". The exercises are already in the record and move with it.
        Folder const record = found.byKey.ValueAt(static_cast<std::size_t>(at));
        found.byKey.RemoveAt(static_cast<std::size_t>(at));
        found.byKey.SetAt(key + " (" + Chaine::JoinPath(record.zipDirectory, record.markerPath.GetFileName()) + ")",
                          record);
    }
    if (duplicated) {
        error = duplicatedExtension;
        return 2;
    }
    return 1;
}

// Returns 0 if the marker was seen before, 4 if the folder engine is not usable, otherwise 1, even
// when no folder was recognised.
int ArchiveAnalysis::ExamineFolder(Chaine const& tempDirectory, Chaine const& directory, Chaine const& extension,
                                   PTableau<Chaine>& duplicatedKeys, PTableau<Chaine>& seenMarkers, Folders& found,
                                   Chaine& error) {
    Chaine const root = directory == "*" ? tempDirectory : Chaine::JoinPath(tempDirectory, directory);
    FileIterator lister;
    lister.SetRoot(root);
    lister.AddNameInclude("*");
    for (char const* excluded : kNotFolderFiles) lister.AddNameExclude(Chaine("*.") + excluded);
    PTableau<Chaine> const files = lister.GetFiles();

    Folder record;
    Chaine name;
    for (Chaine const& file : files) {
        // Share mode 0 makes this a test for exclusive access: a file that cannot be opened so is
        // skipped. The handle is closed before EFolder gets the file, as it would block another
        // open.
        HANDLE const handle =
            CreateFileA(file, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE || handle == nullptr) continue;
        CloseHandle(handle);

        EFolder folder(file);
        Chaine company, software;
        if (!folder.GetRaisonSociale(company)) {
            int const status = folder.GetStatus();
            // These two statuses concern the engine and not the file, so going on would be
            // pointless. Any other failure means this candidate is not a folder file.
            if (status == EFolder::eStatusEngineNotLoaded || status == EFolder::eStatusEngineUnavailable) {
                found.databaseError = status;
                error = file;
                return 4;
            }
            continue;
        }
        folder.GetSoftware(software);
        if (company.IsEmpty() || software.IsEmpty()) continue;

        // A readable folder file with another extension is recorded as a companion of this folder,
        // not as its marker.
        if (!file.GetExtension().EqualsNoCase(extension)) {
            record.otherFolderFiles.Add(file.GetFileName());
            record.otherSoftwarePrefixes.Add("\\" + software + ".");
            continue;
        }
        name = company;
        if (record.markerPath.IsEmpty()) {
            // With a.abc and b.abc in one directory, Analyse examines that directory twice;
            // meeting a.abc again on the second pass returns 0, reported in the end as a
            // duplicate.
            if (ContainsNoCase(seenMarkers, file)) return 0;
            seenMarkers.Add(file);
            record.markerPath = file;
        }
    }
    if (name.IsEmpty()) return 1;

    ++found.count;
    record.zipDirectory = directory;
    Chaine key = name;
    if (found.byKey.Contains(name)) {
        if (!ContainsNoCase(duplicatedKeys, name)) duplicatedKeys.Add(name);
        key = name + " (" + Chaine::JoinPath(directory, record.markerPath.GetFileName()) + ")";
    }
    found.byKey.SetAt(key, record);
    return 1;
}

void ArchiveAnalysis::CollectExercices(PTableau<Chaine> const& names, Folders& found) const {
    // A set, so an exercise with many files is counted once and the numbers come out in ascending
    // order.
    std::map<int, std::set<int>> numbers;  // folder position -> exercise numbers
    for (Chaine const& entry : names) {
        for (int k = 0; k < found.byKey.GetSize(); ++k) {
            Folder const& record = found.byKey.ValueAt(static_cast<std::size_t>(k));
            Chaine software;
            if (!SoftwareOf(applications_, record, software)) continue;
            // For directory "A" and software "Soft" the prefix becomes "A/Soft.", so the entry
            // "A/Soft.12/data.btr" leaves "12/data.btr" and gives exercise 12.
            Chaine prefix = found.atRoot ? software : Chaine::JoinPath(record.zipDirectory, software);
            prefix += ".";
            prefix.Replace('\\', '/');
            if (!entry.StartsWithNoCase(prefix)) continue;
            Chaine const rest = entry.Mid(prefix.Length());
            int const slash = rest.Find('/');
            // Without a slash the rest is a file name, not an exercise directory. A part that is
            // not purely digits, such as "12b", gives -1 and is dropped.
            if (slash >= 0) {
                int const number = DecimalNumber(rest.Left(static_cast<std::size_t>(slash)));
                if (number >= 0) numbers[k].insert(number);
            }
            // The first folder whose prefix matches takes the entry, whether or not it gave a
            // number.
            break;
        }
    }
    // The keys are positions in byKey, so the dictionary must not change between the scan and this
    // loop.
    for (auto const& [k, set] : numbers) {
        Folder& record = found.byKey.ValueAt(static_cast<std::size_t>(k));
        for (int number : set) record.exercices.Add(number);
    }
}

bool ArchiveAnalysis::SoftwareOf(FDictionnaryNoCase<Chaine> const& applications, Folder const& record,
                                 Chaine& software) {
    software.Empty();
    // The keys are extensions without the dot. An unknown extension and an empty software name
    // both give false.
    return applications.Lookup(record.markerPath.GetExtension(), software) && !software.IsEmpty();
}
