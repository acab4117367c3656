#include "host/utility/EZipCmd.h"

#include "host/utility/Wildcard.h"
#include "host/utility/zip/ArchiveOutput.h"
#include "host/utility/zip/HeldFile.h"
#include "host/utility/zip/LocalZone.h"
#include "host/utility/zip/ParallelDeflater.h"
#include "host/utility/zip/ZipText.h"
#include "platform/PathMap.h"
#include "platform/PosixFile.h"

#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

namespace {

// Before main: libzip's time conversions then keep the zone they loaded.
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

// Above this size an entry compressed ahead is written with ZIP64 sizes from the
// start: its deflate data may then exceed 4 GiB, which the local header written
// before the data must already allow.
constexpr zip_uint64_t kZip64Margin = 0xF0000000u;

}  // namespace

// One item to store: where it is read and under which name.
struct ZipItem {
    Chaine sourcePath;       // as listed (Windows)
    std::string posixPath;
    int heldFd = -1;         // the caller's open file (see EZipCmd::openProc), or -1
    Chaine entryName;        // Windows-1252, '/' separators
    bool isDirectory = false;
    zip_uint64_t size = 0;
    time_t mtime = 0;
};

// Runs one EZipCmd: gathers the items, adds them to a libzip archive through
// counting sources, and turns libzip's outcome into the command's result codes.
class EZipWriter {
public:
    explicit EZipWriter(EZipCmd& cmd) : cmd_(cmd) {}

    int Run();

    // Called by the file sources as data goes through.
    bool DataRead(const ZipItem& item, zip_uint64_t fileDone, zip_uint64_t bytes);
    void ReadFailed() { readFailed_ = true; }
    bool Stopped() const { return stopped_; }
    std::size_t BufferSize() const;
    ParallelDeflater& Deflater() { return *deflater_; }

private:
    int GatherItems();
    bool Describe(ZipItem& item, struct stat& st) const;
    void SendMessageSkipped(const Chaine& path, int code);
    bool Excluded(const Chaine& name) const;
    Chaine NameOf(const Chaine& sourcePath, bool isDirectory);
    int AddItems(zip_t* archive, const std::string& password);
    zip_source_t* NewSource(zip_t* archive, const ZipItem& item);
    int SetComment(zip_t* archive);
    int Close(zip_t* archive);
    int Replace(ArchiveOutput& output);
    bool ReportOverall(int percent);

    EZipCmd& cmd_;
    std::vector<ZipItem> items_;
    std::vector<std::string> excludes_;
    zip_uint64_t total_ = 0;
    zip_uint64_t done_ = 0;
    int lastOverall_ = -1;
    int lastFile_ = -1;
    const ZipItem* lastItem_ = nullptr;
    bool stopped_ = false;
    bool readFailed_ = false;
    std::unique_ptr<ParallelDeflater> deflater_;  // compresses the file entries ahead, when level > 0
    std::unique_ptr<EZipNameRecord> nameRecord_;  // reused: it holds two long paths
};

