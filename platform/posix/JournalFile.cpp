/*
 * Keeps a private journal file and the per-user key stored beside the user's other state. Writer
 * starts a file with Create or takes over an open one with Continue; pending_ reaches the file
 * through Push and the disk through Sync. Reader must pass Open's checks of type, owner, mode,
 * size and lock before Fill supplies data. Create and Open take the same non-blocking exclusive
 * lock, so a file still held by its writer is reported as busy.
 */
#include "platform/JournalFile.h"

#include "platform/Crypto.h"
#include "platform/shared/JournalFileFaults.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace journalfile {
namespace {

constexpr std::size_t kKeyLength = 32;
constexpr char kKeyName[] = "restore-journal.key";

// Only absolute paths are accepted; a relative value counts as unset. HOME=/home/u gives
// /home/u/.local/state/zav, and the password database stands in for HOME. An empty result means no
// directory was found.
std::string StateDirectory() {
    if (char const* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/')
        return std::string(state) + "/zav";
    char const* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        passwd const* const entry = getpwuid(geteuid());
        home = entry != nullptr ? entry->pw_dir : nullptr;
    }
    if (home == nullptr || home[0] != '/') return std::string();
    return std::string(home) + "/.local/state/zav";
}

bool MakeDirectories(std::string const& path) {
    // Creates each prefix in turn: /a/b/c makes /a, /a/b and /a/b/c. The search starts at 1 to
    // pass over the root's slash, and existing names are accepted.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string const part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) return true;
    }
}

// The key file as it is: this user's regular file of mode 0600 and the key's length.
bool ReadKey(std::string const& path, std::string& key) {
    int const fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    char bytes[kKeyLength];
    // fstat comes first because the other tests read what it fills in. The mask 07777 makes set-id
    // and sticky bits count against the file too; key changes only when every test passes.
    bool const ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
                    (info.st_mode & 07777) == 0600 && info.st_size == static_cast<off_t>(kKeyLength) &&
                    read(fd, bytes, kKeyLength) == static_cast<ssize_t>(kKeyLength);
    close(fd);
    if (ok) key.assign(bytes, kKeyLength);
    return ok;
}

// A new key, whole before it has its name (another process may make one at once: the
// first name wins, and both read it).
void MakeKey(std::string const& directory, std::string const& path) {
    unsigned char bytes[kKeyLength];
    if (!hostcrypto::Random(bytes, sizeof bytes)) return;
    std::string const temporary = directory + "/." + kKeyName + "." + std::to_string(getpid());
    int const fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    // The umask may have narrowed the mode given to open, and ReadKey demands exactly 0600.
    bool const written =
        fchmod(fd, 0600) == 0 && write(fd, bytes, sizeof bytes) == static_cast<ssize_t>(sizeof bytes) && fsync(fd) == 0;
    close(fd);
    // link fails if the name exists, where a rename would replace a key another process has just
    // made. The temporary name goes either way.
    if (written) link(temporary.c_str(), path.c_str());
    unlink(temporary.c_str());
}

}  // namespace

bool UserKey(std::string& key) {
    std::string const directory = StateDirectory();
    if (directory.empty() || !MakeDirectories(directory)) return false;
    std::string const path = directory + "/" + kKeyName;
    if (ReadKey(path, key)) return true;
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0) return false;  // there but not a key of this user's: left alone
    MakeKey(directory, path);
    // Read back rather than taken from MakeKey, so a process that lost the race returns the
    // winner's key.
    return ReadKey(path, key);
}

bool Writer::Create(std::string const& posixPath) {
    Close();
    if (InjectedFailure()) return false;
    fd_ = open(posixPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_APPEND, 0600);
    if (fd_ < 0) return false;
    if (fchmod(fd_, 0600) == 0 && flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
    // Close and unlink may overwrite errno, and the caller should see why the mode or lock failed.
    int const error = errno;
    Close();
    unlink(posixPath.c_str());
    errno = error;
    return false;
}

// Takes ownership of fd even when it fails. A file of 1000 bytes with validLength 960 loses its
// last 40; the seek is needed because truncation does not move the write position.
bool Writer::Continue(int fd, std::uint64_t validLength) {
    Close();
    fd_ = fd;
    return fd_ >= 0 && ftruncate(fd_, static_cast<off_t>(validLength)) == 0 && lseek(fd_, 0, SEEK_END) >= 0;
}

bool Writer::Push() {
    if (fd_ < 0) return false;
    std::size_t done = 0;
    while (done < pending_.size()) {
        // write may take only part: if 120 of 200 bytes go out, the next round starts at 120 with
        // 80 left.
        ssize_t const written = write(fd_, pending_.data() + done, pending_.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        done += static_cast<std::size_t>(written);
    }
    // What could not be written is dropped: the lines after a failed write are never
    // trusted to be there.
    bool const whole = done == pending_.size();
    pending_.clear();
    return whole;
}

// Push must precede fsync, which covers only data already handed to the system.
bool Writer::Sync() { return fd_ >= 0 && Push() && !InjectedFailure() && fsync(fd_) == 0; }

// Pushes what is pending but reports no failure and does not wait for the disk; a caller who needs
// either calls Sync first. Repeated calls do nothing more.
void Writer::Close() {
    if (fd_ >= 0) {
        Push();
        close(fd_);
    }
    fd_ = -1;
    pending_.clear();
}

Reader::~Reader() {
    if (fd_ >= 0) close(fd_);
}

Fault Reader::Open(std::string const& posixPath) {
    // Read and write: a recovery may complete it. O_NONBLOCK: a FIFO planted under the
    // name never holds the open.
    fd_ = open(posixPath.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // A file that cannot be opened for writing is tried read-only. A missing name or a link would
    // fail again the same way, so errno is kept for the answer below.
    if (fd_ < 0 && errno != ENOENT && errno != ELOOP)
        fd_ = open(posixPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return errno == ENOENT ? Fault::eMissing : errno == ELOOP ? Fault::eLink : Fault::eUnreadable;
    struct stat info {};
    if (fstat(fd_, &info) != 0) return Fault::eUnreadable;
    if (!S_ISREG(info.st_mode)) return Fault::eNotRegular;
    if (info.st_uid != geteuid()) return Fault::eOtherOwner;
    if ((info.st_mode & 07777) != 0600) return Fault::eOpenMode;
    if (static_cast<std::uint64_t>(info.st_size) > kMaxSize) return Fault::eTooLarge;
    if (flock(fd_, LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK ? Fault::eBusy : Fault::eUnreadable;
    // Removed by its run between the open and the lock: nothing is left to do.
    if (fstat(fd_, &info) != 0 || info.st_nlink == 0) return Fault::eMissing;
    int const flags = fcntl(fd_, F_GETFL);
    if (flags < 0 || fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) return Fault::eUnreadable;
    return Fault::eNone;
}

// Drops the bytes before position_ and appends up to 65536 new ones, so an unfinished piece is
// kept but offsets into buffer_ are no longer valid. End of file and a read error both set ended_,
// after which every call returns false.
bool Reader::Fill() {
    if (ended_) return false;
    if (position_ > 0) {
        buffer_.erase(0, position_);
        position_ = 0;
    }
    char chunk[1 << 16];
    ssize_t got = 0;
    do got = read(fd_, chunk, sizeof chunk);
    while (got < 0 && errno == EINTR);
    if (got <= 0) {
        ended_ = true;
        return false;
    }
    buffer_.append(chunk, static_cast<std::size_t>(got));
    return true;
}

}  // namespace journalfile
