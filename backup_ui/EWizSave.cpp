/*
 * Holds the host's settings and builds a sheet from them for each Run. The sheet is owned here and
 * outlives its modal loop, so pointers obtained from it end with the next Run or this object.
 */
#include "backup_ui/EWizSave.h"

#include "backup_ui/EWizardSave.h"
#include "classlib/core/CBitmap.h"
#include "resources/resource.h"

EWizSave::EWizSave(ESaveData& data, ESavedFiles& files, ESaveFilesEngine* filesEngine, IProgress* progress)
    : m_config(data), m_files(files), m_filesEngine(filesEngine), m_progress(progress) {}

// m_wizard stays null: sharing the pointer would make two destructors delete the same sheet.
EWizSave::EWizSave(EWizSave const& other)
    : m_config(other.m_config),
      m_files(other.m_files),
      m_filesEngine(other.m_filesEngine),
      m_progress(other.m_progress),
      m_openFolder(other.m_openFolder),
      m_saveDone(other.m_saveDone) {}

// The target keeps its own sheet, so GetSaveData still refers to the target's last Run.
EWizSave& EWizSave::operator=(EWizSave const& other) {
    if (this == &other) return *this;
    m_config = other.m_config;
    m_files = other.m_files;
    m_filesEngine = other.m_filesEngine;
    m_progress = other.m_progress;
    m_openFolder = other.m_openFolder;
    m_saveDone = other.m_saveDone;
    return *this;
}

EWizSave::~EWizSave() { delete m_wizard; }

int EWizSave::Run() {
    CBitmap watermark, header;
    watermark.LoadBitmap(IDB_WIZ_WATERMARK);
    header.LoadBitmap(IDB_WIZ_HEADER);

    // The sheet of an earlier Run goes now; a file-selection engine of the host passes
    // from it to the new sheet instead of being deleted with it.
    if (m_wizard) {
        if (m_filesEngine) m_wizard->DetachFilesEngine();
        delete m_wizard;
        m_wizard = nullptr;
    }
    m_wizard = new EWizardSave(IDS_RESTORE_WIZARD_CAPTION, m_config, m_files, m_filesEngine, m_progress, nullptr, 0,
                               watermark, nullptr, header);
    // Must precede DoModal, which returns only after the pages have run.
    m_wizard->SetOpenFolder(m_openFolder);
    std::intptr_t const result = m_wizard->DoModal();
    m_saveDone = m_wizard->SaveDone();
    // A negative result, such as -1, becomes 0.
    return result < 0 ? 0 : static_cast<int>(result);
}

ESaveData* EWizSave::GetSaveData() { return m_wizard ? &m_wizard->SaveData() : nullptr; }
