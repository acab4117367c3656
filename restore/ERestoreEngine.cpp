// ERestoreEngine: construction, state, thread control and the restore run.
#include "restore/ERestoreEngine.h"

#include "host/folders/EDynFolders.h"
#include "host/inet/SecretFiles.h"
#include "host/installation/RuntimeSettings.h"
#include "host/utility/EUnzipCmd.h"
#include "host/utility/SpecialZAVPath.h"
#include "platform/SystemMessage.h"
#include "platform/Win32.h"
#include "resources/resource.h"
#include "restore/ArchiveAnalysis.h"
#include "restore/ArchiveListing.h"
#include "restore/PlanExtraction.h"
#include "restore/RestoreJournal.h"
#include "restore/RestoreRecovery.h"

#include <cstring>
#include <memory>

namespace {

EFoldersArray& DefaultFolderSet() { return EDynFolders::Default(RuntimeSettings::Get("App.ShortName")); }

constexpr std::size_t kTargetBuffer = kUnzipTargetMax;

}  // namespace

ERestoreEngine::ERestoreEngine(IProgress* progressSink, ERestoreData* restoreData)
    : data(restoreData), progress(progressSink) {
    EFoldersArray::CApplications const list = DefaultFolderSet().GetApplications();
    for (CAppInfos const& app : list) applications.SetAt(app.GetExtension(), app.GetSoftware());
}

ERestoreEngine::~ERestoreEngine() {
    journal.reset();
    // A worker deleting its own engine has detached the thread object first.
    WaitForThread();
    if (thread != nullptr) CloseHandle(thread);
    RestoreRecovery::RememberRestoredFolders(restoredFolders);
    ReleaseAllLocks();
    RemoveAnalysisDirectory();
    delete data;
}

int ERestoreEngine::GetThreadState() {
    CSingleLock lock(&stateLock, TRUE);
    return threadState;
}

void ERestoreEngine::SetThreadState(int state) {
    CSingleLock lock(&stateLock, TRUE);
    threadState = state;
}

void ERestoreEngine::SetAutoDelete(bool value) {
    bool deleteNow = false;
    {
        CSingleLock lock(&stateLock, TRUE);
        autoDelete = value;
        deleteNow = value && threadDone;
    }
    // The worker has already ended and will not look at the flag again.
    if (deleteNow) delete this;
}

ERestoreEngine::sInfosBtrSociete ERestoreEngine::GetFolderInfo() { return folders[data->FolderKey()]; }

bool ERestoreEngine::HasUnzipError() {
    CSingleLock lock(&stateLock, TRUE);
    return unzipResult != 0;
}

void ERestoreEngine::WaitForThread() {
    if (thread != nullptr) WaitForSingleObject(thread, INFINITE);
}

Chaine ERestoreEngine::SystemMessage(unsigned long error) { return SystemMessageLine(static_cast<DWORD>(error)); }

// ---- Thread control

bool ERestoreEngine::Start() {
    switch (GetThreadState()) {
    case eThreadIdle: break;
    case eThreadRunning:
    case eThreadFinishing: return true;
    default: return false;
    }
    // A previous run of this engine (the wizard started over): its thread has ended.
    WaitForThread();
    if (thread != nullptr) CloseHandle(thread);
    thread = nullptr;
    {
        CSingleLock lock(&stateLock, TRUE);
        threadState = eThreadRunning;
        threadDone = false;
    }
    // The platform layer's thread, as the backup engine's: created suspended so that the
    // handle is kept before the worker runs (QueryCancel pauses it through the handle).
    thread = CreateThread(nullptr, 0, &ERestoreEngine::ThreadProc, this, CREATE_SUSPENDED, nullptr);
    if (thread == nullptr) {
        SetThreadState(eThreadIdle);
        return false;
    }
    ResumeThread(thread);
    return true;
}

DWORD ERestoreEngine::ThreadProc(void* engine) {
    static_cast<ERestoreEngine*>(engine)->Run();
    return 0;
}

bool ERestoreEngine::QueryCancel() {
    if (thread == nullptr) return false;
    switch (GetThreadState()) {
    case eThreadRunning:
        // The worker waits at its next progress report while the user is asked.
        SuspendThread(thread);
        if (progress) progress->Cancel();
        ResumeThread(thread);
        if (progress && progress->WantCancel()) CancelRestore();
        return true;
    case eThreadFinishing: return true;  // a finished extraction is put in place: refused, no question
    default: return false;
    }
}

