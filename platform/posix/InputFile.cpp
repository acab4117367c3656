// Input files on POSIX: a non-blocking open and poll.
#include "platform/InputFile.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

namespace InputFile {

int Open(const char* path) { return open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC); }

bool KindOf(int descriptor, Kind& kind) {
    struct stat info {};
    if (fstat(descriptor, &info) != 0) return false;
    kind = S_ISDIR(info.st_mode)                              ? Kind::kDirectory
           : S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) ? Kind::kPipe
                                                              : Kind::kFile;
    return true;
}

void WaitReadable(int descriptor, int milliseconds) {
    pollfd waiting{descriptor, POLLIN, 0};
    poll(&waiting, 1, milliseconds);  // a signal ends the wait early
}

}  // namespace InputFile
