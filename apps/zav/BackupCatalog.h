// BackupCatalog: the backups of one folder, or the complete backups, that a
// directory holds. A backup is recognised from its content, never from its name:
// a folder's backup holds the folder's marker, whose key is the folder's, and no
// configuration; a complete backup holds the configuration and the marker of at
// least one folder of this installation. A protected backup's marker is encrypted:
// without its password it is recognised by its entry names alone and is uncertain.
//
// The time of a backup is the newest modification time among its entries: the
// moment of the newest data it holds. Each backup restamps the folder's marker, so
// it grows from one backup to the next, and a copy of the file keeps it.
#pragma once

#include "FolderLookup.h"

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

struct CatalogedBackup {
    std::string name;       // file name in the directory
    std::string path;       // POSIX path (or address on the server)
    std::int64_t time = 0;  // seconds since 1970 (UTC)
    std::uint64_t size = 0;
    bool isProtected = false;
    bool certain = false;   // attributed by a marker's key, not by names alone
    bool complete = false;  // a complete backup, else a folder's
    std::string comment;    // UTF-8
    dev_t device = 0;       // the file as it was listed
    ino_t inode = 0;
};

// What is looked for: one folder's backups, or the complete backups of the installation.
struct CatalogTarget {
    bool complete = false;
    FolderEntry folder;                     // when !complete
    std::vector<FolderEntry> installation;  // the registered folders (complete backups)
};

namespace BackupCatalog {

// True when a regular file of that name may be a backup: a ".zip" name that is not
// a running backup's temporary file.
bool MayBeBackup(const std::string& name);

// The backup the archive at posixPath is for the target; false when it is none
// (another folder's, an unrelated or unreadable file).
bool Recognise(const std::string& posixPath, const CatalogTarget& target, const std::string& password,
               CatalogedBackup& backup);

// The target's backups directly in directory, newest first. Links, special files and
// files of other users are passed over; a directory that is itself a link is refused
// (false, French error).
bool List(const std::string& directory, const CatalogTarget& target, const std::string& password,
          std::vector<CatalogedBackup>& found, std::string& error);

// Every check of a restore's reading on the whole archive (CRC of every entry).
bool IsSound(const std::string& posixPath, const std::string& password);

// "YYYY-MM-DD HH:MM:SS" in local time, and ISO 8601 in UTC ("...Z").
std::string LocalTime(std::int64_t time);
std::string UtcTime(std::int64_t time);

}  // namespace BackupCatalog
