#include "backup/ESavedFiles.h"

#include "backup/ParallelWork.h"

#include "resources/resource.h"
#include "foundation/IProgress.h"
#include "host/eventlog/EEventLog.h"
#include "host/folders/EDynFolders.h"
#include "host/utility/FileTests.h"
#include "host/utility/SpecialZAVPath.h"
#include "platform/PosixFile.h"
#include "platform/SystemMessage.h"
#include "runtime/Charset.h"
#include "runtime/FoldedKey.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Extensions never stored (and so never opened), and those whose files stay open until released.
char const* const kNeverStored[] = {".old", ".lst", ".lck", ".bak", ".zip", ".new", ".bt_", ".exe", ".dll", ".ocx"};
char const* const kKeptOpen[] = {".DIC", ".BTR", ".EGR", ".EWG"};

// A path ends with a dot and an extension exactly when that is its extension (the text
// after its last dot, no separator following): no string is made per path.
template <std::size_t N>
bool ExtensionIn(Chaine const& path, char const* const (&set)[N]) {
    for (char const* dotted : set)
        if (path.EndsWithNoCase(dotted)) return true;
    return false;
}

// Whether the path's file name (the text after its last separator) is that name, whatever the case.
bool HasFileName(Chaine const& path, char const* name) {
    std::size_t const length = std::strlen(name);
    if (!path.EndsWithNoCase(name)) return false;
    if (path.Length() == length) return true;
    char const before = path[path.Length() - length - 1];
    return before == '\\' || before == '/' || before == ':';
}

// The restore's own journal while its run is pending: it belongs to that run, and an
// archive that carried it would replay it into another folder. Only a journal's first
// bytes tell it from a user's file of that name, which is saved like any other.
bool IsLiveRestoreJournal(Chaine const& path) {
    static constexpr char kJournalHeader[] = "ZAVRESTORE\t";
    constexpr DWORD kHeaderLength = sizeof kJournalHeader - 1;
    if (!path.EndsWithNoCase(".jnl")) return false;
    HANDLE const file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    char header[kHeaderLength] = {};
    DWORD read = 0;
    bool const journal = ReadFile(file, header, kHeaderLength, &read, nullptr) && read == kHeaderLength &&
                         std::memcmp(header, kJournalHeader, kHeaderLength) == 0;
    CloseHandle(file);
    return journal;
}

bool IsRegularFile(Chaine const& path) {
    DWORD const attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Descriptors kept free for the archive, the databases and the deflater's own opens.
constexpr int kReservedDescriptors = 256;
// From this many files on, their first opens (and their closes) go at once on a few threads.
constexpr std::size_t kAtOnceFrom = 1024;
constexpr std::size_t kCancelAskedEvery = 256;  // files taken at once between two questions to the sink

// Only another program's hold is worth waiting for.
bool WorthWaitingFor(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }
constexpr DWORD kWaitStep = 50;  // a cancel is answered within this, whatever the wait

}  // namespace

// The entries in the order they were added, found by case-folded path through an
// open-addressing table of indices, and listed in byte order of their paths (the
// list order) once that order is asked for.
struct ESavedFiles::Entries {
    std::vector<EFileBackup> list;
    std::vector<bool> directory;       // a directory when it was added
    std::vector<bool> regular;         // a regular file when it was added (the item list's mark)
    std::vector<std::uint32_t> slots;  // index + 1 by hash; 0 is free
    mutable std::vector<std::uint32_t> order;
    mutable bool ordered = true;    // order holds every entry, sorted
    mutable std::mutex orderMutex;  // copies on other threads may ask for the order at once

    Entries() = default;
    Entries(Entries const& other)
        : list(other.list), directory(other.directory), regular(other.regular), slots(other.slots) {
        std::lock_guard lock(other.orderMutex);
        order = other.order;
        ordered = other.ordered;
    }
    Entries& operator=(Entries const&) = delete;

    static std::size_t Hash(Chaine const& path) { return static_cast<std::size_t>(FoldedHash(path.View())); }

    int Find(Chaine const& path) const {
        if (slots.empty()) return -1;
        std::size_t const mask = slots.size() - 1;
        for (std::size_t at = Hash(path) & mask;; at = (at + 1) & mask) {
            if (slots[at] == 0) return -1;
            if (list[slots[at] - 1].PathAbs().CompareNoCase(path) == 0) return static_cast<int>(slots[at] - 1);
        }
    }

