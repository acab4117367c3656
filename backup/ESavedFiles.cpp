#include "backup/ESavedFiles.h"

#include "foundation/IProgress.h"
#include "host/eventlog/EEventLog.h"
#include "host/folders/EDynFolders.h"
#include "host/utility/FileTests.h"
#include "host/utility/SpecialZAVPath.h"
#include "platform/SystemMessage.h"

namespace {

// Extensions that are never opened, and those whose files stay open until released.
char const* const kNeverLocked[] = {"old", "lck", "bak", "zip", "new", "bt_", "lst", "exe", "dll", "ocx"};
char const* const kKeptOpen[] = {"DIC", "BTR", "EGR", "EWG"};

template <std::size_t N>
bool ExtensionIn(Chaine const& path, char const* const (&set)[N]) {
    Chaine const extension = path.GetExtension();
    for (char const* candidate : set)
        if (extension.EqualsNoCase(candidate)) return true;
    return false;
}

bool IsRegularFile(Chaine const& path) {
    DWORD const attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsOpenHandle(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

// Descriptors kept free for the archive, the databases and the deflater's own opens.
constexpr int kReservedDescriptors = 256;
constexpr unsigned kPreparationText = 10786;  // "Préparation..."
constexpr DWORD kWaitStep = 50;  // a cancel is answered within this, whatever the wait

}  // namespace

ESavedFiles::ESavedFiles()
    : entries_(std::make_shared<Entries>()),
      locks_(std::make_shared<LockSet>()),
      heldByPath_(std::make_shared<std::unordered_map<std::string, HANDLE>>()),
      specialDirectory3_(SpecialZAVPath::Get(3, 0)),
      legacyDirectory1_(SpecialZAVPath::Get(1)),
      legacyDirectory2_(SpecialZAVPath::Get(2)) {}

ESavedFiles::ESavedFiles(ESavedFiles const& other) = default;
ESavedFiles& ESavedFiles::operator=(ESavedFiles const& other) = default;
// Handles are released only by UnlockFile and UnlockFiles.
ESavedFiles::~ESavedFiles() = default;

ESavedFiles::Entries& ESavedFiles::WritableEntries() {
    if (entries_.use_count() > 1) entries_ = std::make_shared<Entries>(*entries_);
    return *entries_;
}

std::string ESavedFiles::FoldedKey(Chaine const& path) {
    Chaine folded(path);
    folded.MakeUpper();
    return folded.Str();
}

bool ESavedFiles::AddFile(Chaine const& pathAbs, Chaine const& pathRel, Chaine const& root) {
    return AddFile(EFileBackup(pathAbs, pathRel, root));
}

bool ESavedFiles::AddFile(EFileBackup const& entry) {
    if (!entry.IsValid()) return false;
    std::string key = FoldedKey(entry.PathAbs());
    if (entries_->byFoldedPath.count(key)) return false;
    if (entry.PathAbs().GetExtension().EqualsNoCase("ewn")) return false;
    Entries& entries = WritableEntries();
    entries.ordered.insert(entry);
    entries.byFoldedPath.emplace(std::move(key), entry);
    filesListStale_ = true;
    AddFileListStr(entry);
    AddSavedDirectory(entry.PathAbs());
    return true;
}

void ESavedFiles::AddSavedDirectory(Chaine const& pathAbs) {
    Chaine const dir = pathAbs.GetDirectory();
    // An absent special directory (empty) matches nothing.
    bool const special = !dir.IsEmpty() && (dir.EqualsNoCase(specialDirectory3_) ||
                                            dir.EqualsNoCase(legacyDirectory1_) || dir.EqualsNoCase(legacyDirectory2_));
    if (special) configurationDirectories_.insert(dir);
    if (pathAbs.GetFileName().EqualsNoCase("Infos.btr")) folderDirectories_.insert(dir);
}

void ESavedFiles::AddFileListStr(EFileBackup const& entry) {
    // Appending in place keeps the list linear in the number of files; the blank that
    // would lead the list is simply not written, which is what trimming gives.
    if (!fullPathsList_.IsEmpty()) fullPathsList_ += ' ';
    fullPathsList_ += '"';
    fullPathsList_ += entry.PathAbs();
    fullPathsList_ += IsRegularFile(entry.PathAbs()) ? "\"" : "\\\"";
}

PUniqueT<EFileBackup> const& ESavedFiles::FilesList() const {
    if (filesListStale_) {
        filesList_.RemoveAll();
        for (EFileBackup const& entry : entries_->ordered) filesList_.Add(entry);
        filesListStale_ = false;
    }
    return filesList_;
}

int ESavedFiles::FindLike(Chaine const& text) {
    currentIndex_ = -1;
    PUniqueT<EFileBackup> const& list = FilesList();
    for (int i = 0; i < list.GetSize(); ++i) {
        if (list[i].PathAbs().FindNoCase(text) >= 0) {
            currentIndex_ = i;
            break;
        }
    }
    return currentIndex_;
}

EFileBackup const* ESavedFiles::FindPath(Chaine const& pathAbs) const {
    auto const found = entries_->byFoldedPath.find(FoldedKey(pathAbs));
    return found == entries_->byFoldedPath.end() ? nullptr : &found->second;
}

Chaine& ESavedFiles::GetFullPathsList() {
    fullPathsList_.Trim();
    return fullPathsList_;
}

void ESavedFiles::GetListRepSauvegardes(PTableau<Chaine>& configurationDirectories,
                                        PTableau<Chaine>& folderDirectories) {
    configurationDirectories.RemoveAll();
    folderDirectories.RemoveAll();
    for (Chaine const& dir : configurationDirectories_) configurationDirectories.Add(dir);
    for (Chaine const& dir : folderDirectories_) folderDirectories.Add(dir);
}

void ESavedFiles::AddWarning(Chaine const& path, Chaine const& reason, std::string const& posixPath) {
    warnings_.Add(ESaveWarning{path, reason, posixPath});
}

Chaine ESavedFiles::WarningsText(int maxLines) const {
    Chaine text;
    int const count = warnings_.GetSize();
    for (int i = 0; i < count && i < maxLines; ++i) {
        ESaveWarning const& warning = warnings_[static_cast<std::size_t>(i)];
        if (!text.IsEmpty()) text += "\n";
        text += warning.path + " : " + warning.reason;
    }
    if (count > maxLines) text += Chaine::Format("\n(%d de plus)", count - maxLines);
    return text;
}

Chaine ESavedFiles::WarningsTitle() const {
    int const count = warnings_.GetSize();
    return Chaine::Format("%d ", count) +
           Chaine::FromUtf8(count > 1 ? "fichiers ou répertoires non sauvegardés" : "fichier ou répertoire non sauvegardé");
}

void ESavedFiles::Reset() {
    warnings_.RemoveAll();
    entries_ = std::make_shared<Entries>();
    filesList_.RemoveAll();
    filesListStale_ = false;
    currentIndex_ = -1;
    configurationDirectories_.clear();
    folderDirectories_.clear();
}

int ESavedFiles::GetLockError() { return lockError_; }

bool ESavedFiles::Wait(DWORD milliseconds, IProgress* progress) {
    for (DWORD waited = 0; waited < milliseconds; waited += kWaitStep) {
        SafePoint();
        if (progress && progress->WantCancel()) return false;
        Sleep(kWaitStep);
    }
    SafePoint();
    return !(progress && progress->WantCancel());
}

bool ESavedFiles::OpenExclusive(Chaine const& path, HANDLE& handle, DWORD& error, IProgress* progress) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (attempt > 0 && !Wait(500, progress)) {
            error = static_cast<DWORD>(kLockCancelled);
            return false;
        }
        handle = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) return true;
        error = GetLastError();
        // Only another program's hold is worth waiting for.
        if (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION) return false;
    }
    return false;
}

