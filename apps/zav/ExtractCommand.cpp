// zav extract: some files of a backup back, without restoring a folder. The archive
// passes the restore's checks (names, every entry read and authenticated before
// anything is written, the extraction's free-space bound, no links), then the
// entries matching the patterns go into a new or empty directory that is no
// registered folder's. No folder is registered, no event written.
#include "ExtractCommand.h"

#include "CommandLine.h"
#include "Commands.h"
#include "Console.h"
#include "ExitCode.h"
#include "FolderLookup.h"
#include "HostPaths.h"
#include "JsonWriter.h"
#include "Passwords.h"
#include "ZavApplication.h"

#include "host/utility/EUnzipCmd.h"
#include "restore/ERestoreData.h"
#include "restore/ERestoreEngine.h"

#include <cerrno>
#include <fnmatch.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The archive's entries; an exit code.
int listEntries(const Chaine& archive, std::vector<ArchiveEntry>& entries, bool& isProtected) {
    // The first failing call ends the listing, and the whole archive is then refused even if
    // earlier entries were read. An archive that counts zero entries ends with kExitOk and an
    // empty list.
    EUnzipCmd unzip(archive, nullptr, nullptr);
    int count = 0;
    int result = unzip.Count(count);
    for (int i = 0; result == EUnzipCmd::eOk && i < count; ++i) {
        EUnzipEntryInfo info{};
        result = unzip.GetEntryInfo(i, info);
        if (result != EUnzipCmd::eOk) break;
        // One encrypted entry is enough to mark the archive protected. The flag is only raised
        // here, so the caller must have cleared it.
        isProtected |= info.encrypted != 0;
        entries.push_back({unzip.EntryName(), info.size, info.modified, info.isDirectory != 0});
    }
    if (result != EUnzipCmd::eOk) return Failed(EUnzipCmd::GetErrorMessage(result));
    return kExitOk;
}

// The restore's reading of the archive: its names checked, its layout a backup's.
int readAsTheRestoreDoes(const Chaine& archive) {
    auto* data = new ERestoreData;  // owned by the engine
    data->SetArchivePath(archive);
    ERestoreEngine engine(nullptr, data);
    bool isProtected = false;
    Chaine error;
    // A result above 1 is the only pass. With 0 or 1 the engine's own text is shown, or the
    // general incompatibility message when it gave none.
    if (engine.ReadArchive(isProtected, error) > 1) return kExitOk;
    constexpr unsigned kIncompatible = 10723;  // "Problème de compatibilité avec ce fichier de sauvegarde."
    return Failed(error.IsEmpty() ? Chaine(kIncompatible) : error);
}

// Archive paths with '*' and '?' ('*' also crosses '/'); no pattern takes everything.
bool matches(const Chaine& name, const std::vector<std::string>& patterns) {
    if (patterns.empty()) return true;
    // Patterns are compared as UTF-8 against the whole archive name, and one match is enough.
    // Flags of 0 let '*' cross '/', so "DATA*" takes "DATA/A.btr"; they also leave brackets
    // active, so "A[12].btr" takes "A1.btr" and "A2.btr".
    const std::string text = name.ToUtf8();
    for (const std::string& pattern : patterns)
        if (fnmatch(pattern.c_str(), text.c_str(), 0) == 0) return true;
    return false;
}

// Compares whole components, so "/data/ab" is not below "/data/a" although the text begins alike.
// A path counts as below itself. The empty component that a trailing slash leaves in directory is
// skipped. Links and ".." are not resolved here, so both paths must come in canonical form.
bool isBelow(const fs::path& path, const fs::path& directory) {
    auto p = path.begin();
    for (auto d = directory.begin(); d != directory.end(); ++d, ++p)
        if (d->empty())
            continue;
        else if (p == path.end() || *p != *d)
            return false;
    return true;
}

