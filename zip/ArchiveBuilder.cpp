#include "zip/ArchiveBuilder.h"

#include "zip/ArchiveOutput.h"
#include "zip/ChunkDeflater.h"
#include "zip/HeldFile.h"
#include "zip/ParallelDeflater.h"
#include "zip/ZipWriter.h"

#include "platform/ArchiveFiles.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace {

// Compressed data goes to the archive in slices of this size, each followed by a
// progress report, so a large chunk still moves the file's percentage smoothly.
constexpr std::size_t kProgressSlice = 64 * 1024;

// General-purpose flag bits 1 and 2 that name the deflate level.
std::uint16_t DeflateLevelFlags(int level) {
    if (level < 3) return 2 << 1;
    return level > 7 ? 1 << 1 : 0;
}

// A descriptor closed at the end of a scope when it was opened there.
struct OwnedFd {
    int fd;
    bool own;
    ~OwnedFd() {
        if (own) CloseDescriptor(fd);
    }
};

}  // namespace

// What one Finish works with.
struct ArchiveBuilder::Run {
    ZipWriter& writer;
    Progress* progress;
    std::unique_ptr<ParallelDeflater> deflater;  // level > 0: compresses the files ahead
    std::unique_ptr<ChunkDeflater> ownDeflater;  // for a file read again on this thread
    std::vector<unsigned char> buffer;
    std::uint64_t reported = 0;  // of the current file
    std::size_t item = 0;        // the current file
    bool stopped = false;
};

ArchiveBuilder::ArchiveBuilder(std::string destination, Options options, Opener opener)
    : destination_(std::move(destination)), options_(std::move(options)), opener_(std::move(opener)) {}

ArchiveBuilder::~ArchiveBuilder() {
    if (synced_.valid()) synced_.wait();
}

std::size_t ArchiveBuilder::Add(std::string_view name, int heldFile, std::uint64_t size, std::time_t time,
                                std::uint64_t stamp) {
    // A name no ZIP header holds is kept empty, so the entry is passed over, never cut.
    const bool fits = name.size() <= 0xFFFF && names_.size() + name.size() <= UINT32_MAX;
    const auto length = static_cast<std::uint16_t>(fits ? name.size() : 0);
    items_.push_back({size, static_cast<std::int64_t>(time), stamp, static_cast<std::uint32_t>(names_.size()), length,
                      heldFile, false});
    names_.append(name.substr(0, length));
    return items_.size() - 1;
}

std::size_t ArchiveBuilder::AddDirectory(std::string_view name, std::time_t time) {
    const std::size_t index = Add(name, -1, 0, time, 0);
    items_[index].directory = true;
    return index;
}

const std::string& ArchiveBuilder::TemporaryPath() const {
    static const std::string none;
    return output_ != nullptr ? output_->TemporaryPath() : none;
}

bool ArchiveBuilder::Displaced() const { return output_ != nullptr && output_->Displaced(); }

ZipResult ArchiveBuilder::Fail(ZipResult result, std::size_t entry, int error) {
    failedEntry_ = entry;
    error_ = error;
    return result;
}

ZipResult ArchiveBuilder::Finish(Progress* progress) {
    if (output_ != nullptr || options_.level < 0 || options_.level > 9 || options_.comment.size() > 0xFFFF)
        return ZipResult::eCannotCreate;
    output_ = std::make_unique<ArchiveOutput>(destination_);
    if (!output_->Create()) {
        error_ = output_->Error();
        return error_ == ENOMEM ? ZipResult::eNoMemory : ZipResult::eCannotCreate;
    }
    // The listing's spare capacity goes before the writer's records grow beside it, and
    // the writer keeps places in the names rather than a second copy of them.
    items_.shrink_to_fit();
    names_.shrink_to_fit();
    ZipWriter writer(*output_, options_.password, items_.size());
    writer.ShareNames(names_);
    Run run{writer, progress, nullptr, nullptr, {}, 0, 0, false};
    ZipResult result = WriteAll(run);
    run.deflater.reset();  // its workers end here
    if (result == ZipResult::eOk && !writer.Finish(options_.comment)) result = WriterFailure(run);
    count_ = writer.Count();
    // What the writing needed per entry goes before the caller reads the archive back.
    std::vector<Item>().swap(items_);
    std::string().swap(names_);
    std::vector<std::uint32_t>().swap(deflated_);
    if (result != ZipResult::eOk) return result;
    if (!output_->Flush()) return WriterFailure(run);
    ArchiveOutput& output = *output_;
    synced_ = std::async(std::launch::async, [&output] { return output.Sync(); });
    finished_ = true;
    return ZipResult::eOk;
}

ZipResult ArchiveBuilder::Commit() {
    if (!finished_) return ZipResult::eCannotCreate;
    finished_ = false;
    if (!synced_.get()) {
        error_ = output_->Error();
        return IsNoSpaceError(error_) ? ZipResult::eDiskFull : ZipResult::eWriteError;
    }
    if (output_->Replace()) return ZipResult::eOk;
    error_ = output_->Error();
    return ZipResult::eCannotCreate;
}