bool ERestoreEngine::CancelBeforeCommit() {
    if (thread == nullptr) return false;
    if (GetThreadState() != eThreadFinishing) return QueryCancel();
    // Answered at once, without a question: before the first move the run rolls back at
    // its next step; once the moves have begun it completes.
    CancelRestore();
    bool started = false;
    {
        CSingleLock lock(&stateLock, TRUE);
        started = movesStarted;
    }
    if (started && progress) progress->SetCurrentStatusMessage(Chaine(IDS_RESTORE_MOVES_COMPLETING));
    return true;
}

void ERestoreEngine::CancelRestore() {
    CSingleLock lock(&stateLock, TRUE);
    if (threadState == eThreadFinishing) {
        // Before the first move the staged files are simply removed; after, the run completes.
        if (movesStarted || finishingCancel || unzipResult != 0) return;
        finishingCancel = true;
        resultMessage = Chaine(IDS_RESTORE_USER_ABORT);
        resultCode = eResultFailed;
        return;
    }
    if (threadState != eThreadIdle && threadState != eThreadRunning) return;
    resultMessage = Chaine(IDS_RESTORE_USER_ABORT);
    resultCode = eResultFailed;
    threadState = eThreadCancelled;
}

int ERestoreEngine::ProgressReport(int percent) {
    SafePoint();
    if (progress) progress->SetCurrentPercentage(percent);
    return GetThreadState() == eThreadCancelled || HasUnzipError() ? 1 : 0;
}

int ERestoreEngine::PercentCallback(char const*, int percent, void* engine) {
    return static_cast<ERestoreEngine*>(engine)->ProgressReport(percent);
}

int ERestoreEngine::FileMessageCallback(char const* entryName, int percent, void* engine) {
    ERestoreEngine* self = static_cast<ERestoreEngine*>(engine);
    SafePoint();
    if (self->progress) {
        // The extraction's workers write several files at once and name the one reported,
        // which is not always the one last given a target: the text names that file.
        Chaine shown = self->currentFile;
        if (entryName != nullptr && *entryName != '\0') {
            Chaine relative(entryName);
            relative.ReplaceSlashes();
            Chaine reported;
            bool inside = false;
            self->FinalTarget(Chaine::JoinPath(self->data->DestinationPath(), relative), reported, inside);
            if (inside) shown = reported;
        }
        Chaine text = Chaine(IDS_RESTORING_FILE);
        text += "'";
        text += shown;
        text += Chaine::Format("' (%d%%)...", percent);
        self->progress->SetCurrentStatusMessage(text);
    }
    return self->GetThreadState() == eThreadCancelled || self->HasUnzipError() ? 1 : 0;
}

namespace {

// The text of path below directory, without leading separator; empty when outside.
bool Below(Chaine const& path, Chaine const& directory, Chaine& relative) {
    Chaine prefix = directory;
    prefix.RemoveTrailingSeparators();
    if (prefix.IsEmpty() || prefix[prefix.Length() - 1] != '\\') prefix += '\\';
    if (!path.StartsWithNoCase(prefix)) return false;
    relative = path.Mid(prefix.Length());
    return true;
}

Chaine LastName(Chaine directory) {
    directory.RemoveTrailingSeparators();
    return directory.GetFileName();
}

}  // namespace

