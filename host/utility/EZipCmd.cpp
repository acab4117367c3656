#include "host/utility/EZipCmd.h"

#include "host/utility/ArchiveReplacement.h"
#include "runtime/Wildcard.h"
#include "zip/ArchiveOutput.h"
#include "zip/HeldFile.h"
#include "zip/LocalZone.h"
#include "zip/ParallelDeflater.h"
#include "zip/ZipText.h"
#include "zip/ZipWriter.h"
#include "platform/PathMap.h"
#include "platform/PosixFile.h"

#include <zlib.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Before main: the DOS time conversions then keep the zone they loaded.
[[maybe_unused]] const bool kZoneKept = LocalZone::KeepLoaded();

constexpr int kOk = 0;
constexpr int kCheckFailed = 3;
constexpr int kNoMemory = 4;
constexpr int kBadComment = 7;
constexpr int kStopped = 9;
constexpr int kNothingToDo = 12;
constexpr int kWriteError = 14;
constexpr int kCannotCreate = 15;
constexpr int kBadArguments = 16;
constexpr int kCannotRead = 18;

constexpr int kDefaultBuffer = 128 * 1024;

// A file that changed while it was read is read again from its start up to this many
// times; then the run fails naming it rather than store a copy that may be torn.
constexpr int kRereads = 3;
constexpr int kChanged = -2;  // an attempt met a change (never a result of the run)

// Compressed data is handed to the archive in slices of this size, each followed by
// a progress report, so a large chunk still moves the file's percentage smoothly.
constexpr std::size_t kProgressSlice = 64 * 1024;

// General-purpose flag bits 1 and 2 that name the deflate level.
std::uint16_t DeflateLevelFlags(int level) {
    if (level < 3) return 2 << 1;
    return level > 7 ? 1 << 1 : 0;
}

// Default entry name: the path without its drive (or UNC server and share) and
// without leading separators.
Chaine DefaultName(const Chaine& path) {
    Chaine name = path;
    name.ReplaceSlashes();
    if (name.Length() >= 2 && name[1] == ':') {
        name = name.Mid(2);
    } else if (name.StartsWith("\\\\")) {
        int cut = name.Find('\\', 2);
        cut = cut < 0 ? -1 : name.Find('\\', static_cast<std::size_t>(cut) + 1);
        name = cut < 0 ? Chaine() : name.Mid(static_cast<std::size_t>(cut));
    }
    std::size_t lead = 0;
    while (lead < name.Length() && name[lead] == '\\') ++lead;
    return name.Mid(lead);
}

}  // namespace

// One item to store, kept small: there may be hundreds of thousands. Its path is
// a view into the caller's item list, which lives as long as the run.
struct ZipItem {
    std::string_view source;  // as listed (Windows-1252)
    std::uint64_t size = 0;
    std::int64_t mtime = 0;
    std::uint64_t stamp = 0;  // its state when listed (HeldFileStamp)
    int heldFd = -1;          // the caller's open file (see EZipCmd::openProc), or -1
    bool isDirectory = false;
};

// Runs one EZipCmd: gathers the items, writes them through a ZipWriter (file data
// compressed ahead by a ParallelDeflater), and turns the outcome into the
// command's result codes.
class EZipWriter {
public:
    explicit EZipWriter(EZipCmd& cmd) : cmd_(cmd) {}

    int Run();

private:
    int GatherItems();
    bool Describe(ZipItem& item, const Chaine& source, struct stat& st) const;
    void SendMessageSkipped(const Chaine& path, int code);
    bool Excluded(const Chaine& name) const;
    Chaine NameOf(const Chaine& sourcePath, bool isDirectory);
    int OpenItem(const ZipItem& item) const;
    int WriteArchive(ArchiveOutput& output, const std::string& comment, std::size_t& count);
    int WriteItems(ZipWriter& writer);
    int WriteItem(ZipWriter& writer, const ZipItem& item, const std::string& name, std::size_t& nextDeflated);
    int WriteDeflated(ZipWriter& writer, ZipWriter::Entry& entry, std::size_t index, std::uint64_t& reported);
    int WriteSequentially(ZipWriter& writer, const ZipItem& item, ZipWriter::Entry& entry, std::uint64_t& reported);
    int WritePiece(ZipWriter& writer, unsigned char* data, std::size_t size, std::uint64_t fileDone,
                   std::uint64_t length, std::uint64_t fileSize, std::uint64_t& reported);
    int Reread(ZipWriter& writer, const ZipItem& item, ZipWriter::Entry& entry, std::uint64_t& reported);
    void Drain(std::size_t index);
    int WriterFailure(const ZipWriter& writer) const;
    int CheckComment(std::string& utf8) const;
    int Replace(ArchiveOutput& output);
    bool DataRead(std::uint64_t fileDone, std::uint64_t fileSize, std::uint64_t bytes);
    bool ReportOverall(int percent);