ZipResult ArchiveBuilder::WriterFailure(const Run& run) {
    if (run.stopped) return ZipResult::eCancelled;
    error_ = run.writer.Error() != 0 ? run.writer.Error() : output_->Error();
    if (error_ == ENOMEM) return ZipResult::eNoMemory;
    return IsNoSpaceError(error_) ? ZipResult::eDiskFull : ZipResult::eWriteError;
}

int ArchiveBuilder::OpenItem(std::size_t index) const {
    const Item& item = items_[index];
    if (item.heldFd >= 0) return item.heldFd;
    if (!opener_) {
        errno = ENOENT;
        return -1;
    }
    return opener_(index);
}

ZipResult ArchiveBuilder::WriteAll(Run& run) {
    if (options_.level > 0) {
        run.deflater = std::make_unique<ParallelDeflater>(
            options_.level, [this](std::size_t file) { return OpenItem(deflated_[file]); }, options_.threads);
        if (!options_.password.empty()) run.deflater->EncryptWith(options_.password);
        run.deflater->Reserve(items_.size());
        deflated_.reserve(items_.size());
        for (std::size_t i = 0; i < items_.size(); ++i) {
            if (items_[i].directory) continue;
            run.deflater->Add(items_[i].size, items_[i].heldFd, items_[i].stamp);
            deflated_.push_back(static_cast<std::uint32_t>(i));
        }
        run.deflater->Start();
    }
    std::size_t nextDeflated = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const Item& item = items_[i];
        const std::string_view name = NameOf(item);
        // An empty name, or the same name twice: the first entry keeps it.
        if (name.empty() || name == "/" || run.writer.Contains(name)) {
            if (run.deflater != nullptr && !item.directory) Drain(run, nextDeflated++);
            if (run.progress != nullptr) run.progress->Skipped(i);
            continue;
        }
        const ZipResult result = WriteItem(run, i, nextDeflated);
        if (result != ZipResult::eOk) return result;
    }
    return run.writer.Count() == 0 ? ZipResult::eEmpty : ZipResult::eOk;
}

// A file whose chunks will not be written (or not all): they are taken all the same,
// failed ones too, since the deflater hands the files over in order.
void ArchiveBuilder::Drain(Run& run, std::size_t deflated) {
    DeflatedChunk chunk;
    while (run.deflater->Take(deflated, chunk) && !chunk.last) {}
}

ZipResult ArchiveBuilder::WriteItem(Run& run, std::size_t index, std::size_t& nextDeflated) {
    const Item& item = items_[index];
    ZipWriter::Entry entry;
    entry.name = NameOf(item);
    entry.mtime = static_cast<std::time_t>(item.time);
    entry.size = item.size;
    entry.directory = item.directory;
    entry.method = options_.level == 0 ? ZipWriter::kStored : ZipWriter::kDeflated;
    entry.levelFlags = options_.level == 0 ? 0 : DeflateLevelFlags(options_.level);
    if (item.directory) return run.writer.Begin(entry) && run.writer.End(0) ? ZipResult::eOk : WriterFailure(run);
    run.item = index;
    run.reported = 0;
    if (run.progress != nullptr && !run.progress->Advanced(index, 0, item.size)) return ZipResult::eCancelled;
    ZipResult result =
        run.deflater == nullptr ? WriteSequentially(run, index) : WriteDeflated(run, index, nextDeflated++);
    // A file that changed while it was read is read again until one read sees a single state.
    for (int attempt = 0; result == ZipResult::eChanged && attempt < kRereads; ++attempt) {
        run.reported = 0;
        result = WriteSequentially(run, index);
    }
    if (result == ZipResult::eChanged || result == ZipResult::eCannotRead) failedEntry_ = index;
    return result;
}

// Writes a piece of the entry's data (length bytes of the file from fileDone on,
// compressed or not) in slices, each followed by a progress report.
ZipResult ArchiveBuilder::WritePiece(Run& run, unsigned char* data, std::size_t size, std::uint64_t fileDone,
                                     std::uint64_t length, std::uint64_t fileSize) {
    const auto report = [&run](std::uint64_t done, std::uint64_t total) {
        if (run.progress != nullptr && !run.progress->Advanced(run.item, done, total)) run.stopped = true;
        return !run.stopped;
    };
    if (size == 0) return report(fileDone, fileSize) ? ZipResult::eOk : ZipResult::eCancelled;
    for (std::size_t position = 0; position < size;) {
        const std::size_t slice = std::min(kProgressSlice, size - position);
        if (!run.writer.Write(data + position, slice)) return WriterFailure(run);
        position += slice;
        const std::uint64_t done = fileDone + length * position / size;
        if (!report(done, fileSize)) return ZipResult::eCancelled;
        run.reported = done;
    }
    return ZipResult::eOk;
}

