// ParallelDeflater: compresses a list of files ahead of the ZIP writer on a
// pool of worker threads.
//
// Every file is cut into chunks (one chunk for a small file) that the workers
// compress in any order into raw deflate (see ChunkDeflater); the writer takes
// them back in order, file after file, chunk after chunk, and concatenates
// them into each entry's data. Only a bounded window of chunks is in flight
// (by count and by uncompressed bytes), each read from disk by the worker that
// compresses it, so memory does not grow with the size of the files, and many
// small files are compressed ahead at once. Consecutive small files are handed
// out together, one job for up to kBatchFiles of them, so that the threads meet
// at the lock once per batch rather than once per file.
//
// With a password, the workers also derive each file's AES keys from a new salt
// (the costly part of an encrypted entry), and encrypt and authenticate a file of
// one chunk whole; the chunks of a larger file are encrypted in order by the
// taker (see ZipWriter::Begin), since each one's place in the keystream is known
// only once the chunks before it are compressed.
//
// Take is called from one thread only (the writer's); the workers never call
// back into the caller.
#pragma once

#include "zip/ChunkDeflater.h"
#include "zip/WinZipAes.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One compressed chunk, as Take hands it over.
struct DeflatedChunk {
    std::vector<unsigned char> data;  // raw deflate, to append to the entry's data
    std::uint32_t crc = 0;            // CRC-32 of the chunk's uncompressed bytes
    std::uint64_t length = 0;         // its uncompressed bytes
    bool last = false;                // the file's last chunk (its data ends the stream)
    int error = 0;                    // 0, an errno of the read (EIO: the file became shorter;
                                      // kHeldFileChanged: it changed meanwhile, see HeldFile.h),
                                      // or ENOMEM when zlib or OpenSSL failed
    winzipaes::Encryptor aes;         // with a password, on a file's first chunk: its keys;
                                      // finished (data encrypted) when the chunk is the whole file
};

class ParallelDeflater {
public:
    static constexpr std::size_t kDefaultChunk = 1024 * 1024;
    static constexpr std::size_t kBatchFiles = 64;

    // Opens the file of that index to read it (see HeldFile.h): a descriptor, or -1
    // with errno set. Called on the workers' threads.
    using Opener = std::function<int(std::size_t index)>;

    // threads 0: one per processor. chunkSize: uncompressed bytes of a chunk.
    explicit ParallelDeflater(int level, unsigned threads = 0, std::size_t chunkSize = kDefaultChunk);
    // Files listed without a path are opened through opener.
    ParallelDeflater(int level, Opener opener, unsigned threads = 0);
    ~ParallelDeflater();  // stops the workers (a chunk being compressed is finished first)
    ParallelDeflater(ParallelDeflater const&) = delete;
    ParallelDeflater& operator=(ParallelDeflater const&) = delete;

    // Lists a file to compress (an empty one too: it is opened all the same, and an
    // encrypted entry's keys are derived for it), before Start; answers its index. Files
    // are taken in the order they were added. heldFd: the caller's open descriptor,
    // read with pread and left open; -1: the file is opened once (see HeldFile.h)
    // and closed when its last chunk is taken.
    std::size_t Add(std::string posixPath, std::uint64_t size, int heldFd = -1);
    // The same for a file the opener opens (when heldFd is -1). stamp: the file's state
    // as it was listed (HeldFileStamp); every read is then followed by a check that it
    // still is, and a chunk read while it was not fails with kHeldFileChanged. 0: no check.
    std::size_t Add(std::uint64_t size, int heldFd, std::uint64_t stamp = 0);
    // Room for that many files, before they are added.
    void Reserve(std::size_t files) { files_.reserve(files); }

    // Entries of an archive with that password (UTF-8, not empty), before Start.
    void EncryptWith(std::string password) { password_ = std::move(password); }

    // Starts the workers on the first window of chunks.
    void Start();

    // Waits for the next chunk of file `index` and hands it over. False when
    // `index` is not the file whose turn it is (its chunks were all taken, or an
    // earlier file's were not).
    bool Take(std::size_t index, DeflatedChunk& chunk);

private:
    // Kept small: one per file of the archive.
    struct File {
        static constexpr int kNotOpened = -1;
        static constexpr int kClosed = -2;
        static constexpr int kFailed = -3;  // kFailed - errno: the open failed
        std::uint64_t size;
        std::uint64_t stamp = 0;  // as listed; 0: not checked
        int heldFd = -1;
        // Opened here, for the chunks of a file of several; else one of the states
        // above, in the same int so the list stays at 24 bytes a file.
        int ownFd = kNotOpened;
    };
    // One chunk of a file, or several whole small files in a row (offset 0).
    struct Job {
        std::size_t file;  // the first file
        std::size_t fileCount = 1;
        std::uint64_t offset;
        std::size_t length;  // uncompressed bytes of the whole job
        bool last;           // the job ends its (last) file
        bool started = false;
        bool done = false;
        std::size_t taken = 0;               // results handed over so far
        std::vector<DeflatedChunk> results;  // one per chunk of the job's files
    };

    void Refill();  // with mutex_ held
    void Work();
    void Run(Job& job, ChunkDeflater& deflater, std::vector<unsigned char>& buffer);
    void RunChunk(std::size_t file, std::uint64_t offset, std::size_t length, bool last, DeflatedChunk& out,
                  ChunkDeflater& deflater, std::vector<unsigned char>& buffer);
    bool Encrypt(std::uint64_t offset, bool last, DeflatedChunk& out) const;
    int SharedFd(std::size_t file, int& error);  // the one descriptor of a file read in chunks
    void CloseOwnFd(std::size_t file);           // with mutex_ held
    int Open(std::size_t file) const;

    const int level_;
    const std::size_t chunkSize_;
    unsigned threadCount_;
    std::size_t maxJobs_;
    std::uint64_t maxBytes_;
    std::vector<File> files_;
    std::vector<std::string> paths_;  // by file, when listed with paths
    Opener opener_;
    std::string password_;

    std::mutex mutex_;
    std::condition_variable workReady_;
    std::condition_variable jobDone_;
    std::deque<std::unique_ptr<Job>> window_;  // jobs handed out and not yet taken, in order
    std::deque<Job*> pending_;                 // jobs of the window no worker has started
    std::uint64_t bytesInFlight_ = 0;
    std::size_t nextFile_ = 0;  // where the next job starts
    std::uint64_t nextOffset_ = 0;
    bool stopping_ = false;

    std::vector<std::thread> workers_;
    std::unique_ptr<ChunkDeflater> ownDeflater_;  // for the chunks the taking thread compresses itself
    std::vector<unsigned char> ownBuffer_;
};
