#include "zip/ArchiveOutput.h"

#include "runtime/FaultPoints.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <fstream>

namespace {

constexpr char kSuffix[] = ".zav-tmp-";
constexpr std::size_t kRandomLength = 6;  // the XXXXXX of mkostemp
constexpr std::size_t kWriteBlock = 1 << 20;
constexpr std::size_t kWritebackStep = 16 << 20;

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The mode a file created by this process gets (mkostemp makes it 0600).
mode_t CreationMode() {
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

// Every temporary archive of a run starts with a ZIP signature from its creation on
// (the first local header's, which the writer then writes over with the same bytes),
// so a cleaner can tell one left by a dead run from someone else's file of that name.
constexpr unsigned char kLocalSignature[] = {'P', 'K', 3, 4};
constexpr unsigned char kEndSignature[] = {'P', 'K', 5, 6};

bool StartsWithZipSignature(int fd) {
    unsigned char head[4] = {};
    if (pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head)) return false;
    return std::memcmp(head, kLocalSignature, sizeof head) == 0 || std::memcmp(head, kEndSignature, sizeof head) == 0;
}

// Left by a dead run of this user: ours, a plain file with a single name, a ZIP
// signature, and no live run holding it. Never another user's file, whatever it holds.
bool IsStaleTemporary(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1 &&
           flock(fd, LOCK_EX | LOCK_NB) == 0 && StartsWithZipSignature(fd);
}

bool SameFile(int fd, const std::string& path) {
    struct stat opened {
    }, named{};
    return fstat(fd, &opened) == 0 && lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

// The name in the directory is the very file held open: not a link to it, not a second
// name of it, not another file put there since.
bool NamesHeldFile(int directory, const std::string& name, int fd) {
    struct stat opened {
    }, named{};
    return fstat(fd, &opened) == 0 && fstatat(directory, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(named.st_mode) && named.st_nlink == 1 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        const ssize_t put = write(fd, data + done, size - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

// Test builds: the point names a directory; the run creates "rename" there once the
// temporary archive is checked and waits (ten seconds at most) for the test to create "go",
// so a test can act as another user would between the check and the rename.
void BeforeRename() {
    if constexpr (!FaultPoints::kEnabled) return;
    const char* const directory = FaultPoints::Text("ZAV_TEST_RENAME_HANDSHAKE");
    if (directory == nullptr || *directory == '\0') return;
    const int marker =
        open((std::string(directory) + "/rename").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (marker < 0) return;
    close(marker);
    const std::string go = std::string(directory) + "/go";
    struct stat st {};
    for (int waited = 0; waited < 10000 && lstat(go.c_str(), &st) != 0; ++waited) usleep(1000);
}

}  // namespace

ArchiveOutput::ArchiveOutput(std::string destination) : destination_(std::move(destination)) {
    buffer_.reserve(kWriteBlock);
}

ArchiveOutput::~ArchiveOutput() {
    if (fd_ >= 0) {
        if (!replaced_ && directory_ >= 0 && NamesHeldFile(directory_, NameOf(temporary_), fd_))
            unlinkat(directory_, NameOf(temporary_).c_str(), 0);
        close(fd_);  // drops the lock last: no cleaner takes the file meanwhile
    }
    if (directory_ >= 0) close(directory_);
}

int ArchiveOutput::RemoveStale(const std::string& destination) {
    const std::string directory = DirectoryOf(destination);
    const std::string prefix = NameOf(destination) + kSuffix;
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return 0;
    int removed = 0;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() != prefix.size() + kRandomLength || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string path = directory + "/" + name;
        const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        // Still under that name once its lock is ours.
        if (IsStaleTemporary(fd) && SameFile(fd, path) && unlink(path.c_str()) == 0) ++removed;
        close(fd);
    }
    closedir(dir);
    return removed;
}

bool ArchiveOutput::Create() {
    RemoveStale(destination_);
    // The directory is held from here on: the temporary file is checked and renamed in
    // it by name from its descriptor, whatever its path comes to name meanwhile.
    directory_ = open(DirectoryOf(destination_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory_ < 0) {
        error_ = errno;
        return false;
    }
    // A cleaner of another run may remove the file between its creation and the
    // lock: the name is then checked again, and a new one made.
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string name = destination_ + kSuffix + std::string(kRandomLength, 'X');
        const int fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) {
            error_ = errno;
            return false;
        }
        if (flock(fd, LOCK_SH | LOCK_NB) == 0 && NamesHeldFile(directory_, NameOf(name), fd)) {
            if (pwrite(fd, kLocalSignature, sizeof kLocalSignature, 0) !=
                static_cast<ssize_t>(sizeof kLocalSignature)) {
                error_ = errno != 0 ? errno : EIO;
                unlinkat(directory_, NameOf(name).c_str(), 0);
                close(fd);
                return false;
            }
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

bool ArchiveOutput::Failed() {
    error_ = errno != 0 ? errno : EIO;
    return false;
}

bool ArchiveOutput::Append(const void* data, std::size_t size) {
    if (buffer_.size() + size > kWriteBlock && !Flush()) return false;
    if (size >= kWriteBlock)  // large data goes straight through
        return Write(static_cast<const char*>(data), size);
    buffer_.append(static_cast<const char*>(data), size);
    return true;
}

bool ArchiveOutput::Patch(std::uint64_t offset, const void* data, std::size_t size) {
    if (offset + size > Size()) {
        error_ = EINVAL;
        return false;
    }
    const char* bytes = static_cast<const char*>(data);
    // The part still gathered is changed in place, the part written with pwrite.
    while (size > 0 && offset < written_) {
        const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(size, written_ - offset));
        const ssize_t put = pwrite(fd_, bytes, part, static_cast<off_t>(offset));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return Failed();
        bytes += put;
        size -= static_cast<std::size_t>(put);
        offset += static_cast<std::uint64_t>(put);
    }
    if (size > 0) std::memcpy(buffer_.data() + (offset - written_), bytes, size);
    return true;
}

bool ArchiveOutput::Truncate(std::uint64_t size) {
    if (size > Size()) {
        error_ = EINVAL;
        return false;
    }
    if (size >= written_) {
        buffer_.resize(static_cast<std::size_t>(size - written_));
        return true;
    }
    buffer_.clear();
    if (ftruncate(fd_, static_cast<off_t>(size)) != 0 || lseek(fd_, static_cast<off_t>(size), SEEK_SET) < 0)
        return Failed();
    written_ = size;
    return true;
}

bool ArchiveOutput::Flush() {
    const bool written = Write(buffer_.data(), buffer_.size());
    buffer_.clear();
    return written;
}

bool ArchiveOutput::Write(const char* data, std::size_t size) {
    if (!WriteAll(fd_, data, size)) return Failed();
    written_ += size;
    unstarted_ += size;
    if (unstarted_ >= kWritebackStep) {
        sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);  // starts it, waits for nothing
        unstarted_ = 0;
    }
    return true;
}

bool ArchiveOutput::Sync() {
    if (!Flush()) return false;
    if (fsync(fd_) == 0) return true;
    error_ = errno;
    return false;
}

bool ArchiveOutput::Replace() {
    // Test builds: something takes the destination's name between the check and the rename.
    if (FaultPoints::Text("ZAV_TEST_DIRECTORY_AT_ARCHIVE") != nullptr) mkdir(destination_.c_str(), 0700);
    BeforeRename();
    // In a directory others can write, the temporary name may have been given to another
    // file since the check: only the file this run wrote and checked is renamed, and it
    // must still be the one at the destination's name afterwards.
    const std::string temporary = NameOf(temporary_), destination = NameOf(destination_);
    if (!NamesHeldFile(directory_, temporary, fd_)) {
        displaced_ = true;
        error_ = EEXIST;
        return false;
    }
    if (renameat(directory_, temporary.c_str(), directory_, destination.c_str()) != 0) {
        error_ = errno;
        return false;
    }
    replaced_ = true;
    if (!NamesHeldFile(directory_, destination, fd_)) {
        displaced_ = true;
        error_ = EEXIST;
        return false;
    }
    fsync(directory_);
    return true;
}
