// Opening a file to store it, the way the Win32 layer opens it without sharing:
// an exclusive flock (against every opener through the layer) and a read lock over
// the whole file (against writers such as SQLite), so no program that respects
// either writes it while it is read. Symbolic links and special files are refused,
// and a FIFO never blocks the open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The descriptor, or -1 with errno set (ELOOP: a link, EINVAL: not a regular
// file, EWOULDBLOCK: another program holds the file).
int OpenHeldFile(const std::string& posixPath);

// Reads length bytes at offset (pread, so several threads may share the descriptor);
// false with errno set, EIO when the file ends before.
bool ReadHeldFile(int fd, unsigned char* data, std::size_t length, std::uint64_t offset);