bool ESavedFiles::LockFiles(Chaine& lockedFile, IProgress* progress) {
    lockedFile.Empty();
    lockError_ = 0;
    if (EDynFolders::IsOneRunning()) {
        // The window tells why nothing moves, then what comes after the wait.
        if (progress)
            progress->SetCurrentStatusMessage(
                Chaine::FromUtf8("Attente de la fin d'une autre opération sur le dossier..."));
        while (EDynFolders::IsOneRunning()) {
            if (!Wait(500, progress)) {
                lockError_ = kLockCancelled;
                return false;
            }
        }
        if (progress) progress->SetCurrentStatusMessage(Chaine(kPreparationText));
    }
    // Handles still held from an earlier pass are closed, not leaked.
    for (auto const& [path, handle] : *locks_)
        if (IsOpenHandle(handle)) CloseHandle(handle);
    locks_->clear();
    heldByPath_->clear();

    lockLimit_ = OpenFileLimit();
    int const budget = lockLimit_ - kReservedDescriptors;
    bool failed = false;
    for (EFileBackup const& entry : entries_->ordered) {
        Chaine const& path = entry.PathAbs();
        if (ExtensionIn(path, kNeverLocked)) continue;
        DWORD const attributes = GetFileAttributesA(path);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        HANDLE handle = INVALID_HANDLE_VALUE;
        DWORD error = 0;
        if (!OpenExclusive(path, handle, error, progress)) {
            // A file that disappeared since the selection is named too: it was chosen.
            lockedFile = path;
            lockError_ = static_cast<int>(error);
            if (error == ERROR_TOO_MANY_OPEN_FILES) lockCount_ = CountFilesToLock();
            failed = true;
            break;
        }
        if (ExtensionIn(path, kKeptOpen) || static_cast<int>(locks_->size()) < budget) {
            locks_->emplace(path, handle);
            heldByPath_->emplace(path.Str(), handle);
        } else
            CloseHandle(handle);  // past the limit: stored through its own exclusive open
        if (!Wait(0, progress)) {
            lockError_ = kLockCancelled;
            failed = true;
            break;
        }
    }
    if (failed) {
        UnlockFiles();
        return false;
    }
    return true;
}

