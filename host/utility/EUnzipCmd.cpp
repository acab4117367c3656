#include "host/utility/EUnzipCmd.h"

#include "zip/EntryDecoder.h"
#include "zip/LocalZone.h"
#include "zip/ParallelEntries.h"
#include "zip/PathPatternSet.h"
#include "zip/RawEntryReader.h"
#include "zip/ZipLayout.h"
#include "zip/ZipText.h"
#include "platform/ArchiveFiles.h"
#include "platform/DirectoryBelow.h"
#include "platform/HostFiles.h"
#include "platform/PathMap.h"
#include "runtime/Charset.h"
#include "runtime/FoldedKey.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace {

// Before main: the DOS times' conversions (mktime) then keep the zone they loaded.
[[maybe_unused]] const bool kZoneKept = LocalZone::KeepLoaded();

using ziplayout::Entry;
using ziplayout::ReadAt;

constexpr std::size_t kTargetBuffer = kUnzipTargetMax;
constexpr std::size_t kReadBuffer = 128 * 1024;
// Files below this size are written in batches, one directory each: files created side by
// side in one directory wait for each other in the file system (the directory's lock),
// files in different directories do not. A larger file is a batch of its own.
constexpr std::uint64_t kSmallEntry = 64 * 1024;
constexpr std::size_t kBatchEntries = 256;
constexpr std::uint64_t kBatchBytes = 1024 * 1024;

int WriteErrorCode(int error) { return IsNoSpaceError(error) ? EUnzipCmd::eDiskFull : EUnzipCmd::eWriteError; }

// The ZIP library's answer as this command's result code.
int CodeOf(ZipResult result) {
    switch (result) {
    case ZipResult::eOk: return EUnzipCmd::eOk;
    case ZipResult::eTruncated: return EUnzipCmd::eTruncated;
    case ZipResult::eBadArchive: return EUnzipCmd::eBadArchive;
    case ZipResult::eWrongPassword: return EUnzipCmd::eWrongPassword;
    case ZipResult::eNoPassword: return EUnzipCmd::eNoPassword;
    case ZipResult::eUnsupported: return EUnzipCmd::eUnsupported;
    case ZipResult::eNoMemory: return EUnzipCmd::eNoMemory;
    case ZipResult::eWriteError: return EUnzipCmd::eWriteError;
    case ZipResult::eDiskFull: return EUnzipCmd::eDiskFull;
    case ZipResult::eCancelled: return EUnzipCmd::eCancelled;
    case ZipResult::eCannotOpen:
    case ZipResult::eCannotRead: return EUnzipCmd::eCannotOpen;
    case ZipResult::eCannotCreate: return EUnzipCmd::eCannotCreate;
    case ZipResult::eChanged:
    case ZipResult::eEmpty: break;  // answers of the writer only
    }
    return EUnzipCmd::eBadArchive;
}

// What the archive's check found, in the words of the verification's report (UTF-8).
const char* FaultText(ziplayout::Fault fault) {
    using ziplayout::Fault;
    switch (fault) {
    case Fault::eNameTooLong:
        return "un nom d'entrée est plus long qu'un système de fichiers ne l'accepte (plus de 4096 octets, "
               "ou plus de 255 octets pour un de ses éléments)";
    case Fault::eDirectoryUnreadable: return "répertoire central illisible ou incohérent";
    case Fault::eLocalHeaderMissing: return "en-tête local absent ou illisible";
    case Fault::eLocalHeaderTruncated: return "en-tête local tronqué";
    case Fault::eLocalNameDiffers: return "le nom de l'en-tête local diffère de celui du répertoire central";
    case Fault::eLocalAesDiffers: return "le chiffrement AES de l'en-tête local diffère de celui du répertoire central";
    case Fault::eLocalMethodDiffers:
        return "la méthode de compression de l'en-tête local diffère de celle du répertoire central";
    case Fault::eLocalEncryptionDiffers:
        return "le chiffrement de l'en-tête local diffère de celui du répertoire central";
    case Fault::eLocalSizesDiffer:
        return "la taille ou le CRC de l'en-tête local diffère de ceux du répertoire central";
    case Fault::eDataPastDirectory: return "les données dépassent le début du répertoire central";
    case Fault::eDescriptorUnreadable: return "descripteur de données illisible";
    case Fault::eDescriptorDiffers: return "le descripteur de données diffère du répertoire central";
    case Fault::eOverlap: return "ses données recouvrent celles d'une autre entrée";
    }
    return "";
}

// The entry's DOS date and time (local time) in seconds since 1970.
std::time_t UnixTime(const Entry& entry) {
    struct tm tm {};
    tm.tm_isdst = -1;  // as mktime finds it for that day
    tm.tm_year = ((entry.dosDate >> 9) & 127) + 1980 - 1900;
    tm.tm_mon = ((entry.dosDate >> 5) & 15) - 1;
    tm.tm_mday = entry.dosDate & 31;
    tm.tm_hour = (entry.dosTime >> 11) & 31;
    tm.tm_min = (entry.dosTime >> 5) & 63;
    tm.tm_sec = (entry.dosTime << 1) & 62;
    return mktime(&tm);
}

constexpr std::uint8_t kUnixSystem = 3;

// The Unix file type an entry's external attributes carry (the ZIP format's own bits).
bool IsLink(const Entry& entry) {
    constexpr std::uint32_t kUnixTypeMask = 0170000, kUnixLink = 0120000;
    return entry.system == kUnixSystem && ((entry.attributes >> 16) & kUnixTypeMask) == kUnixLink;
}

// mkdir -p for a directory the caller chose (links are followed there).
int MakeDirectories(const std::string& path) {
    const int error = MakeDirectoryPath(path);
    if (error == 0) return EUnzipCmd::eOk;
    return IsNoSpaceError(error) ? EUnzipCmd::eDiskFull : EUnzipCmd::eCannotCreate;
}