Chaine ERestoreEngine::FinalTarget(Chaine const& computed, Chaine& shown, bool& inside) {
    Chaine const destination = data->DestinationPath();
    Chaine relative;
    inside = false;
    if (data->RestoreType() != 0) {
        Below(computed, destination, relative);
        // The innermost configuration directory holding the file decides where it goes,
        // so that "Config\Modeles" models do not follow the files of "Config".
        Chaine directory;
        std::size_t matched = 0;
        auto choose = [&](PTableau<Chaine> const& dirs, int special) {
            for (Chaine const& dir : dirs)
                if (dir.Length() > matched && relative.StartsWithNoCase(dir + "\\")) {
                    matched = dir.Length();
                    directory = SpecialZAVPath::Get(special, 0);
                }
        };
        choose(btrConfigDirs, 4);
        choose(ewgConfigDirs, 10);
        if (!directory.IsEmpty()) {
            shown = LastName(directory) + "\\" + computed.GetFileName();
            inside = !computed.GetFileName().IsEmpty();
            return Chaine::JoinPath(directory, computed.GetFileName());
        }
        shown = relative;
        inside = !relative.IsEmpty();
        return computed;
    }
    Chaine place = computed;
    if (!folderAtRoot) {
        Chaine const folderPart = targetFolderPart.IsEmpty() ? "\\" + GetFolderInfo().zipDirectory : targetFolderPart;
        // The folder's directory right below the destination, not a directory of the
        // same name deeper in the folder ("Sub\Dossiers\Durand" stays where it is).
        std::size_t const from = destination.IsEmpty() ? 0 : destination.Length() - 1;
        int const at = place.FindNoCase(folderPart, from);
        if (at >= 0) place.Delete(static_cast<std::size_t>(at), folderPart.Length());
    }
    inside = Below(place, destination, shown);
    shown = LastName(destination) + "\\" + shown;
    return place;
}

// The run hands its plan to the extraction whole; this answers the same for a caller that
// computes the targets itself, by a search of the plan.
void ERestoreEngine::TargetPathCallback(char* path, void* engine) {
    ERestoreEngine* self = static_cast<ERestoreEngine*>(engine);
    Chaine computed(path);
    // Only what the plan checked is written: anything else gets the empty target, which
    // fails the extraction.
    Chaine target;
    Chaine shown;
    bool inside = false;
    Chaine const place = self->FinalTarget(computed, shown, inside);
    for (RestorePlan::File const& file : self->plan.files)
        if (inside && file.IsTarget(place)) {
            target = file.staged;
            self->currentFile = shown;
            break;
        }
    if (target.Length() >= kTargetBuffer) target.Empty();
    std::memset(path, 0, kTargetBuffer);
    std::memcpy(path, target.c_str(), target.Length());
}

Chaine ERestoreEngine::ShownOf(Chaine const& target) {
    Chaine const destination = data->DestinationPath();
    Chaine relative;
    if (data->RestoreType() == 0) {
        Below(target, destination, relative);
        return LastName(destination) + "\\" + relative;
    }
    // A configuration file lies right in the special directory it goes to.
    Chaine const directory = target.GetDirectory();
    for (int special : {4, 10})
        if (directory.EqualsNoCase(SpecialZAVPath::Get(special, 0)))
            return LastName(directory) + "\\" + target.GetFileName();
    Below(target, destination, relative);
    return relative;
}

// The file the extraction writes, named by its target as the plan has it.
int ERestoreEngine::ReportPlannedFile(RestorePlan::File const& file, int percent) {
    SafePoint();
    if (progress) {
        currentFile = ShownOf(file.Target());
        Chaine text = Chaine(IDS_RESTORING_FILE);
        text += "'";
        text += currentFile;
        text += Chaine::Format("' (%d%%)...", percent);
        progress->SetCurrentStatusMessage(text);
    }
    return GetThreadState() == eThreadCancelled || HasUnzipError() ? 1 : 0;
}

// ---- The run

// The run's own open of the archive: listed, planned and extracted on it.
EUnzipCmd& ERestoreEngine::RunArchive(Chaine const& destination, bool configuration) {
    runArchive = std::make_unique<EUnzipCmd>(data->ArchivePath(), destination, nullptr);
    EUnzipCmd& unzip = *runArchive;
    // Every file and directory made from the run's directories down, never through a link.
    for (Chaine const& root : writeRoots) unzip.AddWriteRoot(root.c_str());
    runPassword = data->Password();
    if (!runPassword.IsEmpty()) {
        unzip.decryptFlag = 1;
        unzip.password = runPassword.c_str();
    }
    // The settings that can hold a secret are owner-only while staged too.
    if (configuration)
        unzip.privateProc = [](char const* target, void*) { return SecretFiles::IsSecretFileOrCopy(target); };
    return unzip;
}

// While the run can still be cancelled the wizard's thread may write the result too.
void ERestoreEngine::SetResultMessage(Chaine const& message) {
    CSingleLock lock(&stateLock, TRUE);
    resultMessage = message;
}