    EZipCmd& cmd_;
    std::vector<ZipItem> items_;
    std::vector<std::uint32_t> deflated_;  // the item of each file of the deflater
    std::vector<std::string> excludes_;
    std::uint64_t total_ = 0;
    std::uint64_t done_ = 0;
    int lastOverall_ = -1;
    int lastFile_ = -1;
    Chaine currentName_;    // the entry being stored (Windows-1252, '/' separators)
    bool started_ = false;  // an entry's data was reported
    bool stopped_ = false;
    std::unique_ptr<ParallelDeflater> deflater_;  // compresses the file entries ahead, when level > 0
    std::unique_ptr<ChunkDeflater> ownDeflater_;  // for the files read again on this thread
    std::unique_ptr<EZipNameRecord> nameRecord_;  // reused: it holds two long paths
    std::vector<unsigned char> buffer_;           // stored entries' reads
};

static std::size_t ReadBufferSize(const EZipCmd& cmd) {
    return static_cast<std::size_t>(cmd.bufferSize > 0 ? cmd.bufferSize : kDefaultBuffer);
}

// The bar only moves forward: a file read again (or found larger than listed) holds it
// until the run passes its earlier mark.
bool EZipWriter::ReportOverall(int percent) {
    if (percent <= lastOverall_) return true;
    lastOverall_ = percent;
    if (cmd_.overallProgress != nullptr && started_ &&
        cmd_.overallProgress(currentName_.c_str(), percent, cmd_.overallProgressData) != 0)
        stopped_ = true;
    return !stopped_;
}

// Progress of the current entry: fileDone of its fileSize bytes read so far,
// bytes of them new. A file's first report is its 0%, an empty file's second its 100%;
// a file read again is not shown going back, its percentage waits for the new read.
bool EZipWriter::DataRead(std::uint64_t fileDone, std::uint64_t fileSize, std::uint64_t bytes) {
    if (stopped_) return false;
    started_ = true;
    done_ += bytes;
    int filePercent = 100;
    if (fileSize > 0)
        filePercent = fileDone >= fileSize ? 100 : static_cast<int>(fileDone * 100 / fileSize);
    else if (lastFile_ < 0)
        filePercent = 0;
    if (filePercent > lastFile_) {
        lastFile_ = filePercent;
        if (cmd_.fileProgress != nullptr &&
            cmd_.fileProgress(currentName_.c_str(), filePercent, cmd_.fileProgressData) != 0)
            stopped_ = true;
    }
    if (!stopped_ && total_ > 0) ReportOverall(static_cast<int>((done_ > total_ ? total_ : done_) * 100 / total_));
    return !stopped_;
}

bool EZipWriter::Excluded(const Chaine& name) const {
    for (const std::string& pattern : excludes_)
        if (WildcardMatch(pattern.c_str(), name.c_str())) return true;
    return false;
}

Chaine EZipWriter::NameOf(const Chaine& sourcePath, bool isDirectory) {
    Chaine name;
    if (cmd_.nameProc != nullptr && sourcePath.Length() < kZipPathMax) {
        if (nameRecord_ == nullptr) nameRecord_ = std::make_unique<EZipNameRecord>();
        EZipNameRecord& record = *nameRecord_;
        record.name[0] = '\0';
        record.flags = 1;
        std::memcpy(record.sourcePath, sourcePath.c_str(), sourcePath.Length() + 1);
        cmd_.nameProc(&record, cmd_.nameData);
        record.name[sizeof record.name - 1] = '\0';
        name = record.name;
    }
    if (name.IsEmpty()) name = DefaultName(sourcePath);
    name.Replace('\\', '/');
    while (name.StartsWith("/")) name = name.Mid(1);
    while (!name.IsEmpty() && name[name.Length() - 1] == '/') name.Truncate(name.Length() - 1);
    if (isDirectory && !name.IsEmpty()) name += '/';
    return name;
}