std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// A byte count for a person: "1,5 Go", "320,0 Mo", "12 octets".
std::string FrenchSize(std::uint64_t bytes) {
    static const char* const units[] = {"Ko", "Mo", "Go", "To", "Po", "Eo"};
    if (bytes < 1024) return std::to_string(bytes) + " octets";
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    while (value >= 1024 && unit + 1 < std::size(units)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    std::string result = text;
    std::replace(result.begin(), result.end(), '.', ',');
    return result;
}

// True when a Windows path names an entry below directory, by its text (case and
// separators aside).
bool IsBelow(const Chaine& path, const Chaine& directory) {
    Chaine prefix = directory;
    prefix.RemoveTrailingSeparators();  // a drive's root keeps its separator
    const std::size_t length = prefix.Length();
    if (length == 0) return false;
    const auto separator = [](char c) { return c == '\\' || c == '/'; };
    const bool closed = separator(prefix[length - 1]);
    if (path.Length() <= length + (closed ? 0 : 1) || (!closed && !separator(path[length]))) return false;
    return path.Left(length).EqualsNoCase(prefix.c_str());
}

// The directory part of a Windows path (before its last separator).
Chaine ParentOf(const Chaine& path) {
    const int slash = std::max(path.ReverseFind('\\'), path.ReverseFind('/'));
    return slash < 0 ? Chaine() : Chaine(path.Left(static_cast<std::size_t>(slash)));
}

// The same of the directory part of a Windows path, to group the files of one directory.
std::uint64_t DirectoryHash(const Chaine& path) {
    const int slash = std::max(path.ReverseFind('\\'), path.ReverseFind('/'));
    return FoldedHash(path.View().substr(0, slash < 0 ? 0 : static_cast<std::size_t>(slash)));
}

}  // namespace

// The open archive of a command and the work of each operation.
class EUnzipWork {
public:
    explicit EUnzipWork(EUnzipCmd& cmd) : cmd_(cmd) {}
    ~EUnzipWork() { CloseArchive(); }

    int Run();
    int Verify(std::vector<EUnzipProblem>& problems);
    int List(PTableau<Chaine>& names, bool& anyEncrypted);
    unsigned long HeldElsewhere() const;
    int ExtractPlanned(EUnzipPlan& plan);

private:
    // An entry an operation works on, with its name as every operation gives it
    // (decoded and cleaned), zero-terminated in names_; in a planned extraction, which
    // keeps no names, nameAt is the plan's file.
    struct Selected {
        std::uint32_t index;
        std::uint32_t nameAt;
        bool isDirectory;
    };
    // What a worker thread reads and reports (one per thread of a run).
    struct WorkerSlot {
        std::atomic<std::size_t> item{SIZE_MAX};  // the entry the worker reads
        std::atomic<std::uint64_t> fileDone{0};
        std::unique_ptr<RawEntryReader> reader;
    };
    class EntrySink;

    const Entry& EntryOf(const Selected& entry) const { return layout_->entries[entry.index]; }
    const char* NameOf(const Selected& entry) const { return names_.data() + entry.nameAt; }
    // The entry's name for a failure's report, in a planned extraction too.
    Chaine FailedNameOf(const Selected& entry) const;

    int Prepare();
    int RefuseDamaged();
    int ExtractSelected(const std::vector<Selected>& selected);
    int OpenArchive();
    void CloseArchive();
    Chaine EntryName(std::size_t index, bool& lossless) const;
    void Add(std::vector<Selected>& list, std::size_t index, const Chaine& name);
    int Info();
    int Test();
    int Extract();
    void ListAll(std::vector<Selected>& all);
    int SelectEntries(std::vector<Selected>& selected);
    int CheckFreeSpace(const std::vector<Selected>& selected, const std::string& directoryPosix);
    int TargetOf(const Selected& entry, Chaine& target);
    int WriteFile(const Selected& entry, const Chaine& target, unsigned worker);
    DirectoryBelow* RootFor(const Chaine& target, int& result);
    int Refusal(DirectoryBelow& below);
    int CheckRootsInPlace();
    int MakeParentDirectories(DirectoryBelow& below, const Chaine& target);
    unsigned ThreadsFor(const std::vector<Selected>& entries, unsigned parallel) const;
    int ReadOne(const Selected& entry, int fd, unsigned worker);
    int CheckPassword(const std::vector<Selected>& selected);
    int ExtractAll(const std::vector<Selected>& selected);
    ParallelEntries::Outcome RunEntries(const std::vector<Selected>& entries, const std::vector<std::size_t>& order,
                                        unsigned threads, const ParallelEntries::Task& task,
                                        const ParallelEntries::Prepare& prepare = {},
                                        const std::function<bool(std::size_t)>& barrier = {},
                                        const ParallelEntries::Batching& batching = {});
    bool Poll(const std::vector<Selected>& entries);
    bool ReportFile(const Selected& entry, int percent);
    bool ReportOverall(const Selected& entry);
    bool ShowingLargeFile(const std::vector<Selected>& entries) const;

    EUnzipCmd& cmd_;
    int fd_ = -1;  // the archive
    std::shared_ptr<const ziplayout::Layout> layout_ = std::make_shared<const ziplayout::Layout>();
    std::vector<ziplayout::Problem> problems_;  // the layout's
    std::string openPath_, openWindowsPath_;
    std::unique_ptr<EntryDecoder> decoder_;  // the open archive's entries, with this run's passwords
    std::string names_;                      // the names of the operation's entries
    EUnzipPlan* plan_ = nullptr;             // the targets of a planned extraction
    bool listed_ = false;                    // List ran on the open archive
    std::vector<bool> unextractable_;        // by entry, from List: a link, or a name not written as it is
    std::vector<std::string> passwords_;     // the candidates, UTF-8 first
    std::uint64_t total_ = 0;
    std::uint64_t done_ = 0;
    int lastOverall_ = -1;
    int lastFile_ = -1;
    std::uint32_t lastFileEntry_ = UINT32_MAX;  // the entry of lastFile_
    bool stopped_ = false;

    // An extraction's directories known made (below one of its roots), by Windows path.
    std::mutex directoriesLock_;
    std::unordered_set<std::string> directoriesMade_;
    // The directories an extraction writes below, longest first, each opened on first use.
    struct WriteRoot {
        Chaine windows;
        std::unique_ptr<DirectoryBelow> below;
    };
    std::mutex rootsLock_;
    std::vector<WriteRoot> roots_;
    bool rootsGiven_ = false;
    std::atomic<DirectoryBelow*> linkMetBelow_{nullptr};
    std::atomic<int> extracted_{0};

    // A run of entries on worker threads.
    std::unique_ptr<ParallelEntries> pool_;
    std::vector<std::unique_ptr<WorkerSlot>> slots_;
    std::atomic<std::uint64_t> doneBytes_{0};
    std::atomic<std::size_t> shownItem_{SIZE_MAX};  // the file the reports show (Poll's choice)
};

