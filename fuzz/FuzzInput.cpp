/*
 * Copies a fuzz input into a memory-backed file and hands its descriptor to the caller, who must
 * close it.
 */
#include "fuzz/FuzzInput.h"

#include <sys/mman.h>
#include <unistd.h>

int fuzzinput::MemoryFile(const std::uint8_t* data, std::size_t size) {
    const int fd = memfd_create("fuzz", MFD_CLOEXEC);
    if (fd < 0) return -1;
    std::size_t done = 0;
    while (done < size) {
        // A write may accept only part of the bytes, so each pass resumes at done.
        const ssize_t wrote = write(fd, data + done, size - done);
        if (wrote <= 0) {
            close(fd);
            return -1;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return fd;
}