// The entry's data as the deflater compressed it, chunk after chunk. The local header is
// written once when the file is one chunk (its CRC and size are known), else patched at
// the end. eChanged, with nothing of the entry left in the archive, when the file changed
// while it was read.
ZipResult ArchiveBuilder::WriteDeflated(Run& run, std::size_t index, std::size_t deflated) {
    ZipWriter::Entry entry;
    const Item& item = items_[index];
    entry.name = NameOf(item);
    entry.mtime = static_cast<std::time_t>(item.time);
    entry.size = item.size;
    entry.method = ZipWriter::kDeflated;
    entry.levelFlags = DeflateLevelFlags(options_.level);
    DeflatedChunk chunk;
    std::uint64_t chunkStart = 0;
    std::uint32_t crc = 0;
    bool begun = false;
    do {
        if (!run.deflater->Take(deflated, chunk)) return ZipResult::eCannotRead;  // cannot happen: taken in order
        if (chunk.error == kHeldFileChanged) {
            if (!chunk.last) Drain(run, deflated);
            return !begun || run.writer.Abandon() ? ZipResult::eChanged : WriterFailure(run);
        }
        if (chunk.error == ENOMEM) return ZipResult::eNoMemory;
        if (chunk.error != 0) return Fail(ZipResult::eCannotRead, index, chunk.error);
        crc = static_cast<std::uint32_t>(crc32_combine(crc, chunk.crc, static_cast<z_off_t>(chunk.length)));
        if (!begun) {
            if (!run.writer.Begin(entry, chunk.last, chunk.crc, chunk.data.size(), &chunk.aes))
                return WriterFailure(run);
            begun = true;
        }
        const ZipResult written =
            WritePiece(run, chunk.data.data(), chunk.data.size(), chunkStart, chunk.length, entry.size);
        if (written != ZipResult::eOk) return written;
        chunkStart += chunk.length;
    } while (!chunk.last);
    return run.writer.End(crc) ? ZipResult::eOk : WriterFailure(run);
}

// The file read and written on this thread, chunk after chunk (deflated in the deflater's
// chunks, or stored at level 0), in the state it has now; eChanged, with nothing of the
// entry left in the archive, when that state did not last the read.
ZipResult ArchiveBuilder::WriteSequentially(Run& run, std::size_t index) {
    Item& item = items_[index];
    const OwnedFd file{OpenItem(index), item.heldFd < 0};
    if (file.fd < 0) return Fail(ZipResult::eCannotRead, index, errno);
    OpenFileFacts facts;
    if (!FactsOfOpenFile(file.fd, facts) || !facts.regular) return Fail(ZipResult::eCannotRead, index, errno);
    const std::uint64_t stamp = HeldFileStampOf(file.fd);
    const std::uint64_t size = facts.size;
    item.size = size;
    item.time = facts.modified;
    ZipWriter::Entry entry;
    entry.name = NameOf(item);
    entry.mtime = static_cast<std::time_t>(facts.modified);
    entry.size = size;
    const bool deflate = options_.level > 0;
    entry.method = deflate ? ZipWriter::kDeflated : ZipWriter::kStored;
    entry.levelFlags = deflate ? DeflateLevelFlags(options_.level) : 0;
    if (deflate && run.ownDeflater == nullptr) run.ownDeflater = std::make_unique<ChunkDeflater>(options_.level);
    const std::size_t chunkSize =
        deflate ? ParallelDeflater::kDefaultChunk : std::max<std::size_t>(options_.readBuffer, 4096);
    if (!run.writer.Begin(entry)) return WriterFailure(run);
    std::vector<unsigned char> compressed;
    std::uint32_t crc = 0;
    std::uint64_t done = 0;
    bool last = false;
    while (!last) {
        const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(chunkSize, size - done));
        last = done + length >= size;
        const auto dictionary =
            deflate ? static_cast<std::size_t>(std::min<std::uint64_t>(done, ChunkDeflater::kWindow)) : 0;
        run.buffer.resize(dictionary + length);
        const bool read = ReadHeldFile(file.fd, run.buffer.data(), run.buffer.size(), done - dictionary);
        const int readError = errno;
        if (!last) BetweenChunkReads();
        if (!HeldFileUnchanged(file.fd, stamp)) return run.writer.Abandon() ? ZipResult::eChanged : WriterFailure(run);
        if (!read) return Fail(ZipResult::eCannotRead, index, readError);
        unsigned char* data = run.buffer.data() + dictionary;
        crc = static_cast<std::uint32_t>(crc32_z(crc, data, length));
        if (deflate) {
            if (length == 0)
                compressed.assign({0x03, 0x00});
            else if (!run.ownDeflater->Deflate(run.buffer.data(), dictionary, data, length, last, compressed))
                return ZipResult::eNoMemory;
        }
        const ZipResult written = deflate ? WritePiece(run, compressed.data(), compressed.size(), done, length, size)
                                          : WritePiece(run, data, length, done, length, size);
        if (written != ZipResult::eOk) return written;
        done += length;
    }
    return run.writer.End(crc) ? ZipResult::eOk : WriterFailure(run);
}
