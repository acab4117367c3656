/*
 * Opens a regular file under two locks tied to the descriptor it returns, and fills buffers from
 * such a descriptor by offset.
 */
#include "host/utility/zip/HeldFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

int OpenHeldFile(const std::string& posixPath)
{
    const int fd = open(posixPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    // Zeroed l_start and l_len cover the file however far it grows; F_OFD_SETLK also needs l_pid
    // zero.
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
        // Also drops a flock already won when the second lock fails; close may change errno, so it
        // is set afterwards.
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

bool ReadHeldFile(int fd, unsigned char* data, std::size_t length, std::uint64_t offset)
{
    while (length > 0) {
        // May return less than asked: 60 of 100 bytes at offset 10 leaves 40 at 70.
        const ssize_t n = pread(fd, data, length, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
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
