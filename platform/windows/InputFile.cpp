// Input files on Windows: the C runtime's descriptors. A read there never answers "try
// again", so the wait is only a short sleep.
#include "platform/windows/Layer.h"

#include "platform/InputFile.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

namespace InputFile {

int Open(const char* path) { return ::_open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT); }

bool KindOf(int descriptor, Kind& kind) {
    struct _stat64 info {};
    if (::_fstat64(descriptor, &info) != 0) return false;
    kind = (info.st_mode & _S_IFMT) == _S_IFDIR   ? Kind::kDirectory
           : (info.st_mode & _S_IFMT) == _S_IFIFO ? Kind::kPipe
                                                  : Kind::kFile;
    return true;
}

void WaitReadable(int, int milliseconds) { ::Sleep(static_cast<DWORD>(milliseconds)); }

}  // namespace InputFile
