#include "host/utility/ArchiveReplacement.h"

#include "platform/Win32.h"

bool CanReplaceArchive(Chaine const& destination) {
    DWORD const attributes = GetFileAttributesA(destination);
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return false;
    // An open without sharing fails only while another program holds the file.
    HANDLE const probe =
        CreateFileA(destination, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return GetLastError() != ERROR_SHARING_VIOLATION;
    CloseHandle(probe);
    return true;
}