int EZipWriter::GatherItems() {
    if (cmd_.excludeFlag != 0) excludes_ = ziptext::SplitQuotedList(cmd_.excludeList);
    const std::vector<std::string_view> listed = ziptext::QuotedListItems(cmd_.itemList);
    items_.reserve(listed.size());
    for (const std::string_view source : listed) {
        ZipItem item;
        item.source = source;
        const Chaine path(source.data(), source.size());
        // A file of an excluded kind is passed over as listed, even when it is gone:
        // only what would have been stored is said to be missing.
        const bool listedAsFile = !source.empty() && source.back() != '\\' && source.back() != '/';
        if (listedAsFile && !excludes_.empty() && Excluded(path.GetFileName())) continue;
        struct stat st {};
        if (!Describe(item, path, st)) {
            SendMessageSkipped(path, kNothingToDo);
            continue;
        }
        item.isDirectory = S_ISDIR(st.st_mode);
        // A link is never followed: its target may lie outside what was chosen.
        if (!item.isDirectory && !S_ISREG(st.st_mode)) {
            SendMessageSkipped(path, kCannotRead);
            continue;
        }
        if (!item.isDirectory && !excludes_.empty()) {
            Chaine trimmed = path;
            trimmed.RemoveTrailingSeparators();
            if (Excluded(trimmed.GetFileName())) continue;
        }
        item.size = item.isDirectory ? 0 : static_cast<std::uint64_t>(st.st_size);
        item.mtime = st.st_mtime;
        item.stamp = item.isDirectory ? 0 : HeldFileStamp(st);
        total_ += item.size;
        items_.push_back(item);
    }
    return items_.empty() ? kNothingToDo : kOk;
}

// The item's type, size and time: from the caller's held file when there is one,
// else from the path itself (a link is described as a link).
bool EZipWriter::Describe(ZipItem& item, const Chaine& source, struct stat& st) const {
    if (cmd_.openDescriptorProc != nullptr) {
        item.heldFd = cmd_.openDescriptorProc(source.c_str(), cmd_.openData);
    } else if (cmd_.openProc != nullptr) {
        void* const handle = cmd_.openProc(source.c_str(), cmd_.openData);
        item.heldFd = handle != nullptr ? PosixFileDescriptor(static_cast<HANDLE>(handle)) : -1;
    }
    if (item.heldFd >= 0) return fstat(item.heldFd, &st) == 0;
    // The path as listed is almost always there as written: the lookup only when not.
    std::string posix;
    if (PathMap::AsWritten(source.c_str(), posix) && lstat(posix.c_str(), &st) == 0) return true;
    return PathMap::ToPosix(source.c_str(), posix) && lstat(posix.c_str(), &st) == 0;
}

// A file the caller does not hold, opened with the same locks (see HeldFile.h).
int EZipWriter::OpenItem(const ZipItem& item) const {
    if (item.heldFd >= 0) return item.heldFd;
    const std::string source(item.source);
    std::string posix;
    if (PathMap::AsWritten(source.c_str(), posix)) {
        const int fd = OpenHeldFile(posix);
        if (fd >= 0 || (errno != ENOENT && errno != ENOTDIR)) return fd;
    }
    if (!PathMap::ToPosix(source.c_str(), posix)) {
        errno = ENOENT;
        return -1;
    }
    return OpenHeldFile(posix);
}

void EZipWriter::SendMessageSkipped(const Chaine& path, int code) {
    cmd_.SendMessage(EZipCmd::eMsgSkipped, 0, code, reinterpret_cast<std::intptr_t>(path.c_str()));
}

int EZipWriter::WriterFailure(const ZipWriter& writer) const {
    if (stopped_) return kStopped;
    return writer.Error() == ENOMEM ? kNoMemory : kWriteError;
}

// A file whose chunks will not be written (or not all): they are taken all the same,
// failed ones too, since the deflater hands the files over in order.
void EZipWriter::Drain(std::size_t index) {
    DeflatedChunk chunk;
    while (deflater_->Take(index, chunk) && !chunk.last) {}
}

