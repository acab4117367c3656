// FileIterator: lists the files (and, on request, the directories) below a root
// directory, at any depth.
//
// Order: depth first; each directory's names sorted case-insensitively
// (Windows-1252 folding) and then exactly, so listings are reproducible; a listed
// directory comes just before its content.
//
// Patterns (Windows wildcards, see runtime/Wildcard.h) apply to the name of each listed
// entry, not to its path: an entry is listed when it matches one of the include
// patterns (or there are none) and none of the exclude patterns. Directories are
// always walked, whatever the patterns, so "*.ewg" finds such files at any depth;
// with IncludeFolders(true) a directory is itself listed when its name passes the
// same patterns.
//
// Paths given and returned are Windows paths; each returned path is the root as
// given (without trailing separators), a backslash and the relative path. Every
// entry left out is reported in Errors(), never silently dropped and never
// renamed: a name that cannot be written as a Windows name (outside Windows-1252,
// or holding a character Windows forbids), a name that differs from another of
// the same directory only in case (the first in the listing order is kept), a
// directory that cannot be read, a symbolic link (never followed, so the walk
// never leaves the root), and special files (pipes, sockets, devices).
#pragma once

#include "platform/HostFiles.h"
#include "platform/Win32.h"
#include "runtime/Chaine.h"
#include "runtime/PTableau.h"

#include <cstddef>
#include <string>
#include <vector>

class FileIterator {
public:
    struct Error {
        Chaine path;  // Windows form, unmappable characters shown as '?'
        std::string posixPath;
        DWORD code = 0;  // ERROR_NO_UNICODE_TRANSLATION, ERROR_INVALID_NAME, ERROR_ACCESS_DENIED...
        Chaine reason;
    };

    FileIterator();

    void IncludeFolders(bool include);
    void SetRoot(const char* root);
    void AddNameInclude(const char* pattern);
    void AddNameExclude(const char* pattern);

    // Every path of the listing, in order (restarts the listing).
    PTableau<Chaine> GetFiles();

    // Step by step: GetFirst (re)starts the listing and answers whether there is
    // an entry; GetNext moves on; PathName and IsFolder describe the current entry.
    bool GetFirst();
    bool GetNext();
    Chaine PathName() const;
    bool IsFolder() const;

    // Problems met by the last listing (entries left out).
    const PTableau<Error>& Errors() const { return errors_; }

private:
    struct Entry {
        Chaine name;            // Windows-1252
        std::string posixName;  // as on disk
        bool isDir = false;
    };
    struct Frame {
        Chaine windowsDir;
        std::string posixDir;
        std::vector<Entry> entries;
        std::size_t next = 0;
    };

    void Restart();
    bool Advance();
    void PushDirectory(const Chaine& windowsDir, const std::string& posixDir);
    bool ReadEntry(const Frame& frame, const DirectoryEntry& item, Entry& entry);
    void DropCaseTwins(Frame& frame);
    bool Passes(const Chaine& name) const;
    void AddError(const Chaine& path, const std::string& posixPath, DWORD code, const char* reason);

    bool includeFolders_ = false;
    Chaine root_;
    PTableau<Chaine> includes_;
    PTableau<Chaine> excludes_;
    PTableau<Error> errors_;
    std::vector<Frame> stack_;
    Chaine current_;
    bool currentIsDir_ = false;
    bool valid_ = false;
};
