// The POSIX descriptor behind a file handle of the layer, for the host libraries
// that read a held file with their own calls (pread from several threads): the
// handle keeps the descriptor open, and its share-mode locks held, until it is closed.
#pragma once

#include "platform/Win32.h"

// -1 with ERROR_INVALID_HANDLE when the handle is not an open file.
int PosixFileDescriptor(HANDLE handle);

// CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
// nullptr) for a file the caller has just listed, held as a plain descriptor (no
// handle object, a few bytes each: a backup holds one per file of a whole
// installation). The path as written is opened first (an open and an fstat, where
// CreateFileA maps and stats it first), and only a path not found as written goes
// through the case-insensitive lookup. The same locks and error codes: -1 with the
// last error set. The locks last until CloseListedFile.
int OpenListedFileDescriptor(LPCSTR path);
void CloseListedFile(int descriptor);