// Writes a piece of the entry's data (length bytes of the file from fileDone on,
// compressed or not) in slices, each followed by a progress report.
int EZipWriter::WritePiece(ZipWriter& writer, unsigned char* data, std::size_t size, std::uint64_t fileDone,
                           std::uint64_t length, std::uint64_t fileSize, std::uint64_t& reported) {
    if (size == 0) return DataRead(fileDone, fileSize, 0) ? kOk : kStopped;  // an empty file's 100%
    for (std::size_t position = 0; position < size;) {
        const std::size_t slice = std::min(kProgressSlice, size - position);
        if (!writer.Write(data + position, slice)) return WriterFailure(writer);
        position += slice;
        const std::uint64_t done = fileDone + length * position / size;
        if (!DataRead(done, fileSize, done - reported)) return kStopped;
        reported = done;
    }
    return kOk;
}

// The entry's data as the deflater compressed it, chunk after chunk. The local
// header is written once when the file is one chunk (its CRC and size are known),
// else patched at the end. kChanged, with nothing of the entry left in the archive,
// when the file changed while it was read.
int EZipWriter::WriteDeflated(ZipWriter& writer, ZipWriter::Entry& entry, std::size_t index, std::uint64_t& reported) {
    DeflatedChunk chunk;
    std::uint64_t chunkStart = 0;
    std::uint32_t crc = 0;
    bool begun = false;
    do {
        if (!deflater_->Take(index, chunk)) return kBadArguments;  // cannot happen: the files are taken in order
        if (chunk.error == kHeldFileChanged) {
            if (!chunk.last) Drain(index);
            return !begun || writer.Abandon() ? kChanged : WriterFailure(writer);
        }
        if (chunk.error == ENOMEM) return kNoMemory;
        if (chunk.error != 0) return kCannotRead;
        crc = static_cast<std::uint32_t>(crc32_combine(crc, chunk.crc, static_cast<z_off_t>(chunk.length)));
        if (!begun) {
            const bool whole = chunk.last;
            if (!writer.Begin(entry, whole, chunk.crc, chunk.data.size(), &chunk.aes)) return WriterFailure(writer);
            begun = true;
        }
        const int written =
            WritePiece(writer, chunk.data.data(), chunk.data.size(), chunkStart, chunk.length, entry.size, reported);
        if (written != kOk) return written;
        chunkStart += chunk.length;
    } while (!chunk.last);
    return writer.End(crc) ? kOk : WriterFailure(writer);
}

// The file read and written on this thread, chunk after chunk (deflated in the chunks
// of the deflater, or stored at level 0), in the state it has now; kChanged, with
// nothing of the entry left in the archive, when that state did not last the read.
int EZipWriter::WriteSequentially(ZipWriter& writer, const ZipItem& item, ZipWriter::Entry& entry,
                                  std::uint64_t& reported) {
    const int fd = OpenItem(item);
    if (fd < 0) return kCannotRead;
    struct Closer {
        int fd;
        bool own;
        ~Closer() {
            if (own) close(fd);
        }
    } closer{fd, fd != item.heldFd};
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return kCannotRead;
    const std::uint64_t stamp = HeldFileStamp(st);
    const auto size = static_cast<std::uint64_t>(st.st_size);
    total_ = total_ - entry.size + size;
    entry.size = size;
    entry.mtime = st.st_mtime;
    const bool deflate = cmd_.level > 0;
    if (deflate && ownDeflater_ == nullptr) ownDeflater_ = std::make_unique<ChunkDeflater>(cmd_.level);
    const std::size_t chunkSize = deflate ? ParallelDeflater::kDefaultChunk : ReadBufferSize(cmd_);
    if (!writer.Begin(entry)) return WriterFailure(writer);
    std::vector<unsigned char> compressed;
    std::uint32_t crc = 0;
    std::uint64_t done = 0;
    bool last = false;
    while (!last) {
        const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(chunkSize, size - done));
        last = done + length >= size;
        const auto dictionary =
            deflate ? static_cast<std::size_t>(std::min<std::uint64_t>(done, ChunkDeflater::kWindow)) : 0;
        buffer_.resize(dictionary + length);
        const bool read = ReadHeldFile(fd, buffer_.data(), buffer_.size(), done - dictionary);
        if (!last) BetweenChunkReads();
        if (!HeldFileUnchanged(fd, stamp)) return writer.Abandon() ? kChanged : WriterFailure(writer);
        if (!read) return kCannotRead;
        unsigned char* data = buffer_.data() + dictionary;
        crc = static_cast<std::uint32_t>(crc32_z(crc, data, length));
        if (deflate) {
            if (length == 0)
                compressed.assign({0x03, 0x00});
            else if (!ownDeflater_->Deflate(buffer_.data(), dictionary, data, length, last, compressed))
                return kNoMemory;
        }
        const int written = deflate
                                ? WritePiece(writer, compressed.data(), compressed.size(), done, length, size, reported)
                                : WritePiece(writer, data, length, done, length, size, reported);
        if (written != kOk) return written;
        done += length;
    }
    return writer.End(crc) ? kOk : WriterFailure(writer);
}

