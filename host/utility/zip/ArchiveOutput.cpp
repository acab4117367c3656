/*
 * Feeds libzip's output into a locked temporary file beside the destination and swaps it in with a
 * rename. Create must succeed first, since the other steps use the descriptor and name it sets.
 * OpenArchive then hands libzip a callback source, and SourceProc turns its write, seek and tell
 * commands into buffered writes on that descriptor. Committing empties the buffer, so Sync and
 * Replace belong after the archive has been closed. Failures leave an errno in error_, and the
 * destructor deletes a file that was not renamed.
 */
#include "host/utility/zip/ArchiveOutput.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace {

constexpr char kSuffix[] = ".zav-tmp-";
// RemoveStale relies on this length too, to recognise leftover names.
constexpr std::size_t kRandomLength = 6;  // the XXXXXX of mkostemp
constexpr std::size_t kWriteBlock = 1 << 20;
constexpr std::size_t kWritebackStep = 16 << 20;

// "/x/a.zip" gives "/x", "/a.zip" gives "/" and a bare "a.zip" gives ".", so the result can be
// opened as a directory in each case.
std::string DirectoryOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The mode a file created by this process gets (mkostemp makes it 0600).
mode_t CreationMode()
{
    // Read from /proc because umask() can report the mask only by changing it, which other threads
    // would feel. A mask of 0022 gives 0666 & ~0022 = 0644, also the fallback when the line is not
    // found. The value is computed once per process.
    static const mode_t mode = [] {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("Umask:", 0) == 0)
                return static_cast<mode_t>(0666 & ~std::strtoul(line.c_str() + 6, nullptr, 8));
        return static_cast<mode_t>(0644);
    }();
    return mode;
}

// Compares device and inode, telling whether the path still leads to the open file. lstat makes a
// symbolic link put under that name count as a different file.
bool SameFile(int fd, const std::string& path)
{
    struct stat opened {}, named {};
    return fstat(fd, &opened) == 0 && lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

bool WriteAll(int fd, const char* data, std::size_t size)
{
    for (std::size_t done = 0; done < size;) {
        const ssize_t put = write(fd, data + done, size - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            return false;
        // write may take fewer bytes than asked, so the loop goes on from where it stopped.
        done += static_cast<std::size_t>(put);
    }
    return true;
}

// A rename survives a power cut only once its directory is on disk. This is best effort: the
// rename has already happened, so a failure here is not reported.
void SyncDirectory(const std::string& directory)
{
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

}  // namespace

ArchiveOutput::ArchiveOutput(std::string destination) : destination_(std::move(destination))
{
    zip_error_init(&sourceError_);
}

ArchiveOutput::~ArchiveOutput()
{
    if (fd_ >= 0) {
        // The name is checked first so that another file which has since taken it is not deleted.
        if (!replaced_ && SameFile(fd_, temporary_))
            unlink(temporary_.c_str());
        close(fd_);  // drops the lock last: no cleaner takes the file meanwhile
    }
    zip_error_fini(&sourceError_);
}

int ArchiveOutput::RemoveStale(const std::string& destination)
{
    const std::string directory = DirectoryOf(destination);
    const std::string prefix = NameOf(destination) + kSuffix;
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr)
        return 0;
    int removed = 0;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // For "a.zip" the prefix "a.zip.zav-tmp-" has 14 characters, so only names of exactly 20
        // that begin with it go further.
        if (name.size() != prefix.size() + kRandomLength || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string path = directory + "/" + name;
        // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps a FIFO of that name from
        // hanging the open.
        const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        // Only a regular file that no live run holds, still under that name.
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            SameFile(fd, path) && unlink(path.c_str()) == 0)
            ++removed;
        close(fd);
    }
    closedir(dir);
    return removed;
}

bool ArchiveOutput::Create()
{
    RemoveStale(destination_);
    // A cleaner of another run may remove the file between its creation and the
    // lock: the name is then checked again, and a new one made.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Rebuilt on each attempt, because mkostemp overwrites the X's in place.
        std::string name = destination_ + kSuffix + std::string(kRandomLength, 'X');
        const int fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) {
            error_ = errno;
            return false;
        }
        // The shared lock makes the exclusive one tried by RemoveStale fail for as long as this
        // descriptor stays open. If a cleaner locked the file first, or has already unlinked it,
        // this attempt is given up.
        if (flock(fd, LOCK_SH | LOCK_NB) == 0 && SameFile(fd, name)) {
            fchmod(fd, CreationMode());
            fd_ = fd;
            temporary_ = std::move(name);
            return true;
        }
        close(fd);
    }
    error_ = EAGAIN;
    return false;
}

