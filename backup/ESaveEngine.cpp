#include "backup/ESaveEngine.h"

#include "resources/resource.h"
#include "backup/ArchiveStep.h"
#include "backup/ESaveFilesEngine.h"
#include "backup/ESaveFilesEngineAll.h"
#include "backup/ESaveOnlineSend.h"
#include "host/utility/ArchiveReplacement.h"

namespace {

constexpr unsigned kEventLogNotWritten = 10852;  // "La sauvegarde a été créée, mais ... journal des événements %s."
constexpr unsigned kEventLogTitle = 10853;       // "Journal des événements non mis à jour"

// A folder backup with a destination but no folder is refused (negation of IsValid).
bool IsRefused(ESaveData const& config) { return !config.IsValid(); }

}  // namespace

ESaveEngine::ESaveEngine() { InitializeCriticalSection(&stateLock_); }

ESaveEngine::~ESaveEngine() {
    if (worker_) CloseHandle(worker_);
    DeleteCriticalSection(&stateLock_);
}

ESaveEngine::_eThreadState ESaveEngine::GetThreadState() {
    EnterCriticalSection(&stateLock_);
    _eThreadState const state = threadState_;
    LeaveCriticalSection(&stateLock_);
    return state;
}

void ESaveEngine::SetThreadState(_eThreadState state) {
    EnterCriticalSection(&stateLock_);
    threadState_ = state;
    LeaveCriticalSection(&stateLock_);
}

int ESaveEngine::IsEnded() {
    _eThreadState const state = GetThreadState();
    return state == eThreadSucceeded || state == eThreadFailed;
}

void ESaveEngine::Cancel() {
    // Only a running backup can be marked cancelled: a request that arrives after the
    // worker's final write must not hide that end from the pollers.
    EnterCriticalSection(&stateLock_);
    if (threadState_ == eThreadRunning) threadState_ = eThreadCancel;
    LeaveCriticalSection(&stateLock_);
}

Chaine ESaveEngine::EventLogNotWrittenText(Chaine const& eventLog) {
    return Chaine::FormatId(kEventLogNotWritten, eventLog);
}

Chaine ESaveEngine::WarningsText(int maxLines) const {
    Chaine text = files_.WarningsText(maxLines);
    for (Chaine const& log : eventLogsNotWritten_) {
        if (!text.IsEmpty()) text += "\n";
        text += EventLogNotWrittenText(log);
    }
    return text;
}

Chaine ESaveEngine::WarningsTitle() const {
    return files_.Warnings().IsEmpty() && !eventLogsNotWritten_.IsEmpty() ? Chaine(kEventLogTitle)
                                                                          : files_.WarningsTitle();
}

int ESaveEngine::Start(ESaveData const& config, ESavedFiles& files, ESaveFilesEngine* selection, IProgress* progress) {
    SetThreadState(eThreadRunning);
    EnterCriticalSection(&stateLock_);
    workerDone_ = false;
    LeaveCriticalSection(&stateLock_);
    progress_ = progress;
    config_ = config;
    files_ = files;
    eventLogsNotWritten_.RemoveAll();
    selection_ = selection;

    if (IsRefused(config_)) {
        errorSource_ = eErrorZip;
        SetThreadState(eThreadFailed);
        return 0;
    }
    // Without a sink or a selection engine the worker would have nothing to report to.
    if (!progress_ || !selection_) {
        errorSource_ = eErrorZip;
        SetThreadState(eThreadFailed);
        return 0;
    }
    // An archive already at the destination is kept until a complete, checked one
    // replaces it; one that could not be replaced is refused before the work starts.
    Chaine const& destination = config_.DestinationPath();
    if (!CanReplaceArchive(destination)) {
        errorSource_ = eErrorZip;
        lastError_ = Chaine::FormatId(10794, destination.GetFileName());
        SetThreadState(eThreadFailed);
        return 0;
    }

    SetThreadState(eThreadRunning);
    if (worker_) CloseHandle(worker_);
    worker_ = CreateThread(nullptr, 0, &ESaveEngine::ThreadProc, this, CREATE_SUSPENDED, nullptr);
    if (!worker_) return 0;
    DWORD const resumed = ResumeThread(worker_);
    return resumed == static_cast<DWORD>(-1) ? 0 : 1;
}

DWORD ESaveEngine::ThreadProc(void* parameter) { return static_cast<ESaveEngine*>(parameter)->Run(); }

bool ESaveEngine::SelectFiles() {
    switch (config_.GetSaveType()) {
    case ESaveData::eSaveDossier: return selection_->Run(config_, files_);
    case ESaveData::eSaveTotale: {
        ESaveFilesEngineAll all;
        return all.Run(config_, selection_, files_);
    }
    default: return true;  // the caller's list is backed up as it is
    }
}

bool ESaveEngine::LockSelectedFiles() {
    Chaine lockedFile;
    if (files_.LockFiles(lockedFile, progress_)) return true;
    if (files_.GetLockError() == ESavedFiles::kLockCancelled) {
        errorSource_ = eErrorZip;
        lastError_ = ArchiveStep::MessageForResult(9);
        return false;
    }
    errorSource_ = eErrorLock;
    lastError_ = files_.LockErrorText(lockedFile);
    return false;
}

