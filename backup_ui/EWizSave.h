// EWizSave: the front of the backup wizard that the host creates and runs. Each Run
// shows a fresh sheet on a fresh copy of the configuration given to the constructor;
// the sheet of the last Run stays readable (GetSaveData) until the next Run or the
// front's end.
#pragma once

#include "backup/ESaveData.h"
#include "backup/ESavedFiles.h"
#include "foundation/IProgress.h"
#include "foundation/ZAVSaveRestoreExport.h"
#include "runtime/Chaine.h"

class ESaveFilesEngine;
class EWizardSave;

class ZAVSR_API EWizSave {
public:
    EWizSave(ESaveData& data, ESavedFiles& files, ESaveFilesEngine* filesEngine, IProgress* progress);
    // Copies have no wizard of their own.
    EWizSave(EWizSave const& other);
    EWizSave& operator=(EWizSave const& other);
    ~EWizSave();

    void SetOpenSociety(Chaine const& name) { m_openFolder = name; }
    // Runs the wizard modally: the sheet's result (finish or cancel), 0 when the sheet
    // could not be shown.
    int Run();
    bool SaveIsDone() const { return m_saveDone; }
    // The configuration that the pages of the last Run filled; null before any Run.
    ESaveData* GetSaveData();
    EWizardSave* GetWizardSave() { return m_wizard; }

private:
    ESaveData m_config;
    ESavedFiles m_files;
    ESaveFilesEngine* m_filesEngine;
    IProgress* m_progress;
    Chaine m_openFolder;
    bool m_saveDone = false;
    EWizardSave* m_wizard = nullptr;
};
