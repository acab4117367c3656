// ERestoreEngine: reads and analyses a backup archive, checks the destination, and
// restores a folder or the configuration in a worker thread: destination files
// locked, every entry extracted as a staged ".new" copy, staged copies put in place
// only once the whole extraction succeeded.
//
// The thread state is the one value both threads touch, under stateLock. The other
// fields are written by the wizard's thread before Start and by the worker between
// Start and state 4; the wizard reads the results once the sink's End was called.
#pragma once

#include "classlib/core/CCriticalSection.h"
#include "foundation/IProgress.h"
#include "foundation/ZAVSaveRestoreExport.h"
#include "platform/Win32.h"
#include "restore/ERestoreData.h"
#include "restore/RestorePlan.h"
#include "runtime/Chaine.h"
#include "runtime/FDictionnaryNoCase.h"
#include "runtime/PTableau.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class ArchiveAnalysis;
class CCryptPassword;
ZAV_LAYER_NAMESPACE_BEGIN
class DirectoryBelow;  // the layer's (platform/DirectoryBelow.h)
ZAV_LAYER_NAMESPACE_END
class RestoreJournal;
class EUnzipCmd;
class EUnzipPlan;

class ZAVSR_API ERestoreEngine {
public:
    // What the archive analysis learned about one folder of the archive.
    struct sInfosBtrSociete {
        Chaine zipDirectory;                     // '\' separators; "*" for a folder at the root
        PTableau<Chaine> otherSoftwarePrefixes;  // "\<software>." of other applications
        Chaine markerPath;                       // marker file in the temporary directory
        PTableau<Chaine> otherFolderFiles;       // other applications' folder file names
        PTableau<int> exercices;                 // ascending, without duplicates
    };

    enum _eThreadState : std::int32_t {
        eThreadIdle = 0,
        eThreadRunning = 1,
        eThreadCancelled = 2,
        eThreadFinishing = 3,
        eThreadEnded = 4,
    };
    enum _eResult : std::int32_t {
        eResultInUse = 1,
        eResultReadOnly = 2,
        eResultFailed = 6,
        eResultSuccess = 7,
    };

    ERestoreEngine(IProgress* progress, ERestoreData* data);
    virtual ~ERestoreEngine();
    ERestoreEngine(ERestoreEngine const&) = delete;
    ERestoreEngine& operator=(ERestoreEngine const&) = delete;

    // The restore choices the engine owns (the wizard keeps its own pointer to them).
    ERestoreData* Data() const { return data; }

    // ---- State (restore data and engine state)
    int GetThreadState();
    void SetThreadState(int state);
    int FolderCount() const { return folderCount; }
    int ErrorCode() const { return errorCode; }
    int ResultCode() const { return resultCode; }
    Chaine ResultMessage() const { return resultMessage; }
    // With true after the worker has already ended, the engine is deleted at once:
    // the caller hands it over either way.
    void SetAutoDelete(bool value);
    sInfosBtrSociete GetFolderInfo();
    bool HasUnzipError();

    // ---- Archive analysis
    int ReadArchive(bool& isProtected, Chaine& error);
    int AnalyseArchive(Chaine& error);
    // The names ReadArchive listed (empty when it refused the archive).
    PTableau<Chaine> const& ArchiveEntries() const { return archiveEntries; }
    PTableau<Chaine> GetFolderKeys() const;
    bool HasSeveralExercices(Chaine key);
    PTableau<Chaine> GetExerciceNames();

    // ---- Destination checks
    void ProposeDestination(Chaine& destination, Chaine base);
    bool IsDestinationFree(Chaine directory);
    int CheckExistingFolder(Chaine openFolderPath, CCryptPassword& password);
    // The warning for a destination that other users can change while a restore runs (it
    // or a directory in it writable by them: group or other write without the sticky bit,
    // or another owner), naming the first such directory; empty when none, or when the
    // destination does not exist yet.
    Chaine WritableByOthersWarning(Chaine directory);