int EUnzipWork::OpenArchive() {
    const char* path = cmd_.archivePath;
    if (path == nullptr || path[0] == '\0') return EUnzipCmd::eCannotOpen;
    // Listing entry by entry runs once per entry: the open archive is the same one
    // while its path is, without mapping the path to the file system again.
    if (fd_ >= 0 && openWindowsPath_ == path) return EUnzipCmd::eOk;
    std::string posix;
    if (!PathMap::ToPosix(path, posix)) return EUnzipCmd::eCannotOpen;
    if (fd_ >= 0 && posix == openPath_) return EUnzipCmd::eOk;
    CloseArchive();
    fd_ = OpenFileShared(posix);  // a regular file only, never waiting on a FIFO
    if (fd_ < 0) {
        CloseArchive();
        return EUnzipCmd::eCannotOpen;
    }
    layout_ = ziplayout::ReadShared(fd_);
    if (!layout_->found) {
        CloseArchive();
        return EUnzipCmd::eCannotOpen;  // not a ZIP archive
    }
    problems_ = layout_->problems;
    if (!layout_->readable) problems_.assign(1, {SIZE_MAX, ziplayout::Fault::eDirectoryUnreadable});
    openPath_ = posix;
    openWindowsPath_ = path;
    cmd_.comment_ = ziptext::DecodeComment(layout_->comment);
    return EUnzipCmd::eOk;
}

void EUnzipWork::CloseArchive() {
    decoder_.reset();
    if (fd_ >= 0) CloseDescriptor(fd_);
    fd_ = -1;
    layout_ = std::make_shared<const ziplayout::Layout>();
    problems_.clear();
    listed_ = false;
    unextractable_.clear();
    openPath_.clear();
    openWindowsPath_.clear();
}

// An entry's name as every operation gives it: decoded, and cleaned of empty and "."
// parts, so that "Durand//a.btr" is listed, selected and extracted as "Durand/a.btr".
Chaine EUnzipWork::EntryName(std::size_t index, bool& lossless) const {
    const Entry& entry = layout_->entries[index];
    const bool unicode = entry.unicodeLength != 0;
    return ziptext::CleanRelativeName(ziptext::DecodeName(unicode ? layout_->UnicodeName(entry) : layout_->Name(entry),
                                                          unicode || entry.NameIsUtf8(), lossless));
}

void EUnzipWork::Add(std::vector<Selected>& list, std::size_t index, const Chaine& name) {
    const bool isDirectory = name.Length() > 0 && name[name.Length() - 1] == '/';
    list.push_back({static_cast<std::uint32_t>(index), static_cast<std::uint32_t>(names_.size()), isDirectory});
    names_.append(name.c_str(), name.Length() + 1);
}

int EUnzipWork::Info() {
    if (cmd_.entryIndex < 0 || static_cast<std::size_t>(cmd_.entryIndex) >= layout_->entries.size())
        return EUnzipCmd::eBadArguments;
    const auto index = static_cast<std::size_t>(cmd_.entryIndex);
    const Entry& entry = layout_->entries[index];
    bool lossless = true;
    const Chaine name = EntryName(index, lossless);
    cmd_.entryName_ = name;
    if (cmd_.entryInfo != nullptr) {
        EUnzipEntryInfo& info = *cmd_.entryInfo;
        std::memset(&info, 0, sizeof info);
        std::strncpy(info.name, name.c_str(), sizeof info.name - 1);
        info.encrypted = entry.Encrypted() ? 1 : 0;
        info.isDirectory = name.Length() > 0 && name[name.Length() - 1] == '/' ? 1 : 0;
        info.crc = entry.crc;
        info.method = entry.method;
        info.size = entry.size;
        info.compressedSize = entry.compressedSize;
        info.modified = static_cast<std::int64_t>(UnixTime(entry));
    }
    return EUnzipCmd::eOk;
}

// Where an entry's data goes as a worker reads it: the target file (none for a test),
// and the worker's progress. The file shown by the reports, read in several pieces,
// reports each percent it passes and waits for the report, so that a stop asked there
// is seen before its next piece.
class EUnzipWork::EntrySink : public RawEntryReader::Sink {
public:
    EntrySink(EUnzipWork& work, int fd, std::uint64_t size, WorkerSlot& slot)
        : work_(work),
          fd_(fd),
          size_(size),
          slot_(slot),
          reported_(work.plan_ != nullptr || work.cmd_.fileProc != nullptr || work.cmd_.percentProc != nullptr) {}
    bool Write(const unsigned char* data, std::size_t length) override {
        while (fd_ >= 0 && length > 0) {
            const ssize_t w = write(fd_, data, length);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                error = w < 0 ? errno : ENOSPC;
                return false;
            }
            data += w;
            length -= static_cast<std::size_t>(w);
        }
        return true;
    }
    bool Progress(std::uint64_t bytes) override {
        const std::uint64_t before = slot_.fileDone.fetch_add(bytes, std::memory_order_relaxed);
        work_.doneBytes_.fetch_add(bytes, std::memory_order_relaxed);
        if (reported_ && size_ > kReadBuffer && (before + bytes) * 100 / size_ != before * 100 / size_ && Shown())
            work_.pool_->Report();
        return !work_.pool_->Stopped();
    }

private:
    // Whether this worker's file is the one the reports show (Poll's choice), or may
    // become it (none is shown): the other workers go on without waiting.
    bool Shown() const {
        const std::size_t shown = work_.shownItem_.load(std::memory_order_relaxed);
        return shown == SIZE_MAX || slot_.item.load(std::memory_order_relaxed) == shown;
    }

    EUnzipWork& work_;
    int fd_;
    std::uint64_t size_;
    WorkerSlot& slot_;
    bool reported_;
};

// Reads the entry to its end on worker thread `worker`, checking its size and CRC (and
// the authentication code of an AES entry), writing its data to fd unless negative.
// Nothing beyond the declared size is written.
int EUnzipWork::ReadOne(const Selected& selected, int fd, unsigned worker) {
    WorkerSlot& slot = *slots_[worker];
    if (slot.reader == nullptr) slot.reader = std::make_unique<RawEntryReader>();
    const Entry& entry = EntryOf(selected);
    EntrySink sink(*this, fd, entry.size, slot);
    return CodeOf(decoder_->Read(selected.index, *slot.reader, sink));
}

// The password tried once on the first encrypted file to extract, before anything is
// written: without a password, or with none that the file's header accepts, the
// extraction ends before its first directory or file.
int EUnzipWork::CheckPassword(const std::vector<Selected>& selected) {
    for (const Selected& candidate : selected) {
        const Entry& entry = EntryOf(candidate);
        if (candidate.isDirectory || !entry.Encrypted() || !EntryDecoder::DecodesHere(entry)) continue;
        const int result = CodeOf(decoder_->CheckPassword(candidate.index));
        if (result != EUnzipCmd::eOk) cmd_.failedEntry_ = FailedNameOf(candidate);
        return result;
    }
    return EUnzipCmd::eOk;
}