namespace {

// A file source that reads the item through POSIX calls and reports each read.
struct FileSource {
    EZipWriter* writer;
    const ZipItem* item;
    int fd = -1;
    zip_uint64_t done = 0;
    zip_error_t error;
};

zip_int64_t FileSourceProc(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* src = static_cast<FileSource*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        src->fd = src->item->heldFd >= 0 ? src->item->heldFd : OpenHeldFile(src->item->posixPath);
        if (src->fd < 0) {
            src->writer->ReadFailed();
            zip_error_set(&src->error, ZIP_ER_OPEN, errno);
            return -1;
        }
        src->done = 0;
        if (!src->writer->DataRead(*src->item, 0, 0)) {
            zip_error_set(&src->error, ZIP_ER_CANCELLED, 0);
            return -1;
        }
        return 0;
    case ZIP_SOURCE_READ: {
        ssize_t n;
        do {
            n = pread(src->fd, data, length, static_cast<off_t>(src->done));
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            src->writer->ReadFailed();
            zip_error_set(&src->error, ZIP_ER_READ, errno);
            return -1;
        }
        src->done += static_cast<zip_uint64_t>(n);
        if (!src->writer->DataRead(*src->item, src->done, static_cast<zip_uint64_t>(n))) {
            zip_error_set(&src->error, ZIP_ER_CANCELLED, 0);
            return -1;
        }
        return n;
    }
    case ZIP_SOURCE_CLOSE:
        if (src->fd >= 0 && src->fd != src->item->heldFd)
            close(src->fd);
        src->fd = -1;
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        st->size = src->item->size;
        st->mtime = src->item->mtime;
        return sizeof(*st);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&src->error, data, length);
    case ZIP_SOURCE_FREE:
        if (src->fd >= 0 && src->fd != src->item->heldFd)
            close(src->fd);
        zip_error_fini(&src->error);
        delete src;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&src->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// A file entry whose deflate data was compressed ahead by the writer's
// ParallelDeflater: libzip stores the data as it comes (the source declares
// deflate, and the CRC and sizes once read) and encrypts it when asked. Progress
// follows the compressed bytes handed over, in proportion within each chunk.
struct DeflatedSource {
    EZipWriter* writer;
    const ZipItem* item;
    std::size_t index;          // the item's file in the deflater
    int level;
    DeflatedChunk chunk;
    std::size_t position = 0;   // bytes of chunk.data handed over
    zip_uint64_t chunkStart = 0;  // uncompressed bytes before the chunk
    zip_uint64_t reported = 0;  // uncompressed bytes reported as read
    zip_uint32_t crc = 0;
    bool opened = false;
    bool finished = false;
    zip_error_t error;
};

zip_int64_t DeflatedFail(DeflatedSource* src, int zipError, int systemError)
{
    zip_error_set(&src->error, zipError, systemError);
    return -1;
}

// Makes sure chunk holds bytes to hand over; false at the end of the entry.
zip_int64_t DeflatedNextChunk(DeflatedSource* src)
{
    while (src->position == src->chunk.data.size()) {
        if (src->chunk.last) {
            // libzip frees its sources only at the end of the archive: let go
            // of the data now, or every entry's last chunk would stay in memory.
            src->chunk.data = std::vector<unsigned char>();
            src->position = 0;
            src->finished = true;
            return 0;
        }
        src->chunkStart += src->chunk.length;
        if (!src->writer->Deflater().Take(src->index, src->chunk))
            return DeflatedFail(src, ZIP_ER_INTERNAL, 0);
        src->position = 0;
        if (src->chunk.error == ENOMEM)
            return DeflatedFail(src, ZIP_ER_MEMORY, 0);
        if (src->chunk.error != 0) {
            src->writer->ReadFailed();
            return DeflatedFail(src, ZIP_ER_READ, src->chunk.error);
        }
        src->crc = static_cast<zip_uint32_t>(
            crc32_combine(src->crc, src->chunk.crc, static_cast<z_off_t>(src->chunk.length)));
    }
    return 1;
}

zip_int64_t DeflatedRead(DeflatedSource* src, void* data, zip_uint64_t length)
{
    const zip_int64_t more = DeflatedNextChunk(src);
    if (more <= 0)
        return more;
    const std::size_t n = static_cast<std::size_t>(
        std::min<zip_uint64_t>(length, src->chunk.data.size() - src->position));
    std::memcpy(data, src->chunk.data.data() + src->position, n);
    src->position += n;
    const zip_uint64_t done =
        src->chunkStart + src->chunk.length * src->position / src->chunk.data.size();
    const zip_uint64_t bytes = done - src->reported;
    src->reported = done;
    if (!src->writer->DataRead(*src->item, done, bytes))
        return DeflatedFail(src, ZIP_ER_CANCELLED, 0);
    return static_cast<zip_int64_t>(n);
}

// General-purpose flag bits 1 and 2 that name the deflate level, as libzip sets them.
zip_uint16_t DeflateLevelFlags(int level)
{
    if (level < 3)
        return 2 << 1;
    return level > 7 ? 1 << 1 : 0;
}

zip_int64_t DeflatedSourceProc(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* src = static_cast<DeflatedSource*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        if (src->opened)  // the chunks can be taken once only
            return DeflatedFail(src, ZIP_ER_INTERNAL, 0);
        src->opened = true;
        if (!src->writer->DataRead(*src->item, 0, 0))
            return DeflatedFail(src, ZIP_ER_CANCELLED, 0);
        return 0;
    case ZIP_SOURCE_READ:
        try {
            return DeflatedRead(src, data, length);
        } catch (const std::bad_alloc&) {
            return DeflatedFail(src, ZIP_ER_MEMORY, 0);
        }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->valid = ZIP_STAT_MTIME | ZIP_STAT_COMP_METHOD;
        st->mtime = src->item->mtime;
        st->comp_method = ZIP_CM_DEFLATE;
        // Without a size before the data, libzip writes ZIP64 sizes from the start.
        if (src->finished || src->item->size < kZip64Margin) {
            st->valid |= ZIP_STAT_SIZE;
            st->size = src->item->size;
        }
        if (src->finished) {
            st->valid |= ZIP_STAT_CRC;
            st->crc = src->crc;
        }
        return sizeof(*st);
    }
    case ZIP_SOURCE_GET_FILE_ATTRIBUTES: {
        if (length < sizeof(zip_file_attributes_t))
            return DeflatedFail(src, ZIP_ER_INVAL, 0);
        auto* attributes = static_cast<zip_file_attributes_t*>(data);
        attributes->valid |= ZIP_FILE_ATTRIBUTES_VERSION_NEEDED | ZIP_FILE_ATTRIBUTES_GENERAL_PURPOSE_BIT_FLAGS;
        attributes->version_needed = 20;
        attributes->general_purpose_bit_mask = 0x0006;
        attributes->general_purpose_bit_flags = DeflateLevelFlags(src->level);
        return sizeof(*attributes);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&src->error, data, length);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&src->error);
        delete src;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_GET_FILE_ATTRIBUTES, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        return DeflatedFail(src, ZIP_ER_OPNOTSUPP, 0);
    }
}

