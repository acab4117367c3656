/*
 * Finds a target's backups by opening each candidate zip and looking for folder markers inside.
 * List first collects the plausible files of the directory, then passes each to Recognise, which
 * reads the entry table, compares the kind of archive with the target and has the markers' keys
 * checked against the wanted folders. Extracting a marker is the costly step, so it comes last and
 * only for entries whose file name matches a folder's marker. List fills in what the file system
 * knows of a backup, Recognise what the archive's content tells.
 */
#include "BackupCatalog.h"

#include "HostPaths.h"
#include "WorkDirectory.h"

#include "host/folders/EFolder.h"
#include "host/utility/EUnzipCmd.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace BackupCatalog {

namespace {

// A marker file is a few hundred bytes: a larger entry of that name is not one.
constexpr std::uint64_t kMarkerSizeLimit = 256 * 1024;

struct ArchiveEntry {
    Chaine name;  // '/' separators, as the archive holds it
    bool encrypted = false;
    bool isDirectory = false;
    std::uint64_t size = 0;
};

struct ArchiveListing {
    std::vector<ArchiveEntry> entries;
    // Starts below every possible time, so the first entry replaces it even when dated 1970 or
    // earlier.
    std::int64_t newest = LLONG_MIN;
    Chaine comment;
};

// One unreadable entry rejects the whole archive, as does an empty one; newest has therefore been
// set by at least one entry on success.
bool listArchive(const Chaine& archive, ArchiveListing& listing) {
    EUnzipCmd unzip(archive, nullptr, nullptr);
    int count = 0;
    if (unzip.Count(count) != EUnzipCmd::eOk || count <= 0) return false;
    for (int i = 0; i < count; ++i) {
        EUnzipEntryInfo info{};
        if (unzip.GetEntryInfo(i, info) != EUnzipCmd::eOk) return false;
        // EntryName() takes no index, so it is read right after GetEntryInfo for the same entry.
        listing.entries.push_back({unzip.EntryName(), info.encrypted != 0, info.isDirectory != 0, info.size});
        listing.newest = std::max(listing.newest, static_cast<std::int64_t>(info.modified));
    }
    listing.comment = unzip.Comment();
    return true;
}

// Only the start of the path counts, in any case: config/a.ini matches, Client/Config/a.ini does
// not.
bool isConfigurationEntry(const Chaine& name) {
    return name.StartsWithNoCase("Config/") || name.StartsWithNoCase("Common/");
}

// The key of the marker the archive holds under entryName; 0 when it cannot be read
// (encrypted without its password, damaged, not a marker).
std::uint64_t markerKey(const Chaine& archive, const ArchiveEntry& entry, const std::string& password) {
    // Tests the size the archive declares, before anything is written: 262144 bytes pass, 262145
    // do not. The same limit is set on the extraction below.
    if (entry.size > kMarkerSizeLimit) return 0;
    WorkDirectory scratch("ZavCatalog");
    const Chaine& directory = scratch.Windows();
    if (directory.IsEmpty()) return 0;
    // The converted name serves both to select the entry and to find the extracted file, so the
    // two uses must stay identical.
    Chaine name = entry.name;
    name.ReplaceSlashes();
    const Chaine specification = "\"" + name + "\"";
    EUnzipCmd unzip(archive, directory, specification);
    unzip.maxFileSize = kMarkerSizeLimit;
    const Chaine secret = Chaine::FromUtf8(password);
    if (!password.empty()) {
        unzip.decryptFlag = 1;
        unzip.password = secret.c_str();
    }
    // Exactly one file must come out: a specification that matched nothing, or several entries,
    // identifies no marker.
    if (unzip.Extract() != EUnzipCmd::eOk || unzip.ExtractedCount() != 1) return 0;
    EFolder marker(Chaine::JoinPath(directory, name));
    if (marker.ReadInfos() != 0) return 0;
    return marker.GetZAVKey();
}

enum class Attribution { kNone, kUncertain, kCertain };

// Whether the archive holds the marker of one of the folders: certain when a
// marker's key is one of theirs, uncertain when a marker of one of their names
// cannot be read.
Attribution attribute(const Chaine& archive, const ArchiveListing& listing, const std::vector<FolderEntry>& folders,
                      const std::string& password) {
    Attribution found = Attribution::kNone;
    for (const ArchiveEntry& entry : listing.entries) {
        if (entry.isDirectory) continue;
        const Chaine fileName = entry.name.GetFileName();
        // Several folders may have markers of the same file name, so all of them are kept and the
        // marker is extracted once for the group.
        std::vector<const FolderEntry*> named;
        for (const FolderEntry& folder : folders)
            if (folder.marker.GetFileName().EqualsNoCase(fileName)) named.push_back(&folder);
        if (named.empty()) continue;
        const std::uint64_t key = markerKey(archive, entry, password);
        // The doubt is remembered but the search goes on, since a later marker may still settle
        // it.
        if (key == 0) {
            found = Attribution::kUncertain;
            continue;
        }
        // With namesakes of keys 12 and 15, a marker of key 15 is certain. One of key 40 belongs
        // to another folder and changes nothing, so alone it leaves kNone.
        for (const FolderEntry* folder : named)
            if (folder->key == key) return Attribution::kCertain;
    }
    return found;
}

}  // namespace