// A destination that is new or an empty directory, not a link, and neither in nor
// around a registered folder's directory; an exit code.
int checkDestination(const std::string& dest, fs::path& resolved, bool& created) {
    struct stat info {};
    // lstat describes the link itself, so a path that ends in a link's name fails S_ISDIR even
    // when the link leads to an empty directory. is_empty answers false on an error, so a
    // directory that cannot be read is refused too.
    if (lstat(dest.c_str(), &info) == 0) {
        std::error_code ignored;
        if (!S_ISDIR(info.st_mode) || !fs::is_empty(dest, ignored))
            return FailedUtf8("La destination « " + dest + " » doit être un répertoire nouveau ou vide.");
    }
    std::error_code error;
    // weakly_canonical resolves the links of the part that exists and keeps the rest, so a
    // destination not yet made can be compared with the registered directories. With "/tmp/l" a
    // link to "/data", "/tmp/l/new" becomes "/data/new".
    resolved = fs::weakly_canonical(fs::absolute(dest), error);
    if (error) return FailedUtf8("La destination « " + dest + " » est invalide.");
    for (const FolderEntry& folder : FolderLookup::Registered()) {
        const fs::path directory = fs::weakly_canonical(HostPaths::ToPosix(folder.directory), error);
        // Tested both ways: for a folder in "/c/ACME", both "/c/ACME/out" and "/c" are refused.
        // The second test matters when the registered directory is gone from the disk, since a
        // destination that still held it would not be empty.
        if (!error && (isBelow(resolved, directory) || isBelow(directory, resolved)))
            return FailedUtf8("La destination « " + dest + " » est dans le dossier inscrit « " +
                              folder.company.ToUtf8() + " » ou le contient : zav restore restaure un dossier.");
    }
    // The directory is made last, after every refusal above. created tells removeContents later
    // whether the directory itself may go or only what is in it.
    created = !fs::exists(resolved, error);
    if (created && !fs::create_directories(resolved, error))
        return FailedUtf8("La destination « " + dest + " » ne peut pas être créée.");
    return kExitOk;
}

// Every check of the restore's reading on the whole archive, writing nothing.
int verify(const Chaine& archive, const Chaine& password) {
    EUnzipCmd unzip(archive, nullptr, nullptr);
    // Run leaves the password empty for an unprotected archive, and decryptFlag then stays as it
    // was.
    if (!password.IsEmpty()) {
        unzip.decryptFlag = 1;
        unzip.password = password.c_str();
    }
    std::vector<EUnzipProblem> problems;
    const int result = unzip.Verify(problems);
    if (result == EUnzipCmd::eOk) return kExitOk;
    // The general message comes first, then one indented line for each problem that names an
    // entry.
    Chaine message = unzip.ErrorMessage(result);
    for (const EUnzipProblem& problem : problems)
        if (!problem.entry.IsEmpty()) message += Chaine("\n  ") + problem.entry + " : " + problem.what;
    return Failed(message);
}

// Undoes an extraction. A directory made by checkDestination goes entirely; one that was already
// there stays, and only its contents go, which is acceptable because it was found empty. Errors
// are ignored: the callers report the failure that led here.
void removeContents(const fs::path& directory, bool created) {
    std::error_code ignored;
    if (created) {
        fs::remove_all(directory, ignored);
        return;
    }
    for (const auto& item : fs::directory_iterator(directory, ignored)) fs::remove_all(item.path(), ignored);
}

}  // namespace