int CancelProc(zip_t*, void* state)
{
    return static_cast<EZipWriter*>(state)->Stopped() ? 1 : 0;
}


// Default entry name: the path without its drive (or UNC server and share) and
// without leading separators.
Chaine DefaultName(const Chaine& path)
{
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
    while (lead < name.Length() && name[lead] == '\\')
        ++lead;
    return name.Mid(lead);
}

}  // namespace

std::size_t EZipWriter::BufferSize() const
{
    return static_cast<std::size_t>(cmd_.bufferSize > 0 ? cmd_.bufferSize : kDefaultBuffer);
}

bool EZipWriter::ReportOverall(int percent)
{
    if (percent == lastOverall_)
        return true;
    lastOverall_ = percent;
    if (cmd_.overallProgress != nullptr && lastItem_ != nullptr &&
        cmd_.overallProgress(lastItem_->entryName.c_str(), percent, cmd_.overallProgressData) != 0)
        stopped_ = true;
    return !stopped_;
}

bool EZipWriter::DataRead(const ZipItem& item, zip_uint64_t fileDone, zip_uint64_t bytes)
{
    if (stopped_)
        return false;
    if (&item != lastItem_) {
        lastItem_ = &item;
        lastFile_ = -1;
    }
    done_ += bytes;
    int filePercent = 100;
    if (item.size > 0)
        filePercent = fileDone >= item.size ? 100 : static_cast<int>(fileDone * 100 / item.size);
    else if (lastFile_ < 0)
        filePercent = 0;  // an empty file reports 0 when opened and 100 at its end
    if (filePercent != lastFile_) {
        lastFile_ = filePercent;
        if (cmd_.fileProgress != nullptr &&
            cmd_.fileProgress(item.entryName.c_str(), filePercent, cmd_.fileProgressData) != 0)
            stopped_ = true;
    }
    if (!stopped_ && total_ > 0)
        ReportOverall(static_cast<int>((done_ > total_ ? total_ : done_) * 100 / total_));
    return !stopped_;
}

bool EZipWriter::Excluded(const Chaine& name) const
{
    for (const std::string& pattern : excludes_)
        if (WildcardMatch(pattern.c_str(), name.c_str()))
            return true;
    return false;
}

Chaine EZipWriter::NameOf(const Chaine& sourcePath, bool isDirectory)
{
    Chaine name;
    if (cmd_.nameProc != nullptr && sourcePath.Length() < kZipPathMax) {
        if (nameRecord_ == nullptr)
            nameRecord_ = std::make_unique<EZipNameRecord>();
        EZipNameRecord& record = *nameRecord_;
        record.name[0] = '\0';
        record.flags = 1;
        std::memcpy(record.sourcePath, sourcePath.c_str(), sourcePath.Length() + 1);
        cmd_.nameProc(&record, cmd_.nameData);
        record.name[sizeof record.name - 1] = '\0';
        name = record.name;
    }
    if (name.IsEmpty())
        name = DefaultName(sourcePath);
    name.Replace('\\', '/');
    while (name.StartsWith("/"))
        name = name.Mid(1);
    while (!name.IsEmpty() && name[name.Length() - 1] == '/')
        name.Truncate(name.Length() - 1);
    if (isDirectory && !name.IsEmpty())
        name += '/';
    return name;
}

