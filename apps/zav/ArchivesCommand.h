// What zav archives, zav prune and the scheduled runs share: the target a command
// line names and the default backup directory.
#pragma once

#include "BackupCatalog.h"

#include "runtime/Chaine.h"

#include <string>

class CommandLine;

namespace ArchivesCommand {

// The installation's backup directory (POSIX), where backups go without --out.
std::string DefaultDirectory();
// The folder of --folder, or the complete backups with --all; false with error.
bool Target(const CommandLine& args, CatalogTarget& target, Chaine& error);
// "dossier" or "complète".
std::string TypeName(const CatalogedBackup& backup);

}  // namespace ArchivesCommand
