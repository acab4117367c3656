// Opening a file to store it, the way the Win32 layer opens it without sharing (see
// platform/ArchiveFiles.h): on Linux an exclusive flock (against every opener through the
// layer) and a read lock over the whole file (against writers such as SQLite), on Windows
// no sharing at all, so no program that respects them writes it while it is read. Links
// (reparse points) and special files are refused, and a FIFO never blocks the open.
#pragma once

#include "platform/HostFiles.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

struct stat;

// The descriptor, or -1 with errno set (ELOOP: a link, EINVAL: not a regular
// file, EWOULDBLOCK: another program holds the file).
int OpenHeldFile(const std::string& systemPath);

// Reads length bytes at offset (several threads may share the descriptor); false with
// errno set, EIO when the file ends before.
bool ReadHeldFile(int fd, unsigned char* data, std::size_t length, std::uint64_t offset);

// The locks are advisory on Linux: a program that does not ask for them (dd, cp over the
// file, an editor) may still rewrite a held file in place while it is read. Its size,
// identity, modification and change times, taken before the read and compared after
// it, tell a copy that may be torn: every write moves the times before it changes a
// byte, and the change time cannot be set back.
//
// The stamp of a file's state (never 0, which stands for "none taken").
std::uint64_t HeldFileStamp(const FileIdentity& identity);
#ifndef _WIN32
std::uint64_t HeldFileStamp(const struct stat& st);  // the same stamp, from a listing's stat
#endif
// The stamp of an open file's state now; 0 when it cannot be told.
std::uint64_t HeldFileStampOf(int fd);
// Whether the file behind fd still has that stamp (false when it cannot be told).
bool HeldFileUnchanged(int fd, std::uint64_t stamp);
// The error of a read whose file changed meanwhile (Windows has no ESTALE: a value no
// errno there takes).
#ifdef ESTALE
inline constexpr int kHeldFileChanged = ESTALE;
#else
inline constexpr int kHeldFileChanged = 0x5354;
#endif

// Test builds: a pause between two chunk reads of a file, so that a test can rewrite
// the file there (see HeldFile.cpp); nothing in other builds.
void BetweenChunkReads();
