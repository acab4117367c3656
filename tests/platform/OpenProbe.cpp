// Opens a file through the Win32 layer in a process of its own and exits with 0 or
// the last error, so tests can see what another process meets.
//   platform_open_probe DRIVE_DIR WINDOWS_PATH ACCESS SHARE   (ACCESS: r, w or rw)
#include "platform/PathMap.h"
#include "platform/Win32.h"

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 5) return 100;
    PathMap::SetDrive('C', argv[1]);
    DWORD access = 0;
    if (std::strchr(argv[3], 'r')) access |= GENERIC_READ;
    if (std::strchr(argv[3], 'w')) access |= GENERIC_WRITE;
    const DWORD share = static_cast<DWORD>(std::strtoul(argv[4], nullptr, 10));
    HANDLE file = CreateFileA(argv[2], access, share, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
    CloseHandle(file);
    return 0;
}
