// Holds one file open with no sharing until its standard input closes.
// Prints "ready" once the file is held, or "failed <error>".
#include "platform/Win32.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    HANDLE const file = CreateFileA(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::printf("failed %u\n", static_cast<unsigned>(GetLastError()));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    CloseHandle(file);
    return 0;
}
