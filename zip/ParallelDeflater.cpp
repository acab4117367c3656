#include "zip/ParallelDeflater.h"

#include "zip/HeldFile.h"

#include "platform/ArchiveFiles.h"

#include <libdeflate.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <system_error>

ParallelDeflater::ParallelDeflater(int level, unsigned threads, std::size_t chunkSize)
    : level_(level), chunkSize_(std::max<std::size_t>(chunkSize, 1)) {
    threadCount_ = threads != 0 ? threads : std::max(1u, std::thread::hardware_concurrency());
    // Two chunks per worker keep every worker busy while the writer catches up;
    // small files may be many more, up to the same number of bytes. Four batches of
    // small files per worker are enough too (the writer takes a batch far faster than
    // a worker compresses one), and keep fewer compressed results waiting.
    maxBytes_ = 2ull * threadCount_ * chunkSize_;
    maxJobs_ = 4ull * threadCount_;
}

ParallelDeflater::ParallelDeflater(int level, Opener opener, unsigned threads) : ParallelDeflater(level, threads) {
    opener_ = std::move(opener);
}

ParallelDeflater::~ParallelDeflater() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        pending_.clear();
    }
    workReady_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    for (std::size_t file = 0; file < files_.size(); ++file)
        CloseOwnFd(file);  // a stopped run leaves files whose last chunk was never taken
}

int ParallelDeflater::SharedFd(std::size_t file, int& error) {
    std::lock_guard lock(mutex_);
    File& f = files_[file];
    if (f.ownFd == File::kNotOpened) {
        const int fd = Open(file);
        f.ownFd = fd >= 0 ? fd : File::kFailed - errno;
    }
    error = f.ownFd <= File::kFailed ? File::kFailed - f.ownFd : 0;
    return f.ownFd >= 0 ? f.ownFd : -1;
}

void ParallelDeflater::CloseOwnFd(std::size_t file) {
    File& f = files_[file];
    if (f.ownFd < 0) return;
    CloseDescriptor(f.ownFd);
    f.ownFd = File::kClosed;
}

int ParallelDeflater::Open(std::size_t file) const {
    if (file < paths_.size() && !paths_[file].empty()) return OpenHeldFile(paths_[file]);
    if (opener_) return opener_(file);
    errno = ENOENT;
    return -1;
}

std::size_t ParallelDeflater::Add(std::string posixPath, std::uint64_t size, int heldFd) {
    const std::size_t index = Add(size, heldFd);
    paths_.resize(index + 1);
    paths_[index] = std::move(posixPath);
    return index;
}

std::size_t ParallelDeflater::Add(std::uint64_t size, int heldFd, std::uint64_t stamp) {
    static_assert(sizeof(File) <= 24, "one per file of archives of a million files");
    File file;
    file.size = size;
    file.stamp = stamp;
    file.heldFd = heldFd;
    files_.push_back(file);
    return files_.size() - 1;
}

void ParallelDeflater::Start() {
    std::uint64_t chunks = 0;
    for (const File& file : files_) chunks += std::max<std::uint64_t>(1, (file.size + chunkSize_ - 1) / chunkSize_);
    const std::uint64_t wanted = std::min<std::uint64_t>(threadCount_, chunks);
    {
        std::lock_guard lock(mutex_);
        Refill();
    }
    // Without a worker (none could be started) Take compresses every chunk itself.
    try {
        for (std::uint64_t i = 0; i < wanted; ++i) workers_.emplace_back(&ParallelDeflater::Work, this);
    } catch (const std::system_error&) {}
}

void ParallelDeflater::Refill() {
    bool added = false;
    while (nextFile_ < files_.size() && window_.size() < maxJobs_ && (bytesInFlight_ < maxBytes_ || window_.empty())) {
        const File& file = files_[nextFile_];
        auto job = std::make_unique<Job>();
        job->file = nextFile_;
        job->offset = nextOffset_;
        job->length = static_cast<std::size_t>(std::min<std::uint64_t>(chunkSize_, file.size - nextOffset_));
        job->last = nextOffset_ + job->length >= file.size;
        nextOffset_ += job->length;
        if (job->last) {
            ++nextFile_;
            nextOffset_ = 0;
            // Whole small files that follow join the job while it stays below one chunk.
            while (job->offset == 0 && nextFile_ < files_.size() && job->fileCount < kBatchFiles &&
                   job->length + files_[nextFile_].size <= chunkSize_ / 4) {
                job->length += static_cast<std::size_t>(files_[nextFile_].size);
                ++job->fileCount;
                ++nextFile_;
            }
        }
        bytesInFlight_ += job->length;
        pending_.push_back(job.get());
        window_.push_back(std::move(job));
        added = true;
    }
    if (added) workReady_.notify_all();  // a new window holds several jobs at once
}

