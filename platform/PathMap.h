// Mapping of Windows paths to the POSIX file system, at the edge of the Win32 layer.
//  - drive letters come from a drive map (Z: is "/" unless set otherwise);
//  - "\\server\share\rest" is looked up under the UNC root of the drive map;
//  - backslashes become slashes, Windows-1252 names become UTF-8;
//  - a component that does not exist with its exact case is looked up
//    case-insensitively (Windows-1252 folding) in its directory.
#pragma once

#include "platform/Win32.h"
#include "runtime/Chaine.h"

#include <string>

// On Windows the system's paths are Windows paths (in UTF-8, as on Linux): the map is the
// identity there, with no drives of its own (platform/windows/PathMap.cpp).
ZAV_LAYER_NAMESPACE_BEGIN
namespace PathMap {

// Maps a drive letter (case-insensitive) to a POSIX directory.
void SetDrive(char letter, const std::string& posixDirectory);
void ClearDrives();  // back to the default map: only Z: -> "/"
// Directory under which "\\server\share" is found as "server/share" (empty: UNC refused).
void SetUncRoot(const std::string& posixDirectory);

// The POSIX path of a Windows path. False with *error set (ERROR_PATH_NOT_FOUND,
// ERROR_INVALID_NAME) when the path is relative to nothing known or has no drive.
bool ToPosix(const char* windowsPath, std::string& posixPath, DWORD* error = nullptr);
// The POSIX path of a Windows path exactly as written, with no lookup and no system
// call: what ToPosix gives whenever that path exists. For callers about to open a
// path they have just listed, which try it first and call ToPosix only when it is not
// there as written.
bool AsWritten(const char* windowsPath, std::string& posixPath);
// Tells the mapping that the caller created (exists) or removed an entry, so that the
// directory index behind case-insensitive lookups stays current without a new read.
// Code that creates files through POSIX calls on mapped paths calls it after each change.
void NoteChanged(const std::string& posixPath, bool exists);
// A rename by the caller: the same as two NoteChanged, one look at the directory when
// both names are in the same one.
void NoteRenamed(const std::string& fromPosix, const std::string& toPosix);
// Drops what the mapping knows of a directory's entries, after the caller changed many
// of them itself: the next lookup there reads the directory again.
void Forget(const std::string& posixDirectory);
// The POSIX name a Windows name (Windows-1252) reaches in the directory open as
// directoryFd, whose POSIX path posixDirectory keys its index: the exact name when it
// exists or when no entry folds to it (a new name), else the smallest entry that folds to
// it. The directory is read through its descriptor and checked with fstat, never by its
// path, so a link swapped in for the path is not followed. False when the directory
// cannot be read (errno set).
#if !defined(_WIN32)
bool NameAt(int directoryFd, const std::string& posixDirectory, const std::string& name1252, std::string& posixName);
#endif
// The Windows form of a POSIX path: the longest matching drive wins, else Z:.
// False when a name cannot be written in Windows-1252 or holds a character that
// Windows forbids in names (reported, never mangled).
bool FromPosix(const std::string& posixPath, Chaine& windowsPath);
// A POSIX file name (UTF-8) as a Windows name; false as above.
bool NameFromPosix(const std::string& posixName, Chaine& windowsName);
// Why NameFromPosix refuses a name (eNameOk when it does not).
enum NameFault { eNameOk, eNameForbiddenCharacter, eNameNotWindows1252 };
NameFault FaultOfPosixName(const std::string& posixName);

// A Windows path as a person on this system reads it (UTF-8): its POSIX form when the
// drive map takes it, else the Windows text itself (an unknown drive, a relative path).
inline std::string ShownPath(const Chaine& windowsPath) {
    std::string posix;
    if (!windowsPath.IsEmpty() && ToPosix(windowsPath.c_str(), posix)) return posix;
    return windowsPath.ToUtf8();
}

// A UTF-8 text as a person on this system reads it: each path of the drive map in it
// (C:\..., Z:\...) in its POSIX form, the rest as it is. A path may hold blanks:
// it runs over a blank only as far as the longer path exists on disk, and a path that
// names nothing on disk ends at its first blank. Unknown drives and words that only
// look like a path stay as they are. A progress line's file name ("... 'Durand\x.btr' (40%)...")
// is shown with '/'.
std::string ShownText(const std::string& utf8);

}  // namespace PathMap
ZAV_LAYER_NAMESPACE_END