    // ---- Restore execution
    bool Start();
    bool QueryCancel();
    // The system going down (SIGTERM, SIGHUP): as QueryCancel while the extraction runs;
    // in the finalisation, answered without a question, rolling back as long as no file
    // has been moved (after that the run completes). True while the run goes on.
    bool CancelBeforeCommit();
    void CancelRestore();
    void Run();
    PTableau<Chaine> BuildFolderFilter(PTableau<Chaine>& directories, Chaine& specification);
    static int PercentCallback(char const* entryName, int percent, void* engine);
    static int FileMessageCallback(char const* entryName, int percent, void* engine);
    static void TargetPathCallback(char* path, void* engine);
    // Waits until the worker thread has returned (no-op without one).
    void WaitForThread();

    // ---- Configuration restore
    bool ConfigurationExists();
    PTableau<Chaine> BuildConfigurationFilter(PTableau<Chaine>& directories, Chaine& specification);

    // ---- Destination file locks
    // False with failedFile empty when the run was cancelled meanwhile.
    bool LockDestinationFiles(Chaine& failedFile);
    bool ReleaseLock(Chaine const& path);
    void ReleaseAllLocks();
    int LockedFileCount() const { return lockedFiles.GetSize(); }

    // ---- Changes below the run's directories, never through a link
    // The directories the run writes below: the destination, and for a configuration
    // restore the special directories it restores into.
    void ChooseWriteRoots(bool configuration);
    // The one a path of the run lies below, opened on first use (any thread); null when
    // none holds it or it cannot be opened.
    DirectoryBelow* BelowFor(Chaine const& path);
    // The link that a call of below that has just failed met: noted for the run's message.
    bool NoteLinkMet(DirectoryBelow& below);
    // The run's message for the link met, or empty when none was.
    Chaine LinkMetMessage();

    // ---- Staged file finalisation
    // Removes what this run staged and the directories it created that are empty.
    bool DeleteStagedFiles();
    bool Finalise();

    // ---- Interrupted restores
    // What to do with an interrupted restore whose journal cannot be completed: set the
    // journal aside (the default: no file of the folder changes), go back to the former
    // files or put the restored ones in place, each as far as they can be.
    enum WayOut { eSetJournalAside = 1, eKeepFormerFiles = 2, eKeepRestoredFiles = 3 };
    // Asked with the situation's text; answers a WayOut.
    using WayOutQuestion = std::function<int(Chaine const& situation)>;
    // Completes (journal committed: every staged file is on disk) or rolls back (the
    // staging was interrupted) the restores the installation lists as pending in
    // directory; message says what was done, for the user. A journal that is not this
    // user's run's own is reported and left alone. False when there is nothing to say.
    static bool RecoverDestination(Chaine const& directory, Chaine& message, WayOutQuestion const& ask = {});
    // The same for every pending journal. The host calls it when it starts (zav restore,
    // zav gui) and shows the messages.
    static PTableau<Chaine> RecoverInterruptedRestores(WayOutQuestion const& ask = {});
    // True when the installation lists a journal for directory (a run there going on, or
    // one that could not be finished), with its file name.
    static bool JournalPendingIn(Chaine const& directory, Chaine& journalName);
    // What the run's own recovery of its destination did (empty when nothing).
    Chaine RecoveryMessage() const { return recoveryMessage; }

