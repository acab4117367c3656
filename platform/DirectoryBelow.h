// Not Win32: file work below one directory that never goes through a link.
//
// A DirectoryBelow holds a directory, opened as given (the caller chose it, links on the
// way to it included), and makes every change to a path below it from that directory's
// descriptor down, one name at a time, without following links (openat with O_NOFOLLOW and
// O_DIRECTORY for each directory on the way, or openat2 with RESOLVE_BENEATH and
// RESOLVE_NO_SYMLINKS where the kernel has it). So a directory of the tree swapped for a link
// while the work runs changes nothing outside: the call fails instead.
//
// Paths are Windows paths, as everywhere above the layer, with the layer's case lookup.
// Errors, from GetLastError:
//   ERROR_ACCESS_DENIED          the path is not below the directory (or names it itself,
//                                where an entry below is needed), or the usual refusals
//   ERROR_CANT_RESOLVE_FILENAME  a link (on Windows a reparse point) met on the way; nothing
//                                was changed. LinkMet() names it for the message.
//   the usual codes otherwise (ERROR_FILE_NOT_FOUND, ERROR_ALREADY_EXISTS, ERROR_DISK_FULL...).
// The final name itself is never followed: a delete or a rename acts on a link itself, an
// open or an attribute change of a link is refused.
#pragma once

#include "platform/Win32.h"

#include <memory>
#include <string>

ZAV_LAYER_NAMESPACE_BEGIN

constexpr DWORD ERROR_CANT_RESOLVE_FILENAME = 1921;

class DirectoryBelow {
public:
    explicit DirectoryBelow(LPCSTR root);
    ~DirectoryBelow();
    DirectoryBelow(DirectoryBelow const&) = delete;
    DirectoryBelow& operator=(DirectoryBelow const&) = delete;

    // False when the directory could not be opened (GetLastError says why).
    bool IsOpen() const;
    // The directory as given.
    std::string const& Root() const;
    // True when path names an entry below the directory, by its text alone (no "..", same
    // drive, case-insensitive): what a journal's path must be before anything is done with it.
    bool Contains(LPCSTR path) const;

    // As CreateFileA (same share modes and locks), the file itself never a link.
    HANDLE CreateFile(LPCSTR path, DWORD access, DWORD shareMode, DWORD creation, DWORD attributes);
    // For writers with their own calls (the extraction): a new file, or an existing writable
    // regular file emptied, open for writing as a plain descriptor the caller closes, without
    // the share-mode locks (on Windows a C runtime descriptor, for _write and _close). -1 with the last error set.
    int CreateForWriting(LPCSTR path);
    // One directory; CreateDirectories: the missing ones on the way too, each made one
    // reported through made (outermost first) when given.
    BOOL CreateDirectory(LPCSTR path);
    BOOL CreateDirectories(LPCSTR path, void (*made)(LPCSTR directory, void* context) = nullptr,
                           void* context = nullptr);
    // The entry itself (a link is removed as a link, never what it points to).
    BOOL DeleteFile(LPCSTR path);
    BOOL RemoveDirectory(LPCSTR path);  // an empty directory only
    BOOL RemoveTree(LPCSTR path);       // a directory and all it holds; never into a link
    // One rename(2) of the entry itself; without MOVEFILE_REPLACE_EXISTING an existing target
    // is never replaced (ERROR_ALREADY_EXISTS). Both paths below the directory. A link as
    // the source is refused (ERROR_CANT_RESOLVE_FILENAME, LinkMet naming it): the work below
    // a directory never puts a link at another name, where a later open would follow it.
    BOOL Move(LPCSTR from, LPCSTR to, DWORD flags);
    // A file of this process's own that it holds (a journal, a kept second name of a locked
    // file), which DeleteFile and Move would refuse as held: removed, or renamed within its
    // directory never replacing a name, by the name exactly as given; a link at the name
    // is removed or renamed itself.
    BOOL DeleteHeldFile(LPCSTR path);
    BOOL MoveHeldFile(LPCSTR from, LPCSTR to);
    // Whether the directory path names (the root or one below it) opens the way every call
    // opens it: ERROR_CANT_RESOLVE_FILENAME (LinkMet naming it) for a link on the way.
    BOOL CheckDirectory(LPCSTR path);
    // Whether two names of one directory are the same file (links not followed); false when
    // either is missing.
    BOOL SameFile(LPCSTR path, LPCSTR other);
    // A second name for a regular file (a hard link), never following a link.
    BOOL HardLink(LPCSTR existing, LPCSTR newName);
    // Of the entry itself, as GetFileAttributesA; INVALID_FILE_ATTRIBUTES when missing.
    DWORD GetAttributes(LPCSTR path);
    BOOL SetAttributes(LPCSTR path, DWORD attributes);  // only the read-only bit; refused on a link
    // True when the directory itself or a directory on the way to path can be written by
    // other users (group or other write permission without the sticky bit, or another owner);
    // writable then names the first such directory.
    bool WritableByOthers(LPCSTR path, std::string& writable);
    // The same for the directory itself and every directory in it (through descriptors,
    // links not followed), at most mostDirectories of them.
    bool WritableByOthersBelow(std::string& writable, std::size_t mostDirectories = 10000);
    // ReplaceFilesA for moves whose sources and targets are all below the directory: each
    // group's directory opened from here down without following links, every group's
    // directory opened before the first move, so a link met moves nothing
    // (ERROR_CANT_RESOLVE_FILENAME in each move's error, LinkMet naming it). A move whose
    // source is a link fails the same way and stops its directory's later moves.
    BOOL ReplaceFiles(FILE_MOVE* moves, std::size_t count, const FILE_MOVE_CALLBACKS& callbacks);
#if !defined(_WIN32)
    // For the layer's own batch code: a new descriptor of the directory path names (the root
    // or one below it), opened the same way, and its POSIX path; -1 with the last error set.
    int OpenDirectoryDescriptor(LPCSTR path, std::string& posixPath);
#endif
    // True when every directory below the root that the calls have opened is still where
    // it was (one fstatat each): for a run that wrote many files, at its end, so that a
    // directory swapped for a link meanwhile is found even where no later call went. False
    // with ERROR_CANT_RESOLVE_FILENAME (LinkMet naming it) or the error the walk met.
    bool StillInPlace();
    // The link met by the last call that failed with ERROR_CANT_RESOLVE_FILENAME (Windows path).
    std::string const& LinkMet() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

ZAV_LAYER_NAMESPACE_END
