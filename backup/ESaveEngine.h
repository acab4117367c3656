// ESaveEngine: runs one backup in a worker thread of the platform layer (CreateThread),
// in steps one after the other: select the files, lock them, write the archive beside
// its destination, check it, prepare the events in the folders' event logs, put the
// archive in place, record the events, send it online when asked, and date the
// folders; it keeps the outcome as a thread state, an error source and a text.
//
// Only the thread state is shared between the two threads, under the state lock;
// the other results are written by the worker and read once IsEnded() answers true.
#pragma once

#include "backup/ESaveData.h"
#include "backup/ESavedFiles.h"
#include "foundation/IProgress.h"
#include "foundation/ZAVSaveRestoreExport.h"
#include "platform/Win32.h"
#include "runtime/Chaine.h"

class ArchiveStep;
class ESaveFilesEngine;

class ZAVSR_API ESaveEngine {
public:
    enum _eThreadState : std::int32_t {
        eThreadIdle = 0,
        eThreadRunning = 1,
        eThreadCancel = 2,
        eThreadSucceeded = 3,
        eThreadFailed = 4,
    };
    enum _eErrorSource : std::int32_t {
        eErrorZip = 0,
        eErrorLock = 1,
        eErrorWeb = 3,
        eNoErrorZip = 4,
        eNoErrorWeb = 5,
    };

    ESaveEngine();
    ~ESaveEngine();  // does not stop a running worker
    ESaveEngine(ESaveEngine const&) = delete;
    ESaveEngine& operator=(ESaveEngine const&) = delete;

    // Non-zero when the worker was started.
    int Start(ESaveData const& config, ESavedFiles& files, ESaveFilesEngine* selection, IProgress* progress);
    unsigned int Run();  // the worker's body: 1 on success, 0 on failure
    void Cancel();
    bool CancelSave();

    _eThreadState GetThreadState();
    void SetThreadState(_eThreadState state);
    int IsEnded();
    Chaine LastErrorMsg() { return lastError_; }
    // What the user must know of a backup that succeeded: the files and directories
    // left out (the rest was saved), then the event logs that did not get the backup's
    // event. The count, the lines ("path : reason" for the files left out, a sentence
    // naming each event log), at most maxLines of those left out, and their title.
    int WarningCount() const { return files_.Warnings().GetSize() + eventLogsNotWritten_.GetSize(); }
    Chaine WarningsText(int maxLines = 50) const;
    Chaine WarningsTitle() const;
    // The folders' event logs that did not get the backup's event.
    PTableau<Chaine> const& EventLogsNotWritten() const { return eventLogsNotWritten_; }
    static Chaine EventLogNotWrittenText(Chaine const& eventLog);
    _eErrorSource ErrorSource() { return errorSource_; }
    // With true the engine deletes itself and its selection engine when the worker ends;
    // when the worker has already ended, it does so at once. Set under the state lock,
    // which the worker's end also takes, so exactly one side does the deleting.
    void SetAutoKill(bool autoKill);

    ESaveData const& SaveConfig() { return config_; }
    ESavedFiles const& SaveFiles() { return files_; }
    void SetSaveConfig(ESaveData const& config) { config_ = config; }
    void SetSaveFiles(ESavedFiles const& files) { files_ = files; }

    // Waits until the worker has returned (for callers that must outlive it).
    void WaitForWorker();

private:
    ZAVSR_LOCAL static DWORD ThreadProc(void* parameter);
    ZAVSR_LOCAL bool SelectFiles();
    ZAVSR_LOCAL bool LockSelectedFiles();
    ZAVSR_LOCAL bool WriteArchive(ArchiveStep& archive);
    ZAVSR_LOCAL bool CheckArchive(ArchiveStep& archive);
    ZAVSR_LOCAL bool PrepareEventLogs();
    ZAVSR_LOCAL bool PutArchiveInPlace(ArchiveStep& archive);
    ZAVSR_LOCAL void RecordEventLogs(bool archiveInPlace);
    ZAVSR_LOCAL void NoteLeftOut(ArchiveStep const& archive);
    ZAVSR_LOCAL bool SendOnline();
    ZAVSR_LOCAL bool SetLastBackupDates();
    ZAVSR_LOCAL unsigned int End(bool succeeded);
    ZAVSR_LOCAL bool ArchiveSucceeded(ArchiveStep const& archive, bool succeeded);

    ESaveData config_;
    CRITICAL_SECTION stateLock_;
    _eThreadState threadState_ = eThreadIdle;
    _eErrorSource errorSource_ = eErrorZip;
    Chaine lastError_;
    bool autoKill_ = false;    // under stateLock_
    bool workerDone_ = false;  // under stateLock_: the worker wrote its final state
    HANDLE worker_ = nullptr;
    ESavedFiles files_;
    PTableau<Chaine> eventLogsNotWritten_;
    IProgress* progress_ = nullptr;
    ESaveFilesEngine* selection_ = nullptr;
};