    void Place(std::uint32_t index) {
        std::size_t const mask = slots.size() - 1;
        std::size_t at = Hash(list[index].PathAbs()) & mask;
        while (slots[at] != 0) at = (at + 1) & mask;
        slots[at] = index + 1;
    }

    void Add(EFileBackup const& entry, bool isDirectory, bool isRegularFile) {
        std::uint32_t const index = static_cast<std::uint32_t>(list.size());
        list.push_back(entry);
        directory.push_back(isDirectory);
        regular.push_back(isRegularFile);
        if (2 * list.size() > slots.size()) {
            slots.assign(std::max<std::size_t>(64, 2 * slots.size()), 0);  // a power of two
            for (std::uint32_t i = 0; i < list.size(); ++i) Place(i);
        } else {
            Place(index);
        }
        std::lock_guard lock(orderMutex);
        // Listers give most entries in order already: the sort waits until it is needed.
        if (ordered && !order.empty() && !(list[order.back()] < entry)) ordered = false;
        order.push_back(index);
    }

    std::vector<std::uint32_t> const& Order() const {
        std::lock_guard lock(orderMutex);
        if (!ordered) {
            std::sort(order.begin(), order.end(),
                      [this](std::uint32_t a, std::uint32_t b) { return list[a] < list[b]; });
            ordered = true;
        }
        return order;
    }
};

// The files held by LockFiles, by index in the entries they were taken for.
struct ESavedFiles::LockTable {
    std::shared_ptr<Entries const> entries;
    std::vector<int> descriptors;  // -1 where none is held
    int held = 0;
};

ESavedFiles::ESavedFiles()
    : entries_(std::make_shared<Entries>()),
      locks_(std::make_shared<LockTable>()),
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

bool ESavedFiles::AddFile(Chaine const& pathAbs, Chaine const& pathRel, Chaine const& root) {
    return AddFile(EFileBackup(pathAbs, pathRel, root));
}

bool ESavedFiles::AddFile(EFileBackup const& entry) { return Add(entry, Kind::kUnknown); }

bool ESavedFiles::AddListedFile(EFileBackup const& entry, bool isDirectory) {
    return Add(entry, isDirectory ? Kind::kDirectory : Kind::kFile);
}

bool ESavedFiles::Add(EFileBackup const& entry, Kind kind) {
    if (!entry.IsValid()) return false;
    if (entries_->Find(entry.PathAbs()) >= 0) return false;
    if (entry.PathAbs().EndsWithNoCase(".ewn")) return false;
    bool isRegularFile = kind == Kind::kFile;
    bool isDirectory = kind == Kind::kDirectory;
    if (kind == Kind::kUnknown) {
        DWORD const attributes = GetFileAttributesA(entry.PathAbs());
        isDirectory = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
        isRegularFile = attributes != INVALID_FILE_ATTRIBUTES && !isDirectory;
    }
    if (isRegularFile && IsLiveRestoreJournal(entry.PathAbs())) return false;
    WritableEntries().Add(entry, isDirectory, isRegularFile);
    filesListStale_ = true;
    AddSavedDirectory(entry.PathAbs());
    return true;
}

void ESavedFiles::AddSavedDirectory(Chaine const& pathAbs) {
    // Most paths are neither in a special directory nor a folder's Infos.btr: told
    // without making their directory's string.
    bool const infos = HasFileName(pathAbs, "Infos.btr");
    auto const below = [&pathAbs](Chaine const& special) {
        return !special.IsEmpty() && pathAbs.StartsWithNoCase(special.c_str());
    };
    if (!infos && !below(specialDirectory3_) && !below(legacyDirectory1_) && !below(legacyDirectory2_)) return;
    Chaine const dir = pathAbs.GetDirectory();
    // An absent special directory (empty) matches nothing.
    bool const special = !dir.IsEmpty() && (dir.EqualsNoCase(specialDirectory3_) ||
                                            dir.EqualsNoCase(legacyDirectory1_) || dir.EqualsNoCase(legacyDirectory2_));
    if (special) configurationDirectories_.insert(dir);
    if (infos) folderDirectories_.insert(dir);
}

void ESavedFiles::AddFileListStr(EFileBackup const& entry) {
    CatchUpList();
    AppendToList(entry.PathAbs(), IsRegularFile(entry.PathAbs()));
}