// A file's percentage only goes forward; another file's starts afresh.
bool EUnzipWork::ReportFile(const Selected& entry, int percent) {
    if (entry.index == lastFileEntry_ && percent <= lastFile_) return !stopped_;
    lastFileEntry_ = entry.index;
    lastFile_ = percent;
    if (plan_ != nullptr) {
        if (plan_->FileProgress(entry.nameAt, percent) != 0) stopped_ = true;
    } else if (cmd_.fileProc != nullptr && cmd_.fileProc(NameOf(entry), percent, cmd_.fileData) != 0) {
        stopped_ = true;
    }
    return !stopped_;
}

bool EUnzipWork::ReportOverall(const Selected& entry) {
    const int percent = total_ == 0 ? 100 : static_cast<int>((done_ > total_ ? total_ : done_) * 100 / total_);
    if (percent == lastOverall_) return !stopped_;
    lastOverall_ = percent;
    if (plan_ != nullptr) {
        if (plan_->OverallProgress(percent) != 0) stopped_ = true;
    } else if (cmd_.percentProc != nullptr && cmd_.percentProc(NameOf(entry), percent, cmd_.percentData) != 0) {
        stopped_ = true;
    }
    return !stopped_;
}

void EUnzipWork::ListAll(std::vector<Selected>& all) {
    names_.clear();
    all.reserve(layout_->entries.size());
    for (std::size_t i = 0; i < layout_->entries.size(); ++i) {
        bool lossless = true;
        Add(all, i, EntryName(i, lossless));
        total_ += layout_->entries[i].size;
    }
}

// Entries read by this reader are read on every processor, each thread with its own
// reader over the archive's descriptor; libzip's, on the calling thread alone.
unsigned EUnzipWork::ThreadsFor(const std::vector<Selected>& entries, unsigned parallel) const {
    for (const Selected& entry : entries)
        if (!EntryDecoder::DecodesHere(EntryOf(entry))) return 1;
    return parallel;
}

// The read-back check, the largest entries first so that the last ones to finish are short.
int EUnzipWork::Test() {
    std::vector<Selected> all;
    ListAll(all);
    std::vector<std::size_t> order(all.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return EntryOf(all[a]).compressedSize > EntryOf(all[b]).compressedSize;
    });
    const ParallelEntries::Outcome outcome =
        RunEntries(all, order, ThreadsFor(all, 0),
                   [&](std::size_t item, unsigned worker) { return ReadOne(all[item], -1, worker); });
    if (outcome.result != EUnzipCmd::eOk) cmd_.failedEntry_ = NameOf(all[outcome.failedItem]);
    return outcome.result;
}

// Whether the reports show a file that reports its own percentages while it is written
// (a large one), not yet done.
bool EUnzipWork::ShowingLargeFile(const std::vector<Selected>& entries) const {
    const std::size_t shown = shownItem_.load(std::memory_order_relaxed);
    return shown != SIZE_MAX && EntryOf(entries[shown]).size > kReadBuffer;
}

// The calling thread's reports while the workers run: one file being written with its
// own percentage, and the whole run. The file shown stays until it is written, then
// the one a worker started last takes its place, so that a file once left is never
// shown again and a small file done never stands for a large one still written.
// False when a callback asks to stop.
bool EUnzipWork::Poll(const std::vector<Selected>& entries) {
    done_ = doneBytes_.load(std::memory_order_relaxed);
    const std::size_t shown = shownItem_.load(std::memory_order_relaxed);
    std::size_t item = SIZE_MAX;
    std::uint64_t fileDone = 0;
    for (const auto& slot : slots_) {
        const std::size_t current = slot->item.load(std::memory_order_relaxed);
        if (current == SIZE_MAX || (item != SIZE_MAX && current < item && current != shown)) continue;
        item = current;
        fileDone = slot->fileDone.load(std::memory_order_relaxed);
        if (current == shown) break;
    }
    shownItem_.store(item, std::memory_order_relaxed);
    if (item == SIZE_MAX)  // between two files: the bar alone moves
        return entries.empty() ? !stopped_ : ReportOverall(entries.front());
    const Selected& entry = entries[item];
    const std::uint64_t size = EntryOf(entry).size;
    const int percent = size == 0 || fileDone >= size ? 100 : static_cast<int>(fileDone * 100 / size);
    return ReportFile(entry, percent) && ReportOverall(entry);
}

// Runs task over the entries in order on a pool of `threads` (0: one per processor);
// Poll reports meanwhile, and the end of the last entry is reported.
ParallelEntries::Outcome EUnzipWork::RunEntries(const std::vector<Selected>& entries,
                                                const std::vector<std::size_t>& order, unsigned threads,
                                                const ParallelEntries::Task& task,
                                                const ParallelEntries::Prepare& prepare,
                                                const std::function<bool(std::size_t)>& barrier,
                                                const ParallelEntries::Batching& batching) {
    pool_ = std::make_unique<ParallelEntries>(threads);
    slots_.clear();
    for (unsigned i = 0; i < pool_->Threads(); ++i) slots_.push_back(std::make_unique<WorkerSlot>());
    doneBytes_ = 0;
    shownItem_ = SIZE_MAX;
    auto tracked = [&](std::size_t item, unsigned worker) {
        WorkerSlot& slot = *slots_[worker];
        slot.fileDone = 0;
        slot.item = item;
        int result = EUnzipCmd::eNoMemory;
        try {
            result = task(item, worker);
        } catch (const std::bad_alloc&) {}
        slot.item = SIZE_MAX;  // no longer written: the reports pass on to another file
        std::size_t written = item;
        shownItem_.compare_exchange_strong(written, SIZE_MAX, std::memory_order_relaxed);
        return result;
    };
    auto prepared = [&](std::size_t item) {
        try {
            return prepare ? prepare(item) : static_cast<int>(EUnzipCmd::eOk);
        } catch (const std::bad_alloc&) {
            return static_cast<int>(EUnzipCmd::eNoMemory);
        }
    };
    ParallelEntries::Outcome outcome = pool_->Run(
        order, tracked, prepare ? ParallelEntries::Prepare(prepared) : ParallelEntries::Prepare(),
        [&] { return Poll(entries); }, EUnzipCmd::eCancelled, barrier, batching);
    slots_.clear();
    pool_.reset();  // its list of the items is not kept beyond the run
    if (outcome.result == EUnzipCmd::eOk && !order.empty()) {
        const Selected& last = entries[order.back()];
        done_ = doneBytes_.load();
        if (!ReportFile(last, 100) || !ReportOverall(last)) outcome = {EUnzipCmd::eCancelled, order.back(), true};
    }
    return outcome;
}