void ParallelDeflater::Work() {
    ChunkDeflater deflater(level_);
    std::vector<unsigned char> buffer;
    std::unique_lock lock(mutex_);
    for (;;) {
        workReady_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
        if (stopping_) return;
        Job* job = pending_.front();
        pending_.pop_front();
        job->started = true;
        lock.unlock();
        Run(*job, deflater, buffer);
        lock.lock();
        job->done = true;
        jobDone_.notify_all();
    }
}

void ParallelDeflater::Run(Job& job, ChunkDeflater& deflater, std::vector<unsigned char>& buffer) {
    job.results.resize(job.fileCount);
    if (job.fileCount == 1) {
        RunChunk(job.file, job.offset, job.length, job.last, job.results[0], deflater, buffer);
        return;
    }
    for (std::size_t i = 0; i < job.fileCount; ++i) {
        const std::size_t file = job.file + i;
        RunChunk(file, 0, static_cast<std::size_t>(files_[file].size), true, job.results[i], deflater, buffer);
    }
}

void ParallelDeflater::RunChunk(std::size_t file, std::uint64_t offset, std::size_t length, bool last,
                                DeflatedChunk& out, ChunkDeflater& deflater, std::vector<unsigned char>& buffer) {
    out.length = length;
    out.last = last;
    const std::size_t dictionary = static_cast<std::size_t>(std::min<std::uint64_t>(offset, ChunkDeflater::kWindow));
    try {
        buffer.resize(dictionary + length);
        // A held file is read through its descriptor; a file of one chunk is opened
        // for that chunk; the chunks of a larger one share one descriptor, never a
        // reopen by path that could meet another file or another state.
        const bool whole = offset == 0 && last;
        int openError = 0;
        int fd = files_[file].heldFd;
        if (fd < 0) fd = whole ? Open(file) : SharedFd(file, openError);
        if (fd < 0) {
            out.error = openError != 0 ? openError : errno;
            return;
        }
        const bool read = ReadHeldFile(fd, buffer.data(), buffer.size(), offset - dictionary);
        const int readError = errno;
        if (!last) BetweenChunkReads();
        // Still the state it was listed in, so no other program wrote a byte of it
        // before the end of this read (a shortened file is a changed one, too).
        const bool unchanged = files_[file].stamp == 0 || HeldFileUnchanged(fd, files_[file].stamp);
        if (whole && files_[file].heldFd < 0) CloseDescriptor(fd);
        if (!unchanged) {
            out.error = kHeldFileChanged;
            return;
        }
        if (!read) {
            out.error = readError != 0 ? readError : EIO;
            return;
        }
        const unsigned char* data = buffer.data() + dictionary;
        out.crc = libdeflate_crc32(0, data, length);  // the same CRC-32 as zlib's, several times faster
        // An empty file gets the one empty final block that zlib writes for it.
        if (length == 0)
            out.data.assign({0x03, 0x00});
        else if (!deflater.Deflate(buffer.data(), dictionary, data, length, last, out.data))
            out.error = ENOMEM;
        if (out.error == 0 && !Encrypt(offset, last, out)) out.error = ENOMEM;
    } catch (const std::bad_alloc&) {
        out.error = ENOMEM;
    }
}

// A file's keys on its first chunk; the whole entry's data when that chunk is the file.
bool ParallelDeflater::Encrypt(std::uint64_t offset, bool last, DeflatedChunk& out) const {
    if (password_.empty() || offset != 0) return true;
    if (!out.aes.Start(password_, winzipaes::kWriteStrength)) return false;
    if (!last) return true;
    out.aes.Update(out.data.data(), out.data.size());
    return out.aes.Finish();
}

bool ParallelDeflater::Take(std::size_t index, DeflatedChunk& chunk) {
    std::unique_lock lock(mutex_);
    if (window_.empty() || window_.front()->file + window_.front()->taken != index) return false;
    Job& job = *window_.front();
    if (!job.started) {
        // No worker has reached it yet (or there is none): compress it here.
        pending_.erase(std::find(pending_.begin(), pending_.end(), &job));
        job.started = true;
        lock.unlock();
        if (ownDeflater_ == nullptr) ownDeflater_ = std::make_unique<ChunkDeflater>(level_);
        Run(job, *ownDeflater_, ownBuffer_);
        lock.lock();
        job.done = true;
    }
    jobDone_.wait(lock, [&job] { return job.done; });
    chunk = std::move(job.results[job.taken]);
    if (chunk.last) CloseOwnFd(job.file + job.taken);
    if (++job.taken < job.fileCount) return true;
    bytesInFlight_ -= job.length;
    window_.pop_front();
    Refill();
    return true;
}
