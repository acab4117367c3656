// The files of a folder's directory that may describe a data folder (its marker and
// those of other applications sharing the directory).
#pragma once

#include "runtime/Chaine.h"
#include "runtime/PTableau.h"

// The files directly in folderDir, links left out, whose names match "*" and none of the database,
// lock, text, settings and XML patterns, in the file lister's order. Only that
// directory is listed: description files never lie deeper, and walking the whole
// tree again would double the cost of a selection.
PTableau<Chaine> FolderDescriptionFiles(Chaine const& folderDir);

// Whether no other program holds the file (opened without sharing and closed at
// once): a description file another program keeps open is passed over.
bool CanOpenExclusive(Chaine const& path);