// Every entry read, going on after a failure; each failure is listed, in the archive's order.
int EUnzipWork::Verify(std::vector<EUnzipProblem>& problems) {
    problems.clear();
    int result = Prepare();
    if (result != EUnzipCmd::eOk) return result;
    std::vector<Selected> all;
    ListAll(all);
    std::vector<bool> damaged(all.size(), false);
    for (const ziplayout::Problem& problem : problems_) {
        const bool known = problem.entry < all.size();
        problems.push_back({known ? Chaine(NameOf(all[problem.entry])) : Chaine(),
                            Chaine::FromUtf8(FaultText(problem.fault)), EUnzipCmd::eBadArchive});
        if (!known) return EUnzipCmd::eBadArchive;  // no entry can be trusted
        damaged[problem.entry] = true;
    }
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (!damaged[i]) order.push_back(i);
    std::vector<int> results(all.size(), EUnzipCmd::eOk);
    // Each entry is named to the callbacks as it is handed out.
    auto announce = [&](std::size_t item) {
        return ReportFile(all[item], 0) ? static_cast<int>(EUnzipCmd::eOk) : static_cast<int>(EUnzipCmd::eCancelled);
    };
    const ParallelEntries::Outcome outcome = RunEntries(
        all, order, ThreadsFor(all, 0),
        [&](std::size_t item, unsigned worker) {
            results[item] = ReadOne(all[item], -1, worker);
            return results[item] == EUnzipCmd::eCancelled ? results[item] : static_cast<int>(EUnzipCmd::eOk);
        },
        announce);
    int first = problems.empty() ? EUnzipCmd::eOk : EUnzipCmd::eBadArchive;
    for (const std::size_t i : order) {
        if (results[i] == EUnzipCmd::eOk || results[i] == EUnzipCmd::eCancelled) continue;
        problems.push_back({Chaine(NameOf(all[i])), EUnzipCmd::GetErrorMessage(results[i]), results[i]});
        if (first == EUnzipCmd::eOk) first = results[i];
    }
    if (outcome.result == EUnzipCmd::eCancelled) {
        problems.push_back(
            {Chaine(NameOf(all[outcome.failedItem])), EUnzipCmd::GetErrorMessage(outcome.result), outcome.result});
        first = outcome.result;
    }
    std::string().swap(names_);
    return first;
}

int EUnzipWork::SelectEntries(std::vector<Selected>& selected) {
    names_.clear();
    const PathPatternSet patterns(ziptext::SplitQuotedList(cmd_.specification), cmd_.recurse != 0);
    for (std::size_t i = 0; i < layout_->entries.size() && !patterns.Empty(); ++i) {
        const Entry& entry = layout_->entries[i];
        bool lossless = true;
        const Chaine name = EntryName(i, lossless);
        if (!patterns.Matches(name.c_str()))  // '/' and '\' are one separator there
            continue;
        const bool isDirectory = name.Length() > 0 && name[name.Length() - 1] == '/';
        Chaine relative = name;
        if (isDirectory) relative.Truncate(relative.Length() - 1);
        if (!lossless || !ziptext::IsSafeRelativeName(relative) || IsLink(entry)) {
            cmd_.failedEntry_ = name;
            cmd_.failedIsLink_ = lossless && IsLink(entry);
            return EUnzipCmd::eUnsafeEntry;
        }
        if (!isDirectory && cmd_.maxFileSize != 0 && entry.size > cmd_.maxFileSize)
            continue;  // larger than the caller can want
        if (!isDirectory) total_ = SaturatingAdd(total_, entry.size);
        Add(selected, i, name);
    }
    return EUnzipCmd::eOk;
}

// The target of an entry (Windows path), through the target-path callback when
// there is one; an empty target for a directory entry the caller does not want.
int EUnzipWork::TargetOf(const Selected& entry, Chaine& target) {
    target.Empty();
    if (entry.isDirectory && cmd_.targetProc != nullptr)
        return EUnzipCmd::eOk;  // the caller places files; their directories follow them
    Chaine relative(NameOf(entry));
    relative.ReplaceSlashes();
    Chaine computed = Chaine::JoinPath(Chaine(cmd_.directory), relative);
    if (cmd_.targetProc != nullptr) {
        if (computed.Length() >= kTargetBuffer) return EUnzipCmd::eCannotCreate;
        char buffer[kTargetBuffer];
        std::memcpy(buffer, computed.c_str(), computed.Length() + 1);
        cmd_.targetProc(buffer, cmd_.targetData);
        buffer[kTargetBuffer - 1] = '\0';
        computed = buffer;
        if (computed.IsEmpty()) return EUnzipCmd::eCannotCreate;
    }
    target = computed;
    return EUnzipCmd::eOk;
}

// The directory a target is written below: the longest root holding it, opened (and
// made, links on the way to it followed) on first use. Without roots given, a target
// outside the extraction directory is written below its own directory.
DirectoryBelow* EUnzipWork::RootFor(const Chaine& target, int& result) {
    std::lock_guard hold(rootsLock_);
    WriteRoot* root = nullptr;
    for (WriteRoot& candidate : roots_)
        if (IsBelow(target, candidate.windows)) {
            root = &candidate;
            break;
        }
    if (root == nullptr && !rootsGiven_ && !ParentOf(target).IsEmpty()) {
        roots_.push_back(WriteRoot{ParentOf(target), nullptr});
        root = &roots_.back();
    }
    result = EUnzipCmd::eUnsafeEntry;
    if (root == nullptr) return nullptr;
    if (root->below == nullptr) {
        std::string posix;
        if (!PathMap::ToPosix(root->windows.c_str(), posix)) {
            result = EUnzipCmd::eCannotCreate;
            return nullptr;
        }
        result = MakeDirectories(posix);
        if (result != EUnzipCmd::eOk) return nullptr;
        auto below = std::make_unique<DirectoryBelow>(root->windows.c_str());
        if (!below->IsOpen()) {
            result = EUnzipCmd::eCannotCreate;
            return nullptr;
        }
        root->below = std::move(below);
    }
    result = EUnzipCmd::eOk;
    return root->below.get();
}

// The result code of a call of below that failed.
int EUnzipWork::Refusal(DirectoryBelow& below) {
    switch (GetLastError()) {
    case ERROR_CANT_RESOLVE_FILENAME: {
        DirectoryBelow* none = nullptr;
        linkMetBelow_.compare_exchange_strong(none, &below);
        return EUnzipCmd::eUnsafeEntry;
    }
    case ERROR_DISK_FULL: return EUnzipCmd::eDiskFull;
    default: return EUnzipCmd::eCannotCreate;
    }
}

// Once every file is written: each directory they were written in is still where it was
// made or found, so a directory swapped for a link during the run is found even when no
// later file went through it.
int EUnzipWork::CheckRootsInPlace() {
    for (WriteRoot& root : roots_)
        if (root.below != nullptr && !root.below->StillInPlace()) return Refusal(*root.below);
    return EUnzipCmd::eOk;
}

