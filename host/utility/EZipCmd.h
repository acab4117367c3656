// EZipCmd: the ZIP writer command of the utility library.
//
// The caller fills the public command record field by field and runs dzip().
// The archive is a standard ZIP file: deflate (the given level), ZIP64 when
// needed, entry names in UTF-8 with the UTF-8 flag, directory items stored as
// entries whose names end with '/', the archive comment, and AES-256 on every
// file entry when a password is set (an empty password means no encryption).
// The archive is written to a temporary file beside the destination
// ("<name>.zav-tmp-XXXXXX", held under an flock while the run lives), synced,
// read back by the caller's check when one is set, and only then renamed over
// the destination: a failed, stopped or killed run never touches an archive that
// already stood there. A run first removes the temporary files of that pattern
// that no live process holds (left by a killed run).
//
// Files are read through the caller's open handles when openProc (or
// openDescriptorProc) gives one (the caller holds them locked from before the run
// until it ends, so no other program writes them meanwhile); otherwise each file is opened once, with the
// same exclusive locks, when its data is read. Symbolic links are never followed.
//
// File entries are deflated ahead on a pool of worker threads (large files in
// chunks; with a password, each entry's keys are derived there too, and a file
// of one chunk is encrypted there); the callbacks are still called on the thread that runs dzip(), in
// the entries' order, as each entry's data is written. The naming callback is
// called for each item in the list's order, before any item is stored.
//
// Paths are Windows paths (Windows-1252), mapped to the file system at the edge.
//
// Results of dzip() (Info-ZIP style codes):
//   0  success
//   3  the caller's check refused the complete archive (nothing was replaced)
//   4  out of memory
//   7  the comment cannot be stored (longer than 65535 bytes once in UTF-8)
//   9  stopped by a callback (a progress callback answered non-zero)
//  12  nothing to do (the item list names no existing file or directory)
//  14  write error (disk full, I/O error) while the archive was written
//  15  the archive cannot be created (directory missing or not writable)
//  16  bad command record (unknown operation, no archive path, bad level)
//  18  a listed file could not be opened or read, or kept changing while it was read
//      (checked after every read against its state when listed; read again up to three
//      times, see eMsgChanged)
#pragma once

#include "runtime/Chaine.h"
#include "zip/ZipResult.h"

#include <cstddef>
#include <cstdint>

class EZipCmd;

// Progress callback: the current entry's name (Windows-1252, '/' separators),
// the percentage and the caller's data. A non-zero answer stops the run (9).
using EZipProgressProc = int (*)(char const* entryName, int percent, void* userData);

// Message callback: message number, five values and the command. See EZipCmd::Message.
using EZipMessageProc = int (*)(int number, std::intptr_t v1, std::intptr_t v2, std::intptr_t v3, std::intptr_t v4,
                                std::intptr_t v5, EZipCmd* command);

// Room for one path in the naming record: Windows' long-path limit, not MAX_PATH.
constexpr std::size_t kZipPathMax = 32768;

// Naming record, handed to the naming callback once per item, just before it is stored.
struct EZipNameRecord {
    char name[kZipPathMax];        // out: the entry name (Windows-1252, '/' or '\' separators,
                                   //      no trailing separator needed); empty on entry
    std::uint32_t reserved[2];     // unused
    std::uint32_t flags;           // bit 0 set on entry; the writer does not read it back
    char sourcePath[kZipPathMax];  // in: the item's path as the item list gives it (zero-terminated)
};

// Naming callback: fills record->name; the answer is not used. An empty name
// gives the default name: the path without drive and leading separators.
using EZipNameProc = int (*)(EZipNameRecord* record, void* userData);

// Open callback: the caller's open handle on the listed file (a HANDLE of the
// Win32 layer, kept open by the caller until dzip returns), or null to let the
// writer open the file itself.
using EZipOpenProc = void* (*)(char const* sourcePath, void* userData);

// The same by descriptor: the caller's open descriptor on the listed file (from
// OpenListedFileDescriptor, platform/PosixFile.h, kept open until dzip returns), or -1
// to let the writer open the file itself. Used instead of the open callback when set.
using EZipOpenDescriptorProc = int (*)(char const* sourcePath, void* userData);

