// FolderActions: what the desktop host does with the component for one folder: the
// backup dialog, the backup wizard and the restore wizard, each run modally the way
// the host application runs them (the folder it has open named to the component).
#pragma once

#include "../FolderLookup.h"

#include "runtime/Chaine.h"

class CWnd;

namespace FolderActions {

// The backup dialog (CDlgSave) for the folder.
void QuickBackup(const FolderEntry& folder, CWnd* parent);
// The backup wizard (EWizSave), proposing the folder's backup (null: the whole installation).
void WizardBackup(const FolderEntry* folder, CWnd* parent);
// The restore wizard (EWizRestore). A folder restored into a directory that no
// registered folder uses is registered; its marker path is answered (else empty).
Chaine Restore(const FolderEntry* openFolder, CWnd* parent);

// The marker file of the folder restored into directory (empty when there is none).
Chaine MarkerIn(const Chaine& directory);

}  // namespace FolderActions
