// EWizRestore: the host's front of the restore wizard. The host names the folder it has
// open, calls Run, and may read the restore data afterwards; the wizard lives until
// this object goes.
#pragma once

#include "foundation/IProgress.h"
#include "foundation/ZAVSaveRestoreExport.h"
#include "runtime/Chaine.h"

class ERestoreData;
class EWizardRestore;

class ZAVSR_API EWizRestore {
public:
    explicit EWizRestore(IProgress* progress = nullptr);
    virtual ~EWizRestore();
    // A copy would share the owned wizard: copies are not allowed.
    EWizRestore(EWizRestore const&) = delete;
    EWizRestore& operator=(EWizRestore const&) = delete;

    void SetOpenSociety(Chaine const& name) { openSociety = name; }
    // The sheet's modal result: ID_WIZFINISH, IDCANCEL, or 0 when it could not be shown.
    int Run();
    ERestoreData* GetRestoreData();
    EWizardRestore* GetWizRestoreData() { return wizard; }

private:
    IProgress* progress;
    Chaine openSociety;
    EWizardRestore* wizard = nullptr;
};