// A file that changed while it was read, read again until one read sees a single state;
// one that never holds still fails the run, named, so no torn copy is ever stored.
int EZipWriter::Reread(ZipWriter& writer, const ZipItem& item, ZipWriter::Entry& entry, std::uint64_t& reported) {
    for (int attempt = 0; attempt < kRereads; ++attempt) {
        done_ -= reported;  // the bytes start the file again; the shown percentages wait
        reported = 0;
        const int result = WriteSequentially(writer, item, entry, reported);
        if (result != kChanged) return result;
    }
    const Chaine path(item.source.data(), item.source.size());
    cmd_.SendMessage(EZipCmd::eMsgChanged, 0, kCannotRead, reinterpret_cast<std::intptr_t>(path.c_str()));
    return kCannotRead;
}

int EZipWriter::WriteItem(ZipWriter& writer, const ZipItem& item, const std::string& name, std::size_t& nextDeflated) {
    ZipWriter::Entry entry;
    entry.name = name;
    entry.mtime = static_cast<std::time_t>(item.mtime);
    entry.size = item.size;
    entry.directory = item.isDirectory;
    entry.method = cmd_.level == 0 ? ZipWriter::kStored : ZipWriter::kDeflated;
    entry.levelFlags = cmd_.level == 0 ? 0 : DeflateLevelFlags(cmd_.level);
    if (item.isDirectory) return writer.Begin(entry) && writer.End(0) ? kOk : WriterFailure(writer);
    lastFile_ = -1;
    if (!DataRead(0, item.size, 0))  // the file's 0%
        return kStopped;
    std::uint64_t reported = 0;
    const int result = deflater_ == nullptr ? WriteSequentially(writer, item, entry, reported)
                                            : WriteDeflated(writer, entry, nextDeflated++, reported);
    return result == kChanged ? Reread(writer, item, entry, reported) : result;
}

int EZipWriter::WriteItems(ZipWriter& writer) {
    std::size_t nextDeflated = 0;
    for (const ZipItem& item : items_) {
        const Chaine source(item.source.data(), item.source.size());
        const Chaine name = NameOf(source, item.isDirectory);
        const std::string utf8 = name.ToUtf8();
        // A drive root has no name of its own; the same name twice: the first item keeps it.
        if (name.IsEmpty() || writer.Contains(utf8)) {
            total_ -= item.size;
            if (deflater_ != nullptr && !item.isDirectory) Drain(nextDeflated++);
            continue;
        }
        currentName_ = name;
        const int result = WriteItem(writer, item, utf8, nextDeflated);
        if (result != kOk) return result;
    }
    return writer.Count() == 0 ? kNothingToDo : kOk;
}

int EZipWriter::CheckComment(std::string& utf8) const {
    if (cmd_.commentFlag == 0 || cmd_.comment == nullptr || cmd_.comment[0] == '\0') return kOk;
    utf8 = Chaine(cmd_.comment).ToUtf8();
    return utf8.size() > 65535 ? kBadComment : kOk;
}

