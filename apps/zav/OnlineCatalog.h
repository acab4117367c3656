// OnlineCatalog: the backups of a folder (or the complete backups) on the online
// backup's server, through WebDAV: the site's directory is listed (PROPFIND, depth
// 1), each ".zip" member is fetched into a private temporary file and recognised as
// a local one is, and a removal is a DELETE checked by a PROPFIND after it (the
// archive's ".xml" record goes with it).
#pragma once

#include "BackupCatalog.h"

#include <string>
#include <vector>

namespace OnlineCatalog {

// The target's backups on the server, newest first; each path is its address.
// False with a French error when the server cannot be listed.
bool List(const CatalogTarget& target, const std::string& password, std::vector<CatalogedBackup>& found,
          std::string& error);

// True when the server holds it no more.
bool Remove(const CatalogedBackup& backup, std::string& error);

// Whether the backup is sound, fetched again (its path is its address).
bool IsSound(const CatalogedBackup& backup, const std::string& password);

}  // namespace OnlineCatalog