int ESavedFiles::CountFilesToLock() const {
    int count = 0;
    for (EFileBackup const& entry : entries_->ordered)
        count += !ExtensionIn(entry.PathAbs(), kNeverLocked) && IsRegularFile(entry.PathAbs());
    return count;
}

Chaine ESavedFiles::LockErrorText(Chaine const& lockedFile) const {
    if (lockError_ == ERROR_TOO_MANY_OPEN_FILES)
        return Chaine::FromUtf8("La sauvegarde doit tenir ouverts en même temps ") + Chaine::Format("%d", lockCount_) +
               Chaine::FromUtf8(" fichiers, mais le système n'en permet que ") + Chaine::Format("%d", lockLimit_) +
               Chaine::FromUtf8(" à ce programme (limite des fichiers ouverts, ulimit -n). Fichier : ") + lockedFile;
    if (lockError_ == ERROR_FILE_NOT_FOUND || lockError_ == ERROR_PATH_NOT_FOUND)
        return Chaine::FromUtf8("Le fichier ") + lockedFile +
               Chaine::FromUtf8(" a disparu depuis la sélection des fichiers à sauvegarder.");
    return Chaine::FormatId(10772, lockedFile, lockError_, SystemMessageLine(static_cast<DWORD>(lockError_)));
}

HANDLE ESavedFiles::HeldHandle(Chaine const& path) const {
    auto const found = heldByPath_->find(path.Str());
    return found == heldByPath_->end() ? INVALID_HANDLE_VALUE : found->second;
}

bool ESavedFiles::UnlockFile(Chaine const& path) {
    auto const found = locks_->find(path);
    if (found == locks_->end()) return false;
    if (IsOpenHandle(found->second)) CloseHandle(found->second);
    heldByPath_->erase(found->first.Str());
    locks_->erase(found);
    return true;
}

void ESavedFiles::UnlockFiles() {
    eventLogs_.RemoveAll();
    for (auto const& [path, handle] : *locks_) {
        if (!IsOpenHandle(handle)) continue;
        CloseHandle(handle);
        if (path.GetFileName().EqualsNoCase("EventLog.btr")) eventLogs_.Add(path);
    }
    locks_->clear();
    heldByPath_->clear();
}

bool ESavedFiles::UpdateEventLog(Chaine const& archivePath, bool complete, IProgress* progress) {
    char machineBuffer[16] = {};
    DWORD size = sizeof machineBuffer;
    Chaine machine;
    if (GetComputerNameA(machineBuffer, &size)) machine = Chaine(machineBuffer, size);
    bool anyWritten = false;
    bool stopped = false;
    for (Chaine const& path : eventLogs_) {
        EEventLog log(path);
        // Once a log holds the event, the backup is recorded and goes on to its end.
        if (progress != nullptr && !anyWritten)
            log.StopWaitingWhen([progress, &stopped] { return stopped = progress->WantCancel(); });
        Chaine text = Chaine::FormatId(complete ? 10799u : 10800u, archivePath.c_str(), machine.c_str());
        if (!warnings_.IsEmpty()) text += "\n" + WarningsTitle() + " :\n" + WarningsText(20);
        if (log.AddEvent("SAV", text, "")) anyWritten = true;
        if (stopped) break;  // only ever set while no log has the event
    }
    eventLogs_.RemoveAll();
    return !stopped;
}