// The directories of a file's target, made or checked once an extraction.
int EUnzipWork::MakeParentDirectories(DirectoryBelow& below, const Chaine& target) {
    const Chaine parent = ParentOf(target);
    {
        std::lock_guard hold(directoriesLock_);
        if (directoriesMade_.count(parent.Str()) != 0) return EUnzipCmd::eOk;
    }
    if (IsBelow(parent, Chaine(below.Root().c_str())) && !below.CreateDirectories(parent.c_str()))
        return Refusal(below);
    std::lock_guard hold(directoriesLock_);
    directoriesMade_.insert(parent.Str());
    return EUnzipCmd::eOk;
}

// Creates the entry's target (Windows path) and fills it on worker thread `worker`; a
// file whose reading fails is removed. Every step goes from one of the roots down without
// following links: an existing target is replaced only when it is a writable regular file.
int EUnzipWork::WriteFile(const Selected& entry, const Chaine& target, unsigned worker) {
    int result = EUnzipCmd::eOk;
    DirectoryBelow* const below = RootFor(target, result);
    if (below == nullptr) return result;
    if (entry.isDirectory)
        return below->CreateDirectories(target.c_str()) ? static_cast<int>(EUnzipCmd::eOk) : Refusal(*below);
    result = MakeParentDirectories(*below, target);
    if (result != EUnzipCmd::eOk) return result;
    const int fd = below->CreateForWriting(target.c_str());
    if (fd < 0) return Refusal(*below);
    // A file that may hold a secret is never readable by others, not even while staged.
    if (cmd_.privateProc != nullptr && cmd_.privateProc(target.c_str(), cmd_.privateData) &&
        !KeepDescriptorOwnerOnly(fd))
        result = WriteErrorCode(errno);
    if (result == EUnzipCmd::eOk) result = ReadOne(entry, fd, worker);
    if (result == EUnzipCmd::eOk) SetModifiedTime(fd, UnixTime(EntryOf(entry)));
    if (close(fd) != 0 && result == EUnzipCmd::eOk) result = WriteErrorCode(errno);
    if (result != EUnzipCmd::eOk)
        below->DeleteFile(target.c_str());  // never leave a partial or unchecked file
    else
        extracted_.fetch_add(1, std::memory_order_relaxed);
    return result;
}