void ERestoreEngine::EndRun() {
    data->SetRaisons(Chaine());
    SetThreadState(eThreadEnded);
    if (progress) progress->End();
    bool deleteSelf = false;
    {
        CSingleLock lock(&stateLock, TRUE);
        threadDone = true;
        deleteSelf = autoDelete;
    }
    if (!deleteSelf) return;
    // The worker closes its own handle: the thread is let go and ends on its own.
    if (thread != nullptr) {
        CloseHandle(thread);
        thread = nullptr;
    }
    delete this;
}

void ERestoreEngine::Run() {
    // 1. A cancel made before the worker got here stands.
    {
        CSingleLock lock(&stateLock, TRUE);
        if (threadState != eThreadCancelled) {
            threadState = eThreadRunning;
            resultMessage.Empty();
        }
        unzipResult = 0;
        resultCode = eResultFailed;
        movesStarted = false;
        finishingCancel = false;
    }
    recoveryMessage.Empty();
    ewgConfigDirs.RemoveAll();
    btrConfigDirs.RemoveAll();
    bool const configuration = data->RestoreType() != 0;

    // 2. The destination.
    if (configuration) data->SetDestinationPath(SpecialZAVPath::Get(3, 0));
    Chaine destination = data->DestinationPath();
    destination.RemoveTrailingSeparators();
    data->SetDestinationPath(destination);

    // Without a destination (no special directory 3, nothing chosen) there is nothing
    // to restore into.
    if (destination.IsEmpty()) {
        EndRun();
        return;
    }
    ChooseWriteRoots(configuration);
    // The analysis' hold on the archive goes: the run opens it afresh (it may have changed
    // since), lists it once and plans and extracts from that listing. An archive that
    // could write outside the destination is refused before anything is written or
    // locked: its names are checked while the run makes its filter and plan, which write
    // nothing. What the analysis freed goes back to the system first.
    if (analysis) analysis->Release();
    SetProcessWorkingSetSize(GetCurrentProcess(), static_cast<std::size_t>(-1), static_cast<std::size_t>(-1));
    EUnzipCmd& unzip = RunArchive(destination, configuration);
    ArchiveListing listing(unzip);
    // The run's hold on the archive goes before the run ends (the listing's thread first).
    auto const endRun = [&] {
        listing.Wait();
        runArchive.reset();
        EndRun();
    };
    bool unsafe = false;
    auto const refused = [&](bool unlisted) {
        Chaine message;
        unsafe = listing.Refused(message, unlisted);
        if (unsafe) SetResultMessage(message);
        return unsafe;
    };

    // An earlier run into this destination that was interrupted is completed or rolled
    // back first; one that cannot be (or a run there going on now) stops this run.
    Chaine journalName;
    bool const journalThere = JournalPendingIn(destination, journalName);
    // An archive that cannot be listed now is said once the interrupted run is dealt with.
    if (journalThere && refused(false)) {
        endRun();
        return;
    }
    Chaine recovered;
    if (journalThere && RecoverDestination(destination, recovered)) {
        recoveryMessage = recovered;
        if (progress) progress->SetCurrentStatusMessage(recovered);
    }
    if (journalThere && JournalPendingIn(destination, journalName)) {
        SetResultMessage(!recovered.IsEmpty() ? recovered
                                              : Chaine::FormatId(IDS_JOURNAL_BUSY, destination, journalName));
        endRun();
        return;
    }

    // 4, 5. The extraction's progress.
    if (progress) {
        progress->SetMinValue(0);
        progress->SetMaxValue(100);
    }

    // 6. What to extract, from the run's listing (top-level configuration directories
    // bring their whole tree).
    archiveEntries = listing.Names();
    PTableau<Chaine> directories;
    Chaine specification;
    if (configuration) {
        data->SetExercice(-1);
        BuildConfigurationFilter(directories, specification);
    } else {
        BuildFolderFilter(directories, specification);
    }

    // 7. Nothing to restore.
    if (directories.IsEmpty() || specification.IsEmpty()) {
        if (refused(true)) {
            endRun();
            return;
        }
        SetThreadState(eThreadFinishing);
        ReleaseAllLocks();
        endRun();
        return;
    }

    // 8. Every target checked before anything is locked or written.
    Chaine refusal;
    bool const planned = PlanRestore(specification, configuration, refusal);
    if (refused(true) || !planned) {
        if (!unsafe) SetResultMessage(refusal);
        endRun();
        return;
    }

    // The destination's files, then the journal of what the run stages.
    Chaine failedFile;
    if (!LockDestinationFiles(failedFile)) {
        // A cancel during the wait keeps its own message.
        if (!LinkMetMessage().IsEmpty())
            SetResultMessage(LinkMetMessage());
        else if (GetThreadState() != eThreadCancelled)
            SetResultMessage(resultCode == eResultReadOnly
                                 ? Chaine(IDS_FILES_READONLY)
                                 : Chaine::FormatId(IDS_FILES_LOCKED, failedFile, errorCode, SystemMessage(errorCode)));
        endRun();
        return;
    }

    if (progress) progress->Start();
    if (!StartJournal(refusal)) {
        SetResultMessage(refusal);
        ReleaseAllLocks();
        endRun();
        return;
    }

    // 9. The extraction, unless the user has already cancelled. What the checks freed is
    // given back first: the extraction is the run's largest moment.
    SetProcessWorkingSetSize(GetCurrentProcess(), static_cast<std::size_t>(-1), static_cast<std::size_t>(-1));
    SafePoint();
    PlanExtraction extraction(
        plan, [this](RestorePlan::File const& file, int percent) { return ReportPlannedFile(file, percent); },
        [this](int percent) { return ProgressReport(percent); });
    int result = GetThreadState() == eThreadCancelled ? 0 : ExtractFlushing(unzip, extraction);
    if (result == EUnzipCmd::eNoPassword) result = EUnzipCmd::eWrongPassword;
    int stateBefore = eThreadRunning;
    {
        CSingleLock lock(&stateLock, TRUE);
        unzipResult = result;
        stateBefore = threadState;
        threadState = eThreadFinishing;
        movesStarted = false;
        finishingCancel = false;
    }
    if (!unzip.LinkMet().IsEmpty()) {
        CSingleLock lock(&belowLock, TRUE);
        if (linkMet.IsEmpty()) linkMet = unzip.LinkMet();
    }
    // With the figures of a full disk, or naming the link met.
    Chaine extractionError = result != 0 ? LinkMetMessage() : Chaine();
    if (result != 0 && extractionError.IsEmpty()) extractionError = unzip.ErrorMessage(result);
    // Its hold on the archive (a table of every entry) goes before the finalisation.
    runArchive.reset();
    if (progress) progress->SetCurrentStatusMessage(Chaine(IDS_FINALISATION));

    bool finishingFailed = false;
    if (stateBefore == eThreadCancelled || result != 0) {
        // 10. The destination keeps its former files.
        DeleteStagedFiles();
        ReleaseAllLocks();
        if (stateBefore != eThreadCancelled) {
            resultMessage = extractionError;
            Sleep(500);
        }
    } else if (!Finalise()) {
        bool started = false, cancelled = false;
        {
            CSingleLock lock(&stateLock, TRUE);
            started = movesStarted;
            cancelled = finishingCancel && !movesStarted;
        }
        if (!started) {
            // Nothing was moved: the destination keeps its former files.
            DeleteStagedFiles();
            ReleaseAllLocks();
            // A link met or a move refused was said by the finalisation.
            if (!cancelled && resultMessage.IsEmpty()) resultMessage = Chaine(IDS_RESTORE_NOT_DURABLE);
        } else {
            // 11 failed: the journal stays; the next run (or the next start) completes it.
            resultMessage = Chaine(IDS_FINALISE_FAILED);
            finishingFailed = true;
        }
    } else {
        SetEvent(DefaultFolderSet().GetChangeEvent());
        resultCode = eResultSuccess;
    }
    // 12.
    if (finishingFailed) ReleaseAllLocks();
    journal.reset();
    // 13.
    endRun();
}

bool ERestoreEngine::RecoverDestination(Chaine const& directory, Chaine& message, WayOutQuestion const& ask) {
    return RestoreRecovery::RecoverDestination(directory, message, ask);
}

bool ERestoreEngine::JournalPendingIn(Chaine const& directory, Chaine& journalName) {
    return RestoreRecovery::JournalPendingIn(directory, journalName);
}

PTableau<Chaine> ERestoreEngine::RecoverInterruptedRestores(WayOutQuestion const& ask) {
    return RestoreRecovery::RecoverInterruptedRestores(ask);
}