int EZipWriter::GatherItems()
{
    if (cmd_.excludeFlag != 0)
        excludes_ = ziptext::SplitQuotedList(cmd_.excludeList);
    std::set<std::string> names;  // UTF-8 entry names already taken
    for (const std::string& listed : ziptext::SplitQuotedList(cmd_.itemList)) {
        ZipItem item;
        item.sourcePath = Chaine(listed);
        struct stat st {};
        if (!PathMap::ToPosix(item.sourcePath.c_str(), item.posixPath) || !Describe(item, st)) {
            SendMessageSkipped(item.sourcePath, kNothingToDo);
            continue;
        }
        item.isDirectory = S_ISDIR(st.st_mode);
        // A link is never followed: its target may lie outside what was chosen.
        if (!item.isDirectory && !S_ISREG(st.st_mode)) {
            SendMessageSkipped(item.sourcePath, kCannotRead);
            continue;
        }
        Chaine trimmed = item.sourcePath;
        trimmed.RemoveTrailingSeparators();
        if (!item.isDirectory && Excluded(trimmed.GetFileName()))
            continue;
        item.entryName = NameOf(item.sourcePath, item.isDirectory);
        if (item.entryName.IsEmpty())
            continue;  // a drive root has no name of its own
        if (!names.insert(item.entryName.ToUtf8()).second)
            continue;  // the same name twice: the first item keeps it
        item.size = item.isDirectory ? 0 : static_cast<zip_uint64_t>(st.st_size);
        item.mtime = st.st_mtime;
        total_ += item.size;
        items_.push_back(std::move(item));
    }
    return items_.empty() ? kNothingToDo : kOk;
}

// The item's type, size and time: from the caller's held file when there is one,
// else from the path itself (a link is described as a link).
bool EZipWriter::Describe(ZipItem& item, struct stat& st) const
{
    if (cmd_.openProc != nullptr) {
        void* const handle = cmd_.openProc(item.sourcePath.c_str(), cmd_.openData);
        item.heldFd = handle != nullptr ? PosixFileDescriptor(static_cast<HANDLE>(handle)) : -1;
        if (item.heldFd >= 0)
            return fstat(item.heldFd, &st) == 0;
    }
    return lstat(item.posixPath.c_str(), &st) == 0;
}

void EZipWriter::SendMessageSkipped(const Chaine& path, int code)
{
    cmd_.SendMessage(EZipCmd::eMsgSkipped, 0, code, reinterpret_cast<std::intptr_t>(path.c_str()));
}

// The source of a file entry: compressed ahead by the deflater, or (stored,
// or empty) read by libzip itself.
zip_source_t* EZipWriter::NewSource(zip_t* archive, const ZipItem& item)
{
    zip_source_t* source;
    if (deflater_ != nullptr && item.size > 0) {
        auto* state = new (std::nothrow) DeflatedSource{this, &item, 0, cmd_.level, {}, 0, 0, 0, 0, false, false, {}};
        if (state == nullptr)
            return nullptr;
        state->index = deflater_->Add(item.posixPath, item.size, item.heldFd);
        zip_error_init(&state->error);
        source = zip_source_function(archive, DeflatedSourceProc, state);
        if (source == nullptr) {
            zip_error_fini(&state->error);
            delete state;
        }
        return source;
    }
    auto* state = new (std::nothrow) FileSource{this, &item, -1, 0, {}};
    if (state == nullptr)
        return nullptr;
    zip_error_init(&state->error);
    source = zip_source_function(archive, FileSourceProc, state);
    if (source == nullptr) {
        zip_error_fini(&state->error);
        delete state;
    }
    return source;
}

int EZipWriter::AddItems(zip_t* archive, const std::string& password)
{
    if (cmd_.level > 0)
        deflater_ = std::make_unique<ParallelDeflater>(cmd_.level);
    for (const ZipItem& item : items_) {
        const std::string name = item.entryName.ToUtf8();
        zip_int64_t index;
        if (item.isDirectory) {
            index = zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            zip_source_t* source = NewSource(archive, item);
            if (source == nullptr)
                return kNoMemory;
            index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
            if (index < 0) {
                zip_source_free(source);
                return kNoMemory;
            }
            // Data compressed ahead keeps the default method, which takes the
            // source's own (deflate) and so is not compressed again.
            const bool ahead = deflater_ != nullptr && item.size > 0;
            const zip_int32_t method = cmd_.level == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
            if (!ahead && zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), method,
                                                   static_cast<zip_uint32_t>(cmd_.level)) != 0)
                return kBadArguments;
            if (!password.empty() &&
                zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index), ZIP_EM_AES_256,
                                        password.c_str()) != 0)
                return kNoMemory;
        }
        if (index < 0)
            return kNoMemory;
        zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), item.mtime, 0);
    }
    return kOk;
}