bool MayBeBackup(const std::string& name) {
    if (name.find(".zav-tmp-") != std::string::npos || name.size() <= 4) return false;
    std::string extension = name.substr(name.size() - 4);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return extension == ".zip";
}

bool Recognise(const std::string& posixPath, const CatalogTarget& target, const std::string& password,
               CatalogedBackup& backup) {
    Chaine archive;
    if (!HostPaths::ToWindows(posixPath, archive)) return false;
    ArchiveListing listing;
    if (!listArchive(archive, listing)) return false;
    const bool configuration = std::any_of(listing.entries.begin(), listing.entries.end(),
                                           [](const ArchiveEntry& e) { return isConfigurationEntry(e.name); });
    // A complete backup also holds folder markers; without this test it would be listed among the
    // backups of a single folder.
    if (configuration != target.complete) return false;
    const std::vector<FolderEntry> folders =
        target.complete ? target.installation : std::vector<FolderEntry>{target.folder};
    const Attribution attribution = attribute(archive, listing, folders, password);
    if (attribution == Attribution::kNone) return false;
    // Filled in only once every refusal is past, so a false answer leaves the caller's backup as
    // it was.
    backup.path = posixPath;
    backup.time = listing.newest;
    backup.certain = attribution == Attribution::kCertain;
    backup.complete = target.complete;
    backup.isProtected =
        std::any_of(listing.entries.begin(), listing.entries.end(), [](const ArchiveEntry& e) { return e.encrypted; });
    backup.comment = listing.comment.ToUtf8();
    return true;
}

bool List(const std::string& directory, const CatalogTarget& target, const std::string& password,
          std::vector<CatalogedBackup>& found, std::string& error) {
    found.clear();
    const int dirFd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0) {
        struct stat info {};
        // The open has already failed; lstat only chooses the message, telling a link from a
        // directory that is missing or unreadable.
        error = lstat(directory.c_str(), &info) == 0 && S_ISLNK(info.st_mode)
                    ? "Le répertoire des sauvegardes « " + directory + " » est un lien : il n'est pas suivi."
                    : "Le répertoire des sauvegardes « " + directory + " » ne peut pas être lu.";
        return false;
    }
    // On success the stream owns dirFd and closedir closes it; only the failure branch may close
    // it directly.
    DIR* listing = fdopendir(dirFd);
    if (!listing) {
        close(dirFd);
        error = "Le répertoire des sauvegardes « " + directory + " » ne peut pas être lu.";
        return false;
    }
    std::vector<CatalogedBackup> candidates;
    while (const dirent* item = readdir(listing)) {
        const std::string name = item->d_name;
        struct stat info {};
        // A file of another user is none of this user's backups, whatever it holds: a
        // planted copy must not pass for the newest one and get the real ones pruned.
        if (!MayBeBackup(name) || fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode) || info.st_uid != geteuid())
            continue;
        CatalogedBackup backup;
        backup.name = name;
        backup.size = static_cast<std::uint64_t>(info.st_size);
        // Device and inode identify the file seen at listing time, even if its name is later given
        // to another.
        backup.device = info.st_dev;
        backup.inode = info.st_ino;
        candidates.push_back(backup);
    }
    closedir(listing);
    for (CatalogedBackup& candidate : candidates) {
        const std::string path = (std::filesystem::path(directory) / candidate.name).string();
        if (Recognise(path, target, password, candidate)) found.push_back(candidate);
    }
    // Equal times are ordered by descending name, b.zip before a.zip, so the order does not depend
    // on how the directory was read.
    std::sort(found.begin(), found.end(), [](const CatalogedBackup& a, const CatalogedBackup& b) {
        return a.time != b.time ? a.time > b.time : a.name > b.name;
    });
    return true;
}

// A path with no Windows form counts as not sound, since the archive cannot be opened to be
// tested.
bool IsSound(const std::string& posixPath, const std::string& password) {
    Chaine archive;
    if (!HostPaths::ToWindows(posixPath, archive)) return false;
    EUnzipCmd unzip(archive, nullptr, nullptr);
    const Chaine secret = Chaine::FromUtf8(password);
    if (!password.empty()) {
        unzip.decryptFlag = 1;
        unzip.password = secret.c_str();
    }
    return unzip.Test() == EUnzipCmd::eOk;
}

std::string LocalTime(std::int64_t time) {
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm parts{};
    localtime_r(&t, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

// The Z suffix is literal text in the format; it is true only because gmtime_r, not localtime_r,
// splits the time.
std::string UtcTime(std::int64_t time) {
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm parts{};
    gmtime_r(&t, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

}  // namespace BackupCatalog
