#include "zip/HeldFile.h"

#include "runtime/FaultPoints.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

int OpenHeldFile(const std::string& posixPath) {
    const int fd = open(posixPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    struct flock range {};
    range.l_type = F_RDLCK;
    range.l_whence = SEEK_SET;
    int error = 0;
    if (fstat(fd, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode))
        error = EINVAL;
    else if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fcntl(fd, F_OFD_SETLK, &range) != 0)
        error = EWOULDBLOCK;
    if (error != 0) {
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

bool ReadHeldFile(int fd, unsigned char* data, std::size_t length, std::uint64_t offset) {
    while (length > 0) {
        const ssize_t n = pread(fd, data, length, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data += n;
        length -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

namespace {

std::uint64_t Mix(std::uint64_t hash, std::uint64_t value) {
    hash ^= value + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2);
    return hash * 0xBF58476D1CE4E5B9ull;
}

}  // namespace

std::uint64_t HeldFileStamp(const struct stat& st) {
    std::uint64_t hash = 0;
    for (const std::uint64_t value :
         {static_cast<std::uint64_t>(st.st_size), static_cast<std::uint64_t>(st.st_ino),
          static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_mtim.tv_sec),
          static_cast<std::uint64_t>(st.st_mtim.tv_nsec), static_cast<std::uint64_t>(st.st_ctim.tv_sec),
          static_cast<std::uint64_t>(st.st_ctim.tv_nsec)})
        hash = Mix(hash, value);
    return hash != 0 ? hash : 1;
}

bool HeldFileUnchanged(int fd, std::uint64_t stamp) {
    struct stat st {};
    return fstat(fd, &st) == 0 && HeldFileStamp(st) == stamp;
}

// The point names a directory: the nth pause creates "read.<n>" there and waits (ten
// seconds at most) for the test to create "go.<n>".
void BetweenChunkReads() {
    if constexpr (!FaultPoints::kEnabled) return;
    const char* const directory = FaultPoints::Text("ZAV_TEST_CHUNK_HANDSHAKE");
    if (directory == nullptr || *directory == '\0') return;
    static std::atomic<unsigned> pauses{0};
    const std::string n = std::to_string(++pauses);
    const int marker =
        open((std::string(directory) + "/read." + n).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (marker < 0) return;
    close(marker);
    const std::string go = std::string(directory) + "/go." + n;
    struct stat st {};
    for (int waited = 0; waited < 10000 && lstat(go.c_str(), &st) != 0; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