    // The temporary directory of the last analysis (its own, removed with the engine
    // or by the next analysis); empty before any.
    Chaine TempExtractionDirectory() const { return analysisDirectory; }
    // The system text of a Win32 error, on one line.
    static Chaine SystemMessage(unsigned long error);

private:
    ZAVSR_LOCAL static DWORD ThreadProc(void* engine);
    ZAVSR_LOCAL void RemoveAnalysisDirectory();
    ZAVSR_LOCAL int ProgressReport(int percent);
    ZAVSR_LOCAL bool PauseUnlessCancelled(int milliseconds);
    ZAVSR_LOCAL bool SoftwareOfMarker(sInfosBtrSociete const& record, Chaine& software) const;
    ZAVSR_LOCAL bool SelectCompanyFiles(sInfosBtrSociete const& record, Chaine const& software, int number) const;
    // The former targets' second names, journalled and made before the commit.
    ZAVSR_LOCAL bool KeepFormerFiles();
    ZAVSR_LOCAL Chaine KeptName(Chaine const& path);
    // The real target of an extracted entry (computed from the destination and the
    // entry name), the text shown for it, and whether it lies in the restore's directories.
    ZAVSR_LOCAL Chaine FinalTarget(Chaine const& computed, Chaine& shown, bool& inside);
    // Every target, staged name, set-aside name and move of the run, computed and checked
    // before anything is written; false with the refusal's text.
    ZAVSR_LOCAL bool PlanRestore(Chaine const& specification, bool recurse, Chaine& refusal);
    ZAVSR_LOCAL bool PlanFileTargets(Chaine const& specification, bool recurse, Chaine& refusal);
    ZAVSR_LOCAL bool PlanSetAsides(Chaine& refusal);
    ZAVSR_LOCAL bool PlanFileSetAside(Chaine const& file, std::unordered_set<std::uint64_t>& asideNames,
                                      Chaine& refusal);
    ZAVSR_LOCAL void PlanExerciseSetAsides(PTableau<Chaine> const& restoredDirs, PTableau<Chaine> const& untouchedDirs);
    ZAVSR_LOCAL bool CheckWritablePlace(Chaine const& path, Chaine& refusal);
    ZAVSR_LOCAL bool CheckCaseTwins(Chaine& refusal);
    ZAVSR_LOCAL Chaine FreeName(Chaine const& path, char const* ending, char const* numbered, bool onDisk,
                                std::unordered_set<std::uint64_t>& taken, Chaine& refusal);
    // The text shown for a planned target while it is written.
    ZAVSR_LOCAL Chaine ShownOf(Chaine const& target);
    ZAVSR_LOCAL int ReportPlannedFile(RestorePlan::File const& file, int percent);
    ZAVSR_LOCAL std::size_t NameLimit(Chaine const& directory);
    ZAVSR_LOCAL bool StartJournal(Chaine& failure);
    ZAVSR_LOCAL int ExtractFlushing(EUnzipCmd& unzip, EUnzipPlan& extraction);
    ZAVSR_LOCAL EUnzipCmd& RunArchive(Chaine const& destination, bool configuration);
    ZAVSR_LOCAL bool FinishingCancelled();
    ZAVSR_LOCAL void SetResultMessage(Chaine const& message);
    ZAVSR_LOCAL void EndRun();

    ERestoreData* data;
    FDictionnaryNoCase<sInfosBtrSociete> folders;
    IProgress* progress;
    FDictionnaryNoCase<void*> lockedFiles;
    std::int32_t threadState = eThreadIdle;
    CCriticalSection stateLock;
    std::int32_t unzipResult = 0;
    bool autoDelete = false;
    Chaine currentFile;
    std::int32_t folderCount = 0;
    std::int32_t errorCode = 0;
    std::int32_t resultCode = 0;
    Chaine resultMessage;
    FDictionnaryNoCase<Chaine> applications;
    PTableau<Chaine> restoredFolders;
    PTableau<Chaine> archiveEntries;
    Chaine analysisDirectory;  // the marker files the analysis extracted
    HANDLE thread = nullptr;   // the worker
    bool folderAtRoot = false;
    PTableau<Chaine> ewgConfigDirs;
    PTableau<Chaine> btrConfigDirs;

    bool threadDone = false;  // the worker has passed its last use of the engine

    // The analysis, which keeps its open of the archive from ReadArchive to AnalyseArchive,
    // and the run's own open.
    std::unique_ptr<ArchiveAnalysis> analysis;
    std::unique_ptr<EUnzipCmd> runArchive;
    Chaine runPassword;  // the run's archive reads with it
    // The plan of a run (see PlanRestore).
    RestorePlan plan;
    Chaine targetFolderPart;  // "\" + the folder's archive directory
    std::unique_ptr<RestoreJournal> journal;
    Chaine keptToken;                                         // random: the kept former files' names
    std::unordered_map<std::string, std::size_t> nameLimits;  // upper-case directory -> longest name
    Chaine lastLimitDirectory;                                // the last one asked, and its limit
    std::size_t lastLimit = 0;
    bool movesStarted = false;     // under stateLock
    bool finishingCancel = false;  // under stateLock: a cancel before the first move
    Chaine recoveryMessage;
    PTableau<Chaine> writeRoots;
    std::vector<std::shared_ptr<DirectoryBelow>> belowRoots;  // writeRoots' order, opened on first use
    CCriticalSection belowLock;                               // belowRoots and linkMet
    Chaine linkMet;
};