// The source keeps a pointer to this object, which must therefore outlive the archive. A
// successful open passes the source to the archive; after a failed one it is still ours to free.
zip_t* ArchiveOutput::OpenArchive(zip_error_t* error)
{
    zip_source_t* source = zip_source_function_create(&ArchiveOutput::SourceProc, this, error);
    if (source == nullptr)
        return nullptr;
    zip_t* archive = zip_open_from_source(source, ZIP_CREATE | ZIP_TRUNCATE, error);
    if (archive == nullptr)
        zip_source_free(source);
    return archive;
}

bool ArchiveOutput::Flush()
{
    // The buffer is emptied even when the write fails; callers then report the error through Fail.
    const bool written = Write(buffer_.data(), buffer_.size());
    buffer_.clear();
    return written;
}

bool ArchiveOutput::Write(const char* data, std::size_t size)
{
    if (!WriteAll(fd_, data, size))
        return false;
    unstarted_ += size;
    if (unstarted_ >= kWritebackStep) {
        // Offset 0 with length 0 covers the file from its start to its end.
        sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);   // starts it, waits for nothing
        unstarted_ = 0;
    }
    return true;
}

bool ArchiveOutput::Sync()
{
    if (fsync(fd_) == 0)
        return true;
    error_ = errno;
    return false;
}

bool ArchiveOutput::Replace()
{
    // Both names are in one directory, hence normally on one file system, where rename swaps them
    // atomically: a reader sees the old archive or the new one. On failure replaced_ stays false
    // and the destructor removes the temporary file.
    if (rename(temporary_.c_str(), destination_.c_str()) != 0) {
        error_ = errno;
        return false;
    }
    replaced_ = true;
    SyncDirectory(DirectoryOf(destination_));
    return true;
}

// Call it straight after the failing operation, before anything else can change errno.
zip_int64_t ArchiveOutput::Fail(int zipError)
{
    error_ = errno;
    zip_error_set(&sourceError_, zipError, errno);
    return -1;
}

// A write-only source over the held temporary file: the archive is new, so
// nothing is ever read back from it through libzip.
zip_int64_t ArchiveOutput::SourceProc(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* out = static_cast<ArchiveOutput*>(state);
    switch (command) {
    case ZIP_SOURCE_STAT:
        zip_error_set(&out->sourceError_, ZIP_ER_READ, ENOENT);  // what libzip takes for "no archive yet"
        return -1;
    case ZIP_SOURCE_BEGIN_WRITE:
    case ZIP_SOURCE_ROLLBACK_WRITE:
        out->buffer_.clear();
        if (ftruncate(out->fd_, 0) != 0 || lseek(out->fd_, 0, SEEK_SET) != 0)
            return out->Fail(ZIP_ER_WRITE);
        return 0;
    case ZIP_SOURCE_WRITE:
        // Flushing first keeps the bytes in order. With 1,000,000 bytes waiting, another 100,000
        // would pass the 1,048,576 limit, so the waiting ones go out first. A large piece written
        // directly below thus finds the buffer empty.
        if (out->buffer_.size() + length > kWriteBlock && !out->Flush())
            return out->Fail(ZIP_ER_WRITE);
        if (length >= kWriteBlock) {  // large data goes straight through
            if (!out->Write(static_cast<const char*>(data), length))
                return out->Fail(ZIP_ER_WRITE);
        } else {
            out->buffer_.append(static_cast<const char*>(data), length);
        }
        return static_cast<zip_int64_t>(length);
    case ZIP_SOURCE_SEEK_WRITE: {
        auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &out->sourceError_);
        if (args == nullptr)
            return -1;
        // Buffered bytes belong at the old position, so they must be written before the descriptor
        // moves. This also makes a seek relative to the current position start from the right
        // place.
        if (!out->Flush())
            return out->Fail(ZIP_ER_WRITE);
        if (lseek(out->fd_, static_cast<off_t>(args->offset), args->whence) < 0)
            return out->Fail(ZIP_ER_SEEK);
        return 0;
    }
    case ZIP_SOURCE_TELL_WRITE: {
        // The logical position includes what is still buffered: a descriptor at 4096 with 100
        // bytes waiting answers 4196.
        const off_t at = lseek(out->fd_, 0, SEEK_CUR);
        return at < 0 ? out->Fail(ZIP_ER_TELL) : static_cast<zip_int64_t>(at + out->buffer_.size());
    }
    case ZIP_SOURCE_COMMIT_WRITE:
        return out->Flush() ? 0 : out->Fail(ZIP_ER_WRITE);
    case ZIP_SOURCE_REMOVE:  // an archive with no entries: the destructor removes the file
    case ZIP_SOURCE_OPEN:
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:  // the state belongs to the ArchiveOutput
        return 0;
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&out->sourceError_, data, length);
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                              ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE,
                                              ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE,
                                              ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, -1);
    default:
        zip_error_set(&out->sourceError_, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}