// Check callback: called with the complete temporary archive (Windows path) before
// it replaces the destination; a non-zero answer keeps the destination as it was
// and ends the run with 3.
using EZipCheckProc = int (*)(char const* temporaryArchive, void* userData);

class EZipCmd {
public:
    // Operations.
    enum { eZipAddItems = 4 };  // build a new archive from the item list

    // Messages sent through messageProc (or Message when none is set).
    enum {
        eMsgSkipped = 10,    // v1: 0, v2: 12 (missing) or 18 (unreadable), v3: the item path (char const*)
        eMsgEnd = 11,        // the run ends with an error: v1: 0, v2: the result code
        eMsgChanged = 12,    // a file kept changing while it was read (another program writes it
                             // without the locks); the run ends with 18: v1: 0, v2: 18, v3: the
                             // item path (char const*)
        eMsgDisplaced = 13,  // the checked archive could not be put at its name safely: the
                             // temporary name or the destination's name came to name another
                             // file (another user's in a shared directory); the run ends with 15:
                             // v1: 0, v2: 15, v3: the archive path (char const*)
    };

    EZipCmd();
    virtual ~EZipCmd();
    EZipCmd(EZipCmd const&) = delete;
    EZipCmd& operator=(EZipCmd const&) = delete;

    // Runs the command; the result codes are listed above.
    int dzip();

    // The command's own message handling: shows nothing and answers 0.
    virtual int Message(int number, std::intptr_t v1, std::intptr_t v2, std::intptr_t v3, std::intptr_t v4,
                        std::intptr_t v5);

    // Number of entries the last successful run wrote.
    int EntryCount() const { return entryCount_; }

    // The result code above of an answer of the ZIP library's archive builder.
    static int CodeOf(ZipResult result);

    // ---- The command record, in its historical order. Fields named reservedNN
    // ---- (by their place in the 32-bit record) are accepted and ignored.
    int operation = 0;                           // eZipAddItems
    char const* archivePath = nullptr;           // the archive to create (replaced when it exists)
    char const* itemList = nullptr;              // blank-separated quoted paths; a directory ends with '\'
    EZipProgressProc overallProgress = nullptr;  // overall percentage, by bytes read
    void* overallProgressData = nullptr;
    EZipProgressProc fileProgress = nullptr;  // current file's percentage, by bytes read
    void* fileProgressData = nullptr;
    int reserved36 = 0;
    int reserved40 = 0;
    int level = 6;  // deflate level 0 (store) to 9
    int reserved48 = 0;
    int reserved60[7] = {};
    int commentFlag = 0;            // 1: store comment as the archive comment
    char const* comment = nullptr;  // Windows-1252
    int reserved96[5] = {};
    int excludeFlag = 0;                // 1: apply excludeList
    char const* excludeList = nullptr;  // quoted wildcard patterns ("*.bak" "*.new"...), matched
                                        // against the names of files (not directories),
                                        // ignoring case; quotes may touch
    int reserved124 = 0;
    int reserved128 = 0;
    int reserved132 = 0;
    int reserved136 = 0;
    int reserved140 = 0;
    int encryptFlag = 0;                    // 1 with a non-empty password: AES-256 on every file
    char const* password = nullptr;         // Windows-1252; stored as UTF-8 bytes
    EZipMessageProc messageProc = nullptr;  // null: Message is called
    int bufferSize = 0;                     // read buffer in bytes (0: 128 KiB)
    int reserved164 = 0;
    int reserved168 = 0;
    EZipNameProc nameProc = nullptr;  // null: default names
    void* nameData = nullptr;
    int reserved180[3] = {};
    EZipOpenProc openProc = nullptr;  // null: every file is opened by the writer
    void* openData = nullptr;
    EZipCheckProc checkProc = nullptr;  // null: the complete archive replaces the destination
    void* checkData = nullptr;
    EZipOpenDescriptorProc openDescriptorProc = nullptr;  // null: openProc (openData is the caller's data)

private:
    int SendMessage(int number, std::intptr_t v1, std::intptr_t v2, std::intptr_t v3 = 0);
    friend class EZipWriter;
    int entryCount_ = 0;
};