int EZipWriter::SetComment(zip_t* archive)
{
    if (cmd_.commentFlag == 0 || cmd_.comment == nullptr || cmd_.comment[0] == '\0')
        return kOk;
    const std::string utf8 = Chaine(cmd_.comment).ToUtf8();
    if (utf8.size() > 65535)
        return kBadComment;
    if (zip_set_archive_comment(archive, utf8.c_str(), static_cast<zip_uint16_t>(utf8.size())) != 0)
        return kBadComment;
    return kOk;
}

int EZipWriter::Close(zip_t* archive)
{
    if (zip_close(archive) == 0)
        return kOk;
    const int code = zip_error_code_zip(zip_get_error(archive));
    zip_discard(archive);
    if (stopped_ || code == ZIP_ER_CANCELLED)
        return kStopped;
    if (readFailed_)
        return kCannotRead;
    switch (code) {
    case ZIP_ER_MEMORY:
        return kNoMemory;
    case ZIP_ER_TMPOPEN:
    case ZIP_ER_OPEN:
    case ZIP_ER_RENAME:
        return kCannotCreate;
    default:
        return kWriteError;
    }
}

// The complete temporary archive, once synced and once the caller's check passed,
// replaces the destination in one rename; the directory is synced so the name
// survives a crash. The sync runs while the check reads the archive back.
int EZipWriter::Replace(ArchiveOutput& output)
{
    std::future<bool> synced = std::async(std::launch::async, [&output] { return output.Sync(); });
    int checked = 0;
    if (cmd_.checkProc != nullptr) {
        Chaine temporary;
        if (!PathMap::FromPosix(output.TemporaryPath(), temporary))
            checked = kCannotCreate;
        else if (cmd_.checkProc(temporary.c_str(), cmd_.checkData) != 0)
            checked = kCheckFailed;
    }
    if (!synced.get())
        return kWriteError;
    if (checked != 0)
        return checked;
    return output.Replace() ? kOk : kCannotCreate;
}

int EZipWriter::Run()
{
    if (cmd_.operation != EZipCmd::eZipAddItems || cmd_.archivePath == nullptr || cmd_.archivePath[0] == '\0' ||
        cmd_.level < 0 || cmd_.level > 9)
        return kBadArguments;
    std::string archivePosix;
    if (!PathMap::ToPosix(cmd_.archivePath, archivePosix))
        return kCannotCreate;
    struct stat st {};
    if (stat(archivePosix.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || (st.st_mode & 0222) == 0))
        return kCannotCreate;  // a directory, or a read-only file that Windows would not replace

    int result = GatherItems();
    if (result != kOk)
        return result;

    ArchiveOutput output(archivePosix);
    if (!output.Create())
        return output.Error() == ENOMEM ? kNoMemory : kCannotCreate;
    zip_error_t openError;
    zip_error_init(&openError);
    zip_t* archive = output.OpenArchive(&openError);
    const int error = zip_error_code_zip(&openError);
    zip_error_fini(&openError);
    if (archive == nullptr)
        return error == ZIP_ER_MEMORY ? kNoMemory : kCannotCreate;
    zip_register_cancel_callback_with_state(archive, CancelProc, nullptr, this);

    const std::string password =
        cmd_.encryptFlag != 0 && cmd_.password != nullptr ? Chaine(cmd_.password).ToUtf8() : std::string();
    result = AddItems(archive, password);
    if (result == kOk)
        result = SetComment(archive);
    if (result != kOk) {
        zip_discard(archive);
        return result;
    }
    if (deflater_ != nullptr)
        deflater_->Start();
    result = Close(archive);
    if (result == kOk)
        result = Replace(output);
    if (result == kOk) {
        if (lastItem_ == nullptr && !items_.empty())
            lastItem_ = &items_.back();
        ReportOverall(100);  // directories only, or empty files: the end is still reported
        cmd_.entryCount_ = static_cast<int>(items_.size());
    }
    return result;
}

EZipCmd::EZipCmd() = default;
EZipCmd::~EZipCmd() = default;

int EZipCmd::Message(int, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t)
{
    return 0;
}

int EZipCmd::SendMessage(int number, std::intptr_t v1, std::intptr_t v2, std::intptr_t v3)
{
    if (messageProc != nullptr)
        return messageProc(number, v1, v2, v3, 0, 0, this);
    return Message(number, v1, v2, v3, 0, 0);
}

int EZipCmd::dzip()
{
    entryCount_ = 0;
    int result;
    try {
        EZipWriter writer(*this);
        result = writer.Run();
    } catch (const std::bad_alloc&) {
        result = kNoMemory;
    }
    if (result != kOk)
        SendMessage(eMsgEnd, 0, result);
    return result;
}