// Extracts the entries: the targets are computed on the calling thread in the archive's
// order (the callbacks' thread), the files written on worker threads, small files in
// batches of one directory each. Two entries with the same target are written one after
// the other, in the archive's order, as one thread would.
int EUnzipWork::ExtractAll(const std::vector<Selected>& selected) {
    // A plan gives its targets; otherwise each is computed as the file is handed out.
    std::vector<Chaine> targets(plan_ != nullptr ? 0 : selected.size());
    auto targetAt = [&](std::size_t item) -> const Chaine& {
        return plan_ != nullptr ? plan_->TargetOf(selected[item].nameAt) : targets[item];
    };
    std::unordered_set<std::uint64_t> targetsSeen;  // hashes of the folded targets handed out
    bool repeated = false;
    auto prepare = [&](std::size_t item) {
        int prepared = EUnzipCmd::eOk;
        if (plan_ == nullptr)
            prepared = TargetOf(selected[item], targets[item]);
        else if (targetAt(item).IsEmpty())
            prepared = EUnzipCmd::eCannotCreate;
        const Chaine& target = targetAt(item);
        repeated = !target.IsEmpty() && !targetsSeen.insert(FoldedHash(target.View())).second;
        // Each file is named with its 0% as it is handed out, unless the text follows a
        // large file being written: it stays on that file until the file is done.
        if (prepared != EUnzipCmd::eOk || target.IsEmpty() || ShowingLargeFile(selected)) return prepared;
        if (!ReportFile(selected[item], 0)) return static_cast<int>(EUnzipCmd::eCancelled);
        return prepared;
    };
    auto extract = [&](std::size_t item, unsigned worker) {
        int result = EUnzipCmd::eOk;
        if (!targetAt(item).IsEmpty()) result = WriteFile(selected[item], targetAt(item), worker);
        if (plan_ == nullptr) targets[item] = Chaine();
        return result;
    };
    // A batch: the small files of one directory that follow each other in the archive.
    // Two batches of one directory never run at once: their creations would wait for
    // each other, and each would find the directory changed by the other.
    std::uint64_t batchDirectory = 0;
    std::size_t batchEntries = 0;
    std::uint64_t batchBytes = 0;
    auto batching = [&](std::size_t item, std::uint64_t& group) {
        const std::uint64_t size = EntryOf(selected[item]).size;
        const std::uint64_t directory = DirectoryHash(targetAt(item));
        group = size < kSmallEntry ? directory | 1 : 0;  // never 0 for a small file
        const bool joins = batchEntries > 0 && size < kSmallEntry && batchEntries < kBatchEntries &&
                           batchBytes + size <= kBatchBytes && directory == batchDirectory;
        if (!joins) {
            batchDirectory = directory;
            batchEntries = 0;
            batchBytes = 0;
        }
        batchEntries = size < kSmallEntry ? batchEntries + 1 : kBatchEntries;  // a large file stays alone
        batchBytes += size;
        return !joins;
    };
    std::vector<std::size_t> order(selected.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    const ParallelEntries::Outcome outcome = RunEntries(
        selected, order, ThreadsFor(selected, 0), extract, prepare, [&](std::size_t) { return repeated; }, batching);
    if (outcome.result != EUnzipCmd::eOk) cmd_.failedEntry_ = FailedNameOf(selected[outcome.failedItem]);
    return outcome.result;
}

int EUnzipWork::Extract() {
    if (cmd_.directory == nullptr || cmd_.directory[0] == '\0') return EUnzipCmd::eBadArguments;
    std::vector<Selected> selected;
    const int result = SelectEntries(selected);
    if (result != EUnzipCmd::eOk || selected.empty()) return result;
    return ExtractSelected(selected);
}

// The selected entries' extraction below the directory and the write roots.
int EUnzipWork::ExtractSelected(const std::vector<Selected>& selected) {
    int result = EUnzipCmd::eOk;
    std::string directoryPosix;
    if (!PathMap::ToPosix(cmd_.directory, directoryPosix)) return EUnzipCmd::eCannotCreate;
    while (directoryPosix.size() > 1 && directoryPosix.back() == '/') directoryPosix.pop_back();
    result = CheckFreeSpace(selected, directoryPosix);
    if (result != EUnzipCmd::eOk) return result;
    result = CheckPassword(selected);
    if (result != EUnzipCmd::eOk) return result;
    result = MakeDirectories(directoryPosix);
    if (result != EUnzipCmd::eOk) return result;
    directoriesMade_.clear();
    roots_.clear();
    rootsGiven_ = !cmd_.writeRoots_.empty();
    for (const Chaine& root : cmd_.writeRoots_) roots_.push_back(WriteRoot{root, nullptr});
    if (!rootsGiven_) roots_.push_back(WriteRoot{Chaine(cmd_.directory), nullptr});
    std::stable_sort(roots_.begin(), roots_.end(),
                     [](const WriteRoot& a, const WriteRoot& b) { return a.windows.Length() > b.windows.Length(); });
    linkMetBelow_ = nullptr;
    extracted_ = 0;
    result = ExtractAll(selected);
    if (result == EUnzipCmd::eOk) result = CheckRootsInPlace();
    cmd_.extracted_ = extracted_.load();
    if (DirectoryBelow* const below = linkMetBelow_.load()) cmd_.linkMet_ = Chaine(below->LinkMet().c_str());
    directoriesMade_.clear();
    roots_.clear();
    return result;
}

// The space the selected files declare, in blocks of the file system that will hold
// them, against what it has free: an archive that cannot fit is not begun.
int EUnzipWork::CheckFreeSpace(const std::vector<Selected>& selected, const std::string& directoryPosix) {
    std::uint64_t available = 0, block = 0;
    if (!FreeSpaceOf(directoryPosix, available, block))
        return EUnzipCmd::eOk;  // nothing to measure: the writes will tell
    std::uint64_t needed = 0;
    for (const Selected& entry : selected) {
        if (entry.isDirectory) continue;
        const std::uint64_t size = EntryOf(entry).size;
        const std::uint64_t blocks = size / block + (size % block != 0 ? 1 : 0);
        needed = SaturatingAdd(needed, blocks > UINT64_MAX / block ? UINT64_MAX : blocks * block);
    }
    cmd_.requiredBytes_ = needed;
    cmd_.availableBytes_ = available;
    return needed > available ? EUnzipCmd::eNoSpace : EUnzipCmd::eOk;
}

// The passwords to try and the open, checked archive.
int EUnzipWork::Prepare() {
    total_ = done_ = 0;
    lastOverall_ = lastFile_ = -1;
    lastFileEntry_ = UINT32_MAX;
    stopped_ = false;
    passwords_.clear();
    names_.clear();
    if (cmd_.decryptFlag != 0 && cmd_.password != nullptr && cmd_.password[0] != '\0') {
        const Chaine password(cmd_.password);
        passwords_.push_back(password.ToUtf8());
        if (passwords_.front() != password.Str()) passwords_.push_back(password.Str());  // as written by Windows tools
    }
    const int result = OpenArchive();
    if (result != EUnzipCmd::eOk) return result;
    cmd_.entryCount = static_cast<int>(layout_->entries.size());
    decoder_ = std::make_unique<EntryDecoder>(fd_, openPath_, *layout_, passwords_);
    return result;
}

// Headers that contradict the directory: no entry of this archive is trusted.
int EUnzipWork::RefuseDamaged() {
    if (problems_.empty()) return EUnzipCmd::eOk;
    const std::size_t at = problems_.front().entry;
    bool lossless = true;
    if (at != SIZE_MAX) cmd_.failedEntry_ = EntryName(at, lossless);
    return EUnzipCmd::eBadArchive;
}

int EUnzipWork::Run() {
    if (cmd_.operation != EUnzipCmd::eUnzipExtract && cmd_.operation != EUnzipCmd::eUnzipCount &&
        cmd_.operation != EUnzipCmd::eUnzipTest && cmd_.operation != EUnzipCmd::eUnzipInfo)
        return EUnzipCmd::eBadArguments;
    int result = Prepare();
    if (result == EUnzipCmd::eOk) result = RefuseDamaged();
    if (result != EUnzipCmd::eOk) return result;
    switch (cmd_.operation) {
    case EUnzipCmd::eUnzipCount: result = EUnzipCmd::eOk; break;
    case EUnzipCmd::eUnzipInfo: result = cmd_.entryIndex < 0 ? Test() : Info(); break;
    case EUnzipCmd::eUnzipTest: result = Test(); break;
    default: result = Extract(); break;
    }
    std::string().swap(names_);  // the operation's names are not kept to the next run
    return result;
}

Chaine EUnzipWork::FailedNameOf(const Selected& entry) const {
    if (plan_ == nullptr) return Chaine(NameOf(entry));
    bool lossless = true;
    return EntryName(entry.index, lossless);
}

// One pass over the directory: the names, and which entries no extraction writes.
int EUnzipWork::List(PTableau<Chaine>& names, bool& anyEncrypted) {
    names.RemoveAll();
    anyEncrypted = false;
    int result = Prepare();
    if (result == EUnzipCmd::eOk) result = RefuseDamaged();
    if (result != EUnzipCmd::eOk) return result;
    const std::size_t count = layout_->entries.size();
    names.Reserve(count);
    unextractable_.assign(count, false);
    for (std::size_t i = 0; i < count; ++i) {
        const Entry& entry = layout_->entries[i];
        bool lossless = true;
        names.Add(EntryName(i, lossless));
        anyEncrypted = anyEncrypted || entry.Encrypted();
        unextractable_[i] = !lossless || IsLink(entry);
    }
    listed_ = true;
    return EUnzipCmd::eOk;
}

// Whether another program holds the archive to write, as the platform layer's shared open
// would find it.
unsigned long EUnzipWork::HeldElsewhere() const {
    if (fd_ < 0) return ERROR_INVALID_HANDLE;
    return ReadableBesideOthers(fd_) ? 0 : ERROR_SHARING_VIOLATION;
}

int EUnzipWork::ExtractPlanned(EUnzipPlan& plan) {
    if (cmd_.directory == nullptr || cmd_.directory[0] == '\0') return EUnzipCmd::eBadArguments;
    int result = Prepare();
    if (result == EUnzipCmd::eOk) result = RefuseDamaged();
    if (result != EUnzipCmd::eOk) return result;
    if (!listed_) return EUnzipCmd::eBadArguments;  // the plan's entries are List's
    std::vector<Selected> selected;
    selected.reserve(plan.FileCount());
    for (std::size_t file = 0; file < plan.FileCount(); ++file) {
        const std::uint32_t index = plan.EntryOf(file);
        if (index >= layout_->entries.size()) return EUnzipCmd::eBadArguments;
        if (unextractable_[index]) {
            bool lossless = true;
            cmd_.failedEntry_ = EntryName(index, lossless);
            cmd_.failedIsLink_ = lossless && IsLink(layout_->entries[index]);
            return EUnzipCmd::eUnsafeEntry;
        }
        selected.push_back({index, static_cast<std::uint32_t>(file), false});
        total_ = SaturatingAdd(total_, layout_->entries[index].size);
    }
    if (selected.empty()) return EUnzipCmd::eOk;
    plan_ = &plan;
    result = ExtractSelected(selected);
    plan_ = nullptr;
    return result;
}

EUnzipCmd::EUnzipCmd(char const* archive, char const* directory, char const* specification)
    : archive_(archive), directory_(directory), specification_(specification) {
    archivePath = archive != nullptr ? archive_.c_str() : nullptr;
    this->directory = directory != nullptr ? directory_.c_str() : nullptr;
    this->specification = specification != nullptr ? specification_.c_str() : nullptr;
}

EUnzipCmd::~EUnzipCmd() = default;

void EUnzipCmd::AddWriteRoot(char const* directory) {
    if (directory != nullptr && directory[0] != '\0') writeRoots_.emplace_back(directory);
}

void EUnzipCmd::ClearWriteRoots() { writeRoots_.clear(); }

int EUnzipCmd::dunzip() {
    failedEntry_.Empty();
    failedIsLink_ = false;
    linkMet_.Empty();
    extracted_ = 0;
    requiredBytes_ = availableBytes_ = 0;
    try {
        if (!work_) work_ = std::make_unique<EUnzipWork>(*this);
        return work_->Run();
    } catch (const std::bad_alloc&) {
        return eNoMemory;
    }
}

int EUnzipCmd::Verify(std::vector<EUnzipProblem>& problems) {
    failedEntry_.Empty();
    failedIsLink_ = false;
    extracted_ = 0;
    try {
        if (!work_) work_ = std::make_unique<EUnzipWork>(*this);
        return work_->Verify(problems);
    } catch (const std::bad_alloc&) {
        return eNoMemory;
    }
}

int EUnzipCmd::List(PTableau<Chaine>& names, bool& anyEncrypted) {
    failedEntry_.Empty();
    failedIsLink_ = false;
    try {
        if (!work_) work_ = std::make_unique<EUnzipWork>(*this);
        return work_->List(names, anyEncrypted);
    } catch (const std::bad_alloc&) {
        names.RemoveAll();
        return eNoMemory;
    }
}

unsigned long EUnzipCmd::HeldElsewhere() { return work_ ? work_->HeldElsewhere() : ERROR_INVALID_HANDLE; }

int EUnzipCmd::ExtractPlanned(EUnzipPlan& plan) {
    failedEntry_.Empty();
    failedIsLink_ = false;
    linkMet_.Empty();
    extracted_ = 0;
    requiredBytes_ = availableBytes_ = 0;
    try {
        if (!work_) work_ = std::make_unique<EUnzipWork>(*this);
        return work_->ExtractPlanned(plan);
    } catch (const std::bad_alloc&) {
        return eNoMemory;
    }
}

int EUnzipCmd::Count(int& count) {
    operation = eUnzipCount;
    const int result = dunzip();
    count = result == eOk ? entryCount : 0;
    return result;
}

int EUnzipCmd::GetEntryInfo(int index, EUnzipEntryInfo& info) {
    operation = eUnzipInfo;
    entryIndex = index;
    entryInfo = &info;
    return dunzip();
}

int EUnzipCmd::Test() {
    operation = eUnzipTest;
    return dunzip();
}

int EUnzipCmd::Extract() {
    operation = eUnzipExtract;
    return dunzip();
}

bool EUnzipCmd::IsSafeEntryName(Chaine const& name) { return ziptext::IsSafeRelativeName(name); }

Chaine EUnzipCmd::GetErrorMessage(int code) {
    // The texts are Windows-1252, as every text of the system.
    std::string_view text;
    switch (code) {
    case eOk: text = "Aucune erreur."; break;
    case eBadArchive: text = "L'archive est endommagée : une erreur a été détectée dans ses données."; break;
    case eNoMemory: text = "Mémoire insuffisante pour lire l'archive."; break;
    case eCannotOpen:
        text = "Impossible d'ouvrir l'archive : le fichier est introuvable, illisible ou n'est pas une archive ZIP.";
        break;
    case eBadArguments: text = "Commande de décompression incorrecte."; break;
    case eWriteError: text = "Erreur d'écriture d'un fichier extrait de l'archive."; break;
    case eCannotCreate: text = "Impossible de créer un fichier ou un répertoire de destination."; break;
    case eWrongPassword: text = "Le mot de passe est incorrect."; break;
    case eNoPassword: text = "L'archive est protégée par un mot de passe, aucun mot de passe n'a été donné."; break;
    case eDiskFull: text = "Le disque de destination est plein."; break;
    case eTruncated: text = "L'archive est incomplète : fin de fichier inattendue."; break;
    case eCancelled: text = "La décompression a été interrompue."; break;
    case eUnsupported:
        text = "L'archive utilise une méthode de compression ou de chiffrement non prise en charge.";
        break;
    case eNoSpace: text = "L'espace libre de la destination ne suffit pas pour les fichiers à restaurer."; break;
    case eUnsafeEntry:
        text =
            "L'archive contient un fichier dont le nom est invalide ou sort du répertoire de destination : elle n'a pas été extraite.";
        break;
    default: return Chaine::Format("Erreur inconnue lors de la décompression (code %d).", code);
    }
    return Chaine::FromUtf8(text);
}

Chaine EUnzipCmd::ErrorMessage(int code) const {
    if (code == eUnsafeEntry && !linkMet_.IsEmpty()) {
        const Chaine name = ziptext::PrintableName(linkMet_);
        return Chaine::Format(Chaine::FromUtf8("« %s » est un lien symbolique : l'extraction s'est arrêtée sans rien "
                                               "écrire au travers.")
                                  .c_str(),
                              name.c_str());
    }
    if (code == eUnsafeEntry && !failedEntry_.IsEmpty()) {
        const Chaine name = ziptext::PrintableName(failedEntry_);
        const char* format = failedIsLink_
                                 ? "L'archive contient un lien symbolique, « %s », qu'une restauration ne crée pas : "
                                   "elle n'a pas été extraite."
                                 : "L'archive contient un fichier dont le nom est invalide ou sort du répertoire de "
                                   "destination, « %s » : elle n'a pas été extraite.";
        return Chaine::Format(Chaine::FromUtf8(format).c_str(), name.c_str());
    }
    if (code != eNoSpace) return GetErrorMessage(code);
    return Chaine::FromUtf8("L'espace libre de la destination ne suffit pas : les fichiers à restaurer demandent " +
                            FrenchSize(requiredBytes_) + ", la destination n'a que " + FrenchSize(availableBytes_) +
                            " de libre.");
}
