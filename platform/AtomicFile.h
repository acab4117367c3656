// Not Win32: rewriting a small settings file so that a crash or a full disk never
// leaves it cut: the bytes go to a temporary file beside it (".<name>.tmp-XXXXXX"),
// which is synced, then renamed over the file; the directory is synced after.
// The paths are the system's own, in UTF-8: POSIX paths on Linux; on Windows, Windows
// paths, where the rename is a written-through MoveFileExW, the lock LockFileEx,
// and mode is not used (the new file takes its directory's access list).
#pragma once

#include <functional>
#include <string>

// False with errno set when any step failed (the file is then as it was, and no
// temporary file is left). mode: the permission bits of the new file, or -1 to
// keep those of the file replaced (0666 less the umask for a new one).
bool WriteFileAtomically(const std::string& posixPath, const std::string& bytes, int mode = -1);

// Read-modify-write of a small list shared by processes: under an exclusive flock on
// "<posixPath>.lck" (created beside it, kept), reads the file (empty when missing),
// gives its text to change and writes what change returns atomically as above; an
// empty result removes the file, an unchanged one writes nothing. Another process
// doing the same waits for the lock, so no change is lost. Temporary files of the
// list that a killed writer left are removed under the lock. False with errno set
// when the lock, the read or the write failed.
bool UpdateFileLocked(const std::string& posixPath, const std::function<std::string(const std::string&)>& change);