// The item list is text only for the callers that ask for it: the entries added since
// it was last asked for are appended then, in the order they were added.
void ESavedFiles::CatchUpList() {
    Entries const& entries = *entries_;
    for (; listedCount_ < entries.list.size(); ++listedCount_)
        AppendToList(entries.list[listedCount_].PathAbs(), entries.regular[listedCount_]);
}

void ESavedFiles::AppendToList(Chaine const& pathAbs, bool isRegularFile) {
    // Appending in place keeps the list linear in the number of files; the blank that
    // would lead the list is simply not written, which is what trimming gives.
    if (!fullPathsList_.IsEmpty()) fullPathsList_ += ' ';
    fullPathsList_ += '"';
    fullPathsList_ += pathAbs;
    fullPathsList_ += isRegularFile ? "\"" : "\\\"";
}

PUniqueT<EFileBackup> const& ESavedFiles::FilesList() const {
    if (filesListStale_) {
        filesList_.RemoveAll();
        for (std::uint32_t const index : entries_->Order()) filesList_.Add(entries_->list[index]);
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
    int const index = entries_->Find(pathAbs);
    return index < 0 ? nullptr : &entries_->list[static_cast<std::size_t>(index)];
}

std::size_t ESavedFiles::Count() const { return entries_->list.size(); }

EFileBackup const& ESavedFiles::At(std::size_t index) const { return entries_->list[index]; }

bool ESavedFiles::ListedAsFile(std::size_t index) const {
    if (!entries_->regular[index]) return false;
    Chaine const& path = entries_->list[index].PathAbs();
    char const last = path.IsEmpty() ? '\\' : path[path.Length() - 1];
    return last != '\\' && last != '/';
}

bool ESavedFiles::NeverStored(Chaine const& path) { return ExtensionIn(path, kNeverStored); }

int ESavedFiles::HeldDescriptorAt(std::size_t index) const {
    // Held for this very list only: a copy changed since holds nothing.
    if (locks_->entries != entries_ || index >= locks_->descriptors.size()) return -1;
    return locks_->descriptors[index];
}

Chaine& ESavedFiles::GetFullPathsList() {
    CatchUpList();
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
    if (count > maxLines) text += "\n" + Chaine::FormatId(IDS_SAVE_WARNINGS_MORE, count - maxLines);
    return text;
}

Chaine ESavedFiles::WarningsTitle() const {
    int const count = warnings_.GetSize();
    return Chaine::FormatId(count > 1 ? IDS_SAVE_WARNINGS_TITLE : IDS_SAVE_WARNING_TITLE, count);
}

void ESavedFiles::Reset() {
    warnings_.RemoveAll();
    CatchUpList();  // the item list already built stays
    listedCount_ = 0;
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

bool ESavedFiles::OpenExclusive(Chaine const& path, int& descriptor, DWORD& error, IProgress* progress,
                                int firstAttempt) {
    for (int attempt = firstAttempt; attempt < 4; ++attempt) {
        if (attempt > 0 && !Wait(500, progress)) {
            error = static_cast<DWORD>(kLockCancelled);
            return false;
        }
        descriptor = OpenListedFileDescriptor(path);  // CreateFileA without sharing, for a listed file
        if (descriptor >= 0) return true;
        error = GetLastError();
        if (!WorthWaitingFor(error)) return false;
    }
    return false;
}

void ESavedFiles::CloseHeld() {
    std::vector<int>& descriptors = locks_->descriptors;
    auto const close = [&descriptors](std::size_t i) {
        CloseListedFile(descriptors[i]);
        descriptors[i] = -1;
    };
    if (locks_->held >= static_cast<int>(kAtOnceFrom))
        RunInParallel(descriptors.size(), close, [] { return true; });
    else
        for (std::size_t i = 0; i < descriptors.size(); ++i) close(i);
    descriptors.clear();
    locks_->entries.reset();
    locks_->held = 0;
}

bool ESavedFiles::LockFiles(Chaine& lockedFile, IProgress* progress) {
    lockedFile.Empty();
    lockError_ = 0;
    if (EDynFolders::IsOneRunning()) {
        // The window tells why nothing moves, then what comes after the wait.
        if (progress) progress->SetCurrentStatusMessage(Chaine(IDS_SAVE_WAITING_OPERATION));
        while (EDynFolders::IsOneRunning()) {
            if (!Wait(500, progress)) {
                lockError_ = kLockCancelled;
                return false;
            }
        }
        if (progress) progress->SetCurrentStatusMessage(Chaine(IDS_PREPARATION));
    }
    // Handles still held from an earlier pass are closed, not leaked.
    CloseHeld();
    locks_->entries = entries_;
    locks_->descriptors.assign(entries_->list.size(), -1);

    lockLimit_ = OpenFileLimit();
    int const budget = lockLimit_ - kReservedDescriptors;
    std::vector<std::uint32_t> toLock;  // the files, in the list's order
    for (std::uint32_t const index : entries_->Order())
        if (!entries_->directory[index] && !NeverStored(entries_->list[index].PathAbs())) toLock.push_back(index);
    // The databases stay held whatever their number; the other files while the count is
    // under the budget, the rest only checked here and opened again when stored.
    std::vector<bool> keep(toLock.size());
    int kept = 0;
    for (std::size_t k = 0; k < toLock.size(); ++k) {
        keep[k] = ExtensionIn(entries_->list[toLock[k]].PathAbs(), kKeptOpen) || kept < budget;
        kept += keep[k] ? 1 : 0;
    }
    // Most files open at the first try: their first opens go at once, and a file that did
    // not open is taken again below, in order.
    bool const atOnce = toLock.size() >= kAtOnceFrom;
    std::vector<DWORD> firstErrors;
    if (atOnce && !OpenAtOnce(toLock, keep, firstErrors, progress)) {
        lockError_ = kLockCancelled;
        UnlockFiles();
        return false;
    }
    bool failed = false;
    for (std::size_t k = 0; k < toLock.size(); ++k) {
        std::uint32_t const index = toLock[k];
        Chaine const& path = entries_->list[index].PathAbs();
        int descriptor = locks_->descriptors[index];
        DWORD error = atOnce ? firstErrors[k] : 0;
        bool opened = descriptor >= 0 || (atOnce && error == ERROR_SUCCESS);
        if (!opened && (!atOnce || WorthWaitingFor(error)))
            opened = OpenExclusive(path, descriptor, error, progress, atOnce ? 1 : 0);
        if (!opened) {
            // A file that became a directory since the selection is skipped as one.
            if (error == ERROR_ACCESS_DENIED) {
                DWORD const attributes = GetFileAttributesA(path);
                if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
            }
            // A file deleted since the selection is not stored: the archive step names
            // it among the entries left out when it passes over it.
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) continue;
            lockedFile = path;
            lockError_ = static_cast<int>(error);
            if (error == ERROR_TOO_MANY_OPEN_FILES) lockCount_ = CountFilesToLock();
            failed = true;
            break;
        }
        if (keep[k]) {
            locks_->descriptors[index] = descriptor;
            ++locks_->held;
        } else {
            locks_->descriptors[index] = -1;
            CloseListedFile(descriptor);  // past the limit: stored through its own exclusive open
        }
        if ((!atOnce || k % kCancelAskedEvery == 0) && !Wait(0, progress)) {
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

// Every file's first open, on a few threads: the descriptor where it opened and is kept,
// else the error (none for a file only checked).
// False when the sink asked to stop meanwhile.
bool ESavedFiles::OpenAtOnce(std::vector<std::uint32_t> const& toLock, std::vector<bool> const& keep,
                             std::vector<DWORD>& errors, IProgress* progress) {
    errors.assign(toLock.size(), ERROR_SUCCESS);
    std::vector<int>& descriptors = locks_->descriptors;
    std::vector<EFileBackup> const& list = entries_->list;
    auto const open = [&](std::size_t k) {
        int const descriptor = OpenListedFileDescriptor(list[toLock[k]].PathAbs());
        if (descriptor < 0)
            errors[k] = GetLastError();
        else if (keep[k])
            descriptors[toLock[k]] = descriptor;
        else
            CloseListedFile(descriptor);  // only checked: opened again when stored
    };
    return RunInParallel(toLock.size(), open, [progress] { return progress == nullptr || !progress->WantCancel(); });
}

int ESavedFiles::CountFilesToLock() const {
    int count = 0;
    for (std::size_t i = 0; i < entries_->list.size(); ++i)
        count += !entries_->directory[i] && !NeverStored(entries_->list[i].PathAbs()) &&
                 IsRegularFile(entries_->list[i].PathAbs());
    return count;
}

Chaine ESavedFiles::LockErrorText(Chaine const& lockedFile) const {
    if (lockError_ == ERROR_TOO_MANY_OPEN_FILES)
        return Chaine::FormatId(IDS_SAVE_TOO_MANY_LOCKS, lockCount_, lockLimit_, lockedFile);
    if (lockError_ == ERROR_FILE_NOT_FOUND || lockError_ == ERROR_PATH_NOT_FOUND)
        return Chaine::FormatId(IDS_SAVE_FILE_VANISHED, lockedFile);
    return Chaine::FormatId(10772, lockedFile, lockError_, SystemMessageLine(static_cast<DWORD>(lockError_)));
}

int ESavedFiles::HeldDescriptor(Chaine const& path) const {
    if (!locks_->entries) return -1;
    int const index = locks_->entries->Find(path);
    if (index < 0) return -1;
    // Only for the path exactly as listed.
    if (locks_->entries->list[static_cast<std::size_t>(index)].PathAbs().Compare(path) != 0) return -1;
    return locks_->descriptors[static_cast<std::size_t>(index)];
}

bool ESavedFiles::UnlockFile(Chaine const& path) {
    if (!locks_->entries) return false;
    int const index = locks_->entries->Find(path);
    if (index < 0) return false;
    int& descriptor = locks_->descriptors[static_cast<std::size_t>(index)];
    if (descriptor < 0) return false;
    CloseListedFile(descriptor);
    descriptor = -1;
    --locks_->held;
    return true;
}

void ESavedFiles::UnlockFiles() {
    eventLogs_.RemoveAll();
    std::vector<Chaine> logs;
    if (locks_->entries) {
        for (std::size_t i = 0; i < locks_->descriptors.size(); ++i) {
            Chaine const& path = locks_->entries->list[i].PathAbs();
            if (locks_->descriptors[i] >= 0 && HasFileName(path, "EventLog.btr")) logs.push_back(path);
        }
    }
    CloseHeld();
    // In the order of the lock set's keys (case-insensitive), the order they are released in.
    std::sort(logs.begin(), logs.end(), ChaineLessNoCase());
    for (Chaine const& log : logs) eventLogs_.Add(log);
}

bool ESavedFiles::UpdateEventLog(Chaine const& archivePath, bool complete, IProgress* progress) {
    if (!PrepareEventLog(archivePath, complete, progress)) return false;
    CommitEventLog();
    return true;
}

bool ESavedFiles::PrepareEventLog(Chaine const& archivePath, bool complete, IProgress* progress) {
    DiscardEventLog();
    eventLogsNotWritten_.RemoveAll();
    char machineBuffer[16] = {};
    DWORD size = sizeof machineBuffer;
    Chaine machine;
    if (GetComputerNameA(machineBuffer, &size)) machine = Chaine(machineBuffer, size);
    // The event's text is the one other programs read: what was left out is said elsewhere.
    Chaine const text = Chaine::FormatId(complete ? 10799u : 10800u, archivePath.c_str(), machine.c_str());
    bool stopped = false;
    for (Chaine const& path : eventLogs_) {
        auto log = std::make_shared<EEventLog>(path);
        if (progress != nullptr)
            log->StopWaitingWhen([progress, &stopped] { return stopped = progress->WantCancel(); });
        bool const prepared = log->Prepare("SAV", text, "");
        if (stopped) break;
        log->StopWaitingWhen(nullptr);
        if (prepared)
            preparedLogs_.push_back(std::move(log));
        else
            eventLogsNotWritten_.Add(path);
    }
    eventLogs_.RemoveAll();
    // An event log the selection left out (a special file, a link at its name) takes no
    // event either: it is said like one that could not be written.
    if (!stopped)
        for (ESaveWarning const& warning : warnings_)
            if (warning.path.GetFileName().EqualsNoCase("EventLog.btr")) eventLogsNotWritten_.Add(warning.path);
    if (!stopped) return true;
    DiscardEventLog();
    eventLogsNotWritten_.RemoveAll();
    return false;
}

void ESavedFiles::CommitEventLog() {
    for (std::shared_ptr<EEventLog> const& log : preparedLogs_)
        if (!log->Commit()) eventLogsNotWritten_.Add(log->Path());
    preparedLogs_.clear();
}

void ESavedFiles::DiscardEventLog() {
    for (std::shared_ptr<EEventLog> const& log : preparedLogs_) log->Discard();
    preparedLogs_.clear();
}