// The complete temporary archive, once synced and once the caller's check passed,
// replaces the destination in one rename; the directory is synced so the name
// survives a crash. The sync runs while the check reads the archive back.
int EZipWriter::Replace(ArchiveOutput& output) {
    if (!output.Flush()) return kWriteError;
    std::future<bool> synced = std::async(std::launch::async, [&output] { return output.Sync(); });
    int checked = 0;
    if (cmd_.checkProc != nullptr) {
        Chaine temporary;
        if (!PathMap::FromPosix(output.TemporaryPath(), temporary))
            checked = kCannotCreate;
        else if (cmd_.checkProc(temporary.c_str(), cmd_.checkData) != 0)
            checked = kCheckFailed;
    }
    if (!synced.get()) return kWriteError;
    if (checked != 0) return checked;
    if (output.Replace()) return kOk;
    if (output.Displaced())
        cmd_.SendMessage(EZipCmd::eMsgDisplaced, 0, kCannotCreate, reinterpret_cast<std::intptr_t>(cmd_.archivePath));
    return kCannotCreate;
}

int EZipWriter::Run() {
    if (cmd_.operation != EZipCmd::eZipAddItems || cmd_.archivePath == nullptr || cmd_.archivePath[0] == '\0' ||
        cmd_.level < 0 || cmd_.level > 9)
        return kBadArguments;
    std::string archivePosix;
    if (!PathMap::ToPosix(cmd_.archivePath, archivePosix)) return kCannotCreate;
    if (!CanReplaceArchive(cmd_.archivePath)) return kCannotCreate;

    std::string comment;
    int result = CheckComment(comment);
    if (result == kOk) result = GatherItems();
    if (result != kOk) return result;

    ArchiveOutput output(archivePosix);
    if (!output.Create()) return output.Error() == ENOMEM ? kNoMemory : kCannotCreate;
    std::size_t count = 0;
    result = WriteArchive(output, comment, count);
    // What the writing needed per entry goes before the check reads the archive back,
    // and back to the system: the allocator would otherwise keep the pages of those
    // tables (and of the compressed chunks freed across threads) while the check
    // builds its own, and a backup of 100,000 files would hold both.
    std::vector<ZipItem>().swap(items_);
    std::vector<std::uint32_t>().swap(deflated_);
    malloc_trim(0);
    if (result == kOk) result = Replace(output);
    if (result == kOk) {
        started_ = true;
        ReportOverall(100);  // directories only, or empty files: the end is still reported
        cmd_.entryCount_ = static_cast<int>(count);
    }
    return result;
}

// Every entry, the central directory and the end records; count: the entries.
int EZipWriter::WriteArchive(ArchiveOutput& output, const std::string& comment, std::size_t& count) {
    const std::string password =
        cmd_.encryptFlag != 0 && cmd_.password != nullptr ? Chaine(cmd_.password).ToUtf8() : std::string();
    ZipWriter writer(output, password, items_.size());
    if (cmd_.level > 0) {
        deflater_ = std::make_unique<ParallelDeflater>(
            cmd_.level, [this](std::size_t file) { return OpenItem(items_[deflated_[file]]); });
        if (!password.empty()) deflater_->EncryptWith(password);
        deflater_->Reserve(items_.size());
        deflated_.reserve(items_.size());
        for (std::size_t i = 0; i < items_.size(); ++i) {
            if (items_[i].isDirectory) continue;
            deflater_->Add(items_[i].size, items_[i].heldFd, items_[i].stamp);
            deflated_.push_back(static_cast<std::uint32_t>(i));
        }
        deflater_->Start();
    }
    int result = WriteItems(writer);
    deflater_.reset();  // its workers end here
    if (result == kOk && !writer.Finish(comment)) result = WriterFailure(writer);
    count = writer.Count();
    return result;
}

EZipCmd::EZipCmd() = default;
EZipCmd::~EZipCmd() = default;

int EZipCmd::Message(int, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t) { return 0; }

int EZipCmd::SendMessage(int number, std::intptr_t v1, std::intptr_t v2, std::intptr_t v3) {
    if (messageProc != nullptr) return messageProc(number, v1, v2, v3, 0, 0, this);
    return Message(number, v1, v2, v3, 0, 0);
}

int EZipCmd::dzip() {
    entryCount_ = 0;
    int result;
    try {
        EZipWriter writer(*this);
        result = writer.Run();
    } catch (const std::bad_alloc&) {
        result = kNoMemory;
    }
    if (result != kOk) SendMessage(eMsgEnd, 0, result);
    return result;
}
