// The POSIX descriptor behind a file handle of the layer, for the host libraries
// that read a held file with their own calls (pread from several threads): the
// handle keeps the descriptor open, and its share-mode locks held, until it is closed.
#pragma once

#include "platform/Win32.h"

// -1 with ERROR_INVALID_HANDLE when the handle is not an open file.
int PosixFileDescriptor(HANDLE handle);