bool ESaveEngine::WriteArchive(ArchiveStep& archive) {
    SafePoint();
    progress_->SetMinValue(0);
    progress_->SetMaxValue(100);
    progress_->Reset();
    return ArchiveSucceeded(archive, archive.Write(progress_));
}

bool ESaveEngine::CheckArchive(ArchiveStep& archive) { return ArchiveSucceeded(archive, archive.Check(progress_)); }

// The events of the backup, written into each folder's event log but not yet part of
// it: every wait on a log another program keeps busy happens here, before the rename,
// so that a cancel leaves the earlier archive, the logs and the folders as they were.
bool ESaveEngine::PrepareEventLogs() {
    // Every file is in the checked archive: releasing them also lists the event logs.
    files_.UnlockFiles();
    bool const complete = config_.GetSaveType() == ESaveData::eSaveTotale;
    bool const prepared = files_.PrepareEventLog(config_.DestinationPath(), complete, progress_);
    eventLogsNotWritten_ = files_.EventLogsNotWritten();
    if (prepared) return true;
    errorSource_ = eErrorZip;
    lastError_ = ArchiveStep::MessageForResult(9);
    return false;
}

bool ESaveEngine::PutArchiveInPlace(ArchiveStep& archive) { return ArchiveSucceeded(archive, archive.PutInPlace()); }

// The prepared events become part of the logs only once the checked archive stands at
// its name; a run that failed before leaves no event of an archive that does not exist.
void ESaveEngine::RecordEventLogs(bool archiveInPlace) {
    if (archiveInPlace) {
        files_.CommitEventLog();
        eventLogsNotWritten_ = files_.EventLogsNotWritten();
    } else {
        files_.DiscardEventLog();
    }
    files_.UnlockFiles();  // when the run ended before its check
}

void ESaveEngine::NoteLeftOut(ArchiveStep const& archive) {
    for (ESaveWarning const& warning : archive.LeftOut())
        files_.AddWarning(warning.path, warning.reason, warning.posixPath);
}

bool ESaveEngine::ArchiveSucceeded(ArchiveStep const& archive, bool succeeded) {
    if (succeeded) return true;
    errorSource_ = eErrorZip;
    lastError_ = archive.ErrorMessage();
    return false;
}

bool ESaveEngine::SendOnline() {
    if (!config_.WebSave()) return true;
    SafePoint();
    progress_->Reset();
    Chaine error;
    if (ESaveOnlineSend(config_, progress_, error)) return true;
    lastError_ = error;
    errorSource_ = eErrorWeb;
    return false;
}

// The folders saved get the backup's date; the archive stands, but a folder whose
// marker could not take it would claim an older backup (or its marker was cut).
bool ESaveEngine::SetLastBackupDates() {
    selection_->SetLastBackupDate();
    Chaine const& marker = selection_->MarkerWriteFailure();
    if (marker.IsEmpty()) return true;
    errorSource_ = eErrorZip;
    lastError_ = Chaine::FormatId(IDS_SAVE_MARKER_FAILED, marker);
    return false;
}

// The steps of a backup, in their order; each runs only when every one before it succeeded.
unsigned int ESaveEngine::Run() {
    bool ok = !IsRefused(config_);
    ok = ok && SelectFiles();
    ok = ok && LockSelectedFiles();
    {
        ArchiveStep archive(config_, files_);
        ok = ok && WriteArchive(archive);
        ok = ok && CheckArchive(archive);
        ok = ok && PrepareEventLogs();
        ok = ok && PutArchiveInPlace(archive);
        RecordEventLogs(ok);
        NoteLeftOut(archive);
    }  // a temporary archive not put in place is gone before the end is told
    ok = ok && SendOnline();
    ok = ok && SetLastBackupDates();
    return End(ok);
}

unsigned int ESaveEngine::End(bool succeeded) {
    if (succeeded)
        errorSource_ = config_.WebSave() ? eNoErrorWeb : eNoErrorZip;
    else
        selection_->FreeTabFolder();
    EnterCriticalSection(&stateLock_);
    threadState_ = succeeded ? eThreadSucceeded : eThreadFailed;
    workerDone_ = true;
    bool const deleteSelf = autoKill_;
    LeaveCriticalSection(&stateLock_);
    if (deleteSelf) {
        delete selection_;
        delete this;
    }
    return succeeded ? 1 : 0;
}

void ESaveEngine::SetAutoKill(bool autoKill) {
    EnterCriticalSection(&stateLock_);
    autoKill_ = autoKill;
    bool const deleteNow = autoKill && workerDone_;
    LeaveCriticalSection(&stateLock_);
    // The worker has ended and will not look at the flag again.
    if (deleteNow) {
        WaitForWorker();
        delete selection_;
        delete this;
    }
}

bool ESaveEngine::CancelSave() {
    if (!worker_ || GetThreadState() != eThreadRunning) return false;
    // The worker pauses at its next safe point, so the sink may ask the user to confirm
    // while the backup stands still and holds no lock the question needs.
    SuspendThread(worker_);
    progress_->Cancel();
    ResumeThread(worker_);
    if (progress_->WantCancel()) Cancel();
    return true;
}

void ESaveEngine::WaitForWorker() {
    if (worker_) WaitForSingleObject(worker_, INFINITE);
}