namespace Extraction {

int ReadEntries(const std::string& path, std::vector<ArchiveEntry>& entries, bool& isProtected) {
    Chaine archive;
    if (!HostPaths::ToWindows(path, archive)) return FailedUtf8(HostPaths::Refusal("Chemin d'archive invalide", path));
    // errno is read before another call can change it. ENOENT alone is reported as a missing
    // archive; other stat failures share the message for a directory or other special file.
    struct stat info {};
    const bool found = stat(path.c_str(), &info) == 0;
    if (!found && errno == ENOENT) return FailedUtf8("Archive introuvable : " + path);
    if (!found || !S_ISREG(info.st_mode))
        return FailedUtf8("L'archive « " + path + " » n'est pas un fichier ordinaire.");
    if (const int code = readAsTheRestoreDoes(archive); code != kExitOk) return code;
    // listEntries appends to the vector and only raises the flag, so both are reset first. A
    // refusal above this point leaves the caller's values untouched.
    entries.clear();
    isProtected = false;
    return listEntries(archive, entries, isProtected);
}

namespace {

// Bridges the unzip callback to Request::progress. The two answers are opposite: progress returns
// true to go on, while the callback returns 0 to go on and 1 to stop. A null entry name is passed
// on as an empty text.
int reportProgress(char const* entry, int percent, void* data) {
    const auto* request = static_cast<const Request*>(data);
    return request->progress(entry ? entry : "", percent) ? 0 : 1;
}

}  // namespace

// Listing, choice, password and verification all come before the destination is touched, so a
// refusal in any of them leaves no new directory behind. request.chosen must be set, and
// request.password too for a protected archive; request.progress may be empty.
int Run(const Request& request, Result& result, bool* cancelled) {
    if (cancelled) *cancelled = false;
    std::vector<ArchiveEntry> entries;
    bool isProtected = false;
    if (const int code = ReadEntries(request.archive, entries, isProtected); code != kExitOk) return code;
    Chaine archive;
    // The result needs no test: ReadEntries has already converted this same path.
    HostPaths::ToWindows(request.archive, archive);
    Chaine specification;
    result.entries.clear();
    for (const ArchiveEntry& entry : entries) {
        if (entry.isDirectory || !request.chosen(entry.name)) continue;
        // The conversion works on a copy, so result.entries keeps the archive's own names. The
        // quotes hold a name with spaces together: "A B.btr" and "C.btr" stay two items in the
        // specification.
        Chaine name = entry.name;
        name.ReplaceSlashes();
        specification += "\"" + name + "\" ";
        result.entries.push_back(entry.name);
    }
    // Stops before a password is asked for in vain, and before Extract could run with an empty
    // specification.
    if (result.entries.empty()) return FailedUtf8("Aucune entrée de l'archive ne correspond aux motifs donnés.");
    std::string secret;
    Chaine error;
    if (isProtected && !request.password(secret, error)) return Failed(error);
    const Chaine password = Chaine::FromUtf8(secret);
    if (const int code = verify(archive, password); code != kExitOk) return code;

    fs::path destination;
    bool created = false;
    if (const int code = checkDestination(request.destination, destination, created); code != kExitOk) return code;
    Chaine directory;
    if (!HostPaths::ToWindows(destination.string(), directory)) {
        // checkDestination may just have made the directory, so it is taken away again before the
        // refusal.
        removeContents(destination, created);
        return FailedUtf8(HostPaths::Refusal("Destination invalide", destination.string()));
    }
    EUnzipCmd unzip(archive, directory, specification);
    if (!password.IsEmpty()) {
        unzip.decryptFlag = 1;
        unzip.password = password.c_str();
    }
    if (request.progress) {
        unzip.percentProc = reportProgress;
        // percentData takes a non-const pointer; reportProgress casts it back to const and changes
        // nothing. The request outlives the Extract call that uses it.
        unzip.percentData = const_cast<Request*>(&request);
    }
    const int extracted = unzip.Extract();
    if (extracted != EUnzipCmd::eOk) {
        // A cancel and an error are cleaned up alike, so no partly extracted set remains; only
        // cancelled tells them apart for the caller.
        removeContents(destination, created);
        if (cancelled) *cancelled = extracted == EUnzipCmd::eCancelled;
        return Failed(unzip.ErrorMessage(extracted));
    }
    result.destination = destination.string();
    result.extracted = unzip.ExtractedCount();
    return kExitOk;
}

}  // namespace Extraction

int RunExtract(CommandLine& args, ZavApplication&) {
    // The last argument is the number of operands expected. With an archive and two patterns
    // Words() has 4 items, giving 3, so any number of patterns passes. With no archive it has 1
    // item but 1 operand is still expected, so Check refuses, which is what makes words[1] and
    // begin() + 2 valid below.
    if (!args.Check({"dest", "password-file", "json"}, 1, args.Words().size() < 2 ? 1 : args.Words().size() - 1))
        return UsageError(args.Error());
    if (!args.Has("dest") || args.Value("dest").empty()) return UsageError("--dest DIR est obligatoire");
    const std::vector<std::string>& words = args.Words();
    const std::vector<std::string> patterns(words.begin() + 2, words.end());
    Extraction::Request request;
    request.archive = words[1];
    request.destination = args.Value("dest");
    request.chosen = [&patterns](const Chaine& name) { return matches(name, patterns); };
    request.password = [&args](std::string& password, Chaine& error) {
        return Passwords::ForArchive(args, password, error);
    };
    Extraction::Result result;
    // request.progress is left empty, so Run installs no callback.
    if (const int code = Extraction::Run(request, result); code != kExitOk) return code;
    if (args.Has("json")) {
        JsonWriter json;
        json.Key("archive")
            .String(words[1])
            .Key("destination")
            .String(result.destination)
            .Key("extracted")
            .Number(result.extracted)
            .Key("entries")
            .BeginArray();
        for (const Chaine& name : result.entries) json.String(name);
        json.EndArray();
        Console::OutUtf8(json.Text());
        return kExitOk;
    }
    Console::OutUtf8(std::to_string(result.extracted) + " fichier(s) extrait(s) dans " + result.destination);
    return kExitOk;
}
