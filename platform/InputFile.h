// Not Win32: a file read with the C runtime's descriptors that may be a pipe (a password
// given through a FIFO), opened and read without ever blocking on a missing writer.
#pragma once

namespace InputFile {

enum class Kind { kFile, kDirectory, kPipe };

// Opens path for reading; on Linux without waiting for a FIFO's writer. -1 on failure.
int Open(const char* path);

// What the descriptor reads; false when it cannot be told.
bool KindOf(int descriptor, Kind& kind);

// Waits up to milliseconds for the descriptor to have something to read (or its end);
// a stop request ends the wait early.
void WaitReadable(int descriptor, int milliseconds);

}  // namespace InputFile
