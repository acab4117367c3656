// EUnzipCmd: the unzip command of the utility library.
//
// Built on an archive, an extraction directory and a file specification; the
// caller sets the public fields it needs and runs dunzip(), which performs the
// chosen operation:
//   eUnzipExtract  extract the entries that match the specification into the
//                  directory (the constructor's choice);
//   eUnzipCount    entryCount = number of entries;
//   eUnzipTest     read every entry of the archive to its end and check its CRC
//                  and, for AES, its authentication code, writing nothing (the
//                  read-back check of a backup);
//   eUnzipInfo     fill *entryInfo for entryIndex; with a negative entryIndex
//                  (the constructor's value) it tests the archive as eUnzipTest.
// The archive stays open between runs of the same command, so listing an archive
// entry by entry costs one reading of its directory.
//
// Names. Entry names are given as the archive lists them, with '/' separators, in
// Windows-1252 ('?' for a character it cannot write). A name with the UTF-8 flag
// or the Unicode path extra field is UTF-8; another name is UTF-8 when it is valid
// UTF-8, else DOS code page 850. Names are cleaned of empty and "." parts
// ("Durand//a.btr" is "Durand/a.btr"), for listing, selection and extraction alike.
//
// Specification: blank-separated patterns, each optionally in double quotes,
// matched against the entry name with '\' separators, ignoring case. '*' and '?'
// do not match '\' (so "Dossiers\Durand\*" selects the files directly in that
// directory), unless recurse is set. An empty specification selects nothing.
//
// Extraction. The target of an entry is the directory joined with the entry name
// ('\' separators); the target-path callback may rewrite it (260-byte buffer).
// Missing directories are created; an existing file is replaced. Without a
// target-path callback, directory entries are created as directories; with one,
// they are skipped (the caller places the files, and their directories follow).
// A file whose extraction fails is removed. An entry whose name would leave the
// directory (a ".." part, an absolute name, a drive letter) or that is a link is
// refused (82) before anything of it is written; no link is ever created, and no
// existing link below the directory is followed.
//
// Threads. Extraction, test and verification read the entries on one thread per
// processor (the files of one directory in turn on one of them). The target-path and
// progress callbacks are called on the calling thread only, the targets computed in the
// archive's order; entries with the same target are written in the archive's order. An
// entry of a method other than store and deflate (read by libzip) makes the whole run
// go on the calling thread.
//
// Encryption: traditional PKWARE and WinZip AES. An AES entry is read from the
// archive's bytes and its authentication code checked (so 7-Zip's AES entries,
// which store a CRC of 0, are checked too); a password that passes an entry's
// verifier but not its code is wrong when another AES entry's verifier rejects it,
// else the entry is damaged.
//
// Trust. Opening the archive checks every local header against the central
// directory and that no two entries share or overlap data (ZipLayout); an archive
// that fails is damaged (eBadArchive) for every operation but Verify, before any
// entry is read. (Commands opening the same unchanged file share that check.) No entry writes past its declared size (a damaged archive), and an
// extraction that the destination's free space cannot hold is refused before its
// first write (eNoSpace; RequiredBytes and AvailableBytes give the figures).
//
// Paths are Windows paths (Windows-1252), mapped to the file system at the edge.
#pragma once

#include "runtime/Chaine.h"
#include "runtime/PTableau.h"

#include <cstdint>
#include <memory>
#include <vector>

// Progress callback: the current entry's name (Windows-1252), the percentage and
// the caller's data. A non-zero answer stops the run (result 80).
using EUnzipProgressProc = int (*)(char const* entryName, int percent, void* userData);

// Room for a target path: the system's path limit, not Windows' MAX_PATH.
constexpr std::size_t kUnzipTargetMax = 4096;

// Target-path callback: the computed target (Windows path, zero-terminated in a
// buffer of kUnzipTargetMax bytes) may be rewritten in place.
using EUnzipTargetProc = void (*)(char* targetPath, void* userData);
// True when the file written at targetPath must be owner-only from its first byte.
using EUnzipPrivateProc = bool (*)(char const* targetPath, void* userData);

// Entry information (fits in a zeroed 310-byte record).
struct EUnzipEntryInfo {
    char name[260];             // Windows-1252, '/' separators, truncated to 259 characters
    std::uint32_t encrypted;    // non-zero: the entry is encrypted
    std::uint32_t isDirectory;  // non-zero: a directory entry (name ends with '/')
    std::uint32_t crc;          // stored CRC-32
    std::uint32_t method;       // compression method (0 store, 8 deflate, ...)
    std::uint64_t size;         // uncompressed size
    std::uint64_t compressedSize;
    std::int64_t modified;  // modification time, seconds since 1970 (UTC)
};
static_assert(sizeof(EUnzipEntryInfo) <= 310, "the record must fit the 310 bytes callers reserve");

// One failed check of Verify: the entry (empty for the whole archive), what failed
// (French) and the result code.
struct EUnzipProblem {
    Chaine entry;
    Chaine what;
    int code = 0;
};

// The files of an extraction whose targets the caller has chosen (a restore's plan):
// each is an entry of the command's List, by its position there, and the Windows path it
// is written to. The progress goes to the plan, on the calling thread; a non-zero answer
// stops the run (result 80).
class EUnzipPlan {
public:
    virtual ~EUnzipPlan() = default;
    virtual std::size_t FileCount() const = 0;
    virtual std::uint32_t EntryOf(std::size_t file) const = 0;
    virtual Chaine const& TargetOf(std::size_t file) const = 0;
    // The file shown while it is written, and its percentage.
    virtual int FileProgress(std::size_t file, int percent) = 0;
    // The whole run's percentage, by bytes.
    virtual int OverallProgress(int percent) = 0;
};

class EUnzipWork;

class EUnzipCmd {
public:
    enum { eUnzipExtract = 0, eUnzipCount = 1, eUnzipTest = 2, eUnzipInfo = 7 };

    // Result codes of dunzip().
    enum {
        eOk = 0,
        eBadArchive = 2,  // corrupted archive or entry (format or CRC error)
        eNoMemory = 4,
        eCannotOpen = 9,     // the archive is missing, unreadable or not a ZIP archive
        eBadArguments = 10,  // unknown operation, entry index out of range, no directory
        eCannotCreate = 15,  // a target file or directory cannot be created
        eWriteError = 14,    // an extracted file cannot be written
        eWrongPassword = 44,
        eNoPassword = 49,
        eDiskFull = 50,
        eTruncated = 51,    // unexpected end of the archive
        eCancelled = 80,    // stopped by a callback
        eUnsupported = 81,  // compression or encryption method not supported
        eUnsafeEntry = 82,  // an entry name leaves the extraction directory, or a link
        eNoSpace = 83,      // the destination's free space cannot hold the files to extract
    };

    // Any argument may be null (no extraction directory, no specification).
    EUnzipCmd(char const* archive, char const* directory, char const* specification);
    ~EUnzipCmd();
    EUnzipCmd(EUnzipCmd const&) = delete;
    EUnzipCmd& operator=(EUnzipCmd const&) = delete;

    int dunzip();

    // Shorthands that set operation (and entryIndex / entryInfo) and run dunzip().
    int Count(int& count);
    int GetEntryInfo(int index, EUnzipEntryInfo& info);
    int Test();
    int Extract();
    // Every check of Test on every entry, without stopping at the first failure and
    // writing nothing: 0 when sound, else the first failure's code, with each failure
    // in problems.
    int Verify(std::vector<EUnzipProblem>& problems);

    // ---- The way of a caller that chooses each target itself: the archive is opened and
    // ---- checked once, listed once, then the chosen entries are extracted.
    // Every entry of the archive, in its order, named as every operation names it;
    // anyEncrypted when one of them is encrypted. Fails as dunzip() would (a damaged archive
    // is eBadArchive, naming the entry).
    int List(PTableau<Chaine>& names, bool& anyEncrypted);
    // Whether another program holds the archive listed last so that a shared open for
    // reading would be refused (the platform layer's share modes, taken and released at
    // once on the open archive); the system's error code then, else 0.
    unsigned long HeldElsewhere();
    // Extracts the plan's files, the entries of the last List of this same archive: every
    // check of an extraction (free space, password, links, the write roots) as Extract,
    // but the targets are the plan's, and the entries it does not name are left alone. A
    // link entry, or one whose name cannot be written, is refused (eUnsafeEntry).
    int ExtractPlanned(EUnzipPlan& plan);

    // Full name of the entry of the last eUnzipInfo run (not truncated).
    Chaine const& EntryName() const { return entryName_; }
    // The archive comment (Windows-1252), read by the last run that opened the archive.
    Chaine const& Comment() const { return comment_; }
    // Name of the entry the last failure concerns (empty when none).
    Chaine const& FailedEntry() const { return failedEntry_; }
    // Number of files written by the last extraction.
    int ExtractedCount() const { return extracted_; }

    // Bytes the last extraction needed and found free on the destination.
    std::uint64_t RequiredBytes() const { return requiredBytes_; }
    std::uint64_t AvailableBytes() const { return availableBytes_; }

    // French text of a result code.
    static Chaine GetErrorMessage(int code);
    // The same, with this command's figures where the code has some (eNoSpace) and the
    // name of the entry refused (eUnsafeEntry, saying when it is a symbolic link).
    Chaine ErrorMessage(int code) const;
    // Directories an extraction writes below (a restore's destination and the directories
    // it restores into): every file and directory is made from one of them down without
    // following links, and a target below none of them is refused (eUnsafeEntry). Without
    // any, the extraction directory is the one, and a target that the target-path callback
    // puts elsewhere is written below its own directory. Each is created when first
    // needed, links on the way to it followed (the caller chose it).
    void AddWriteRoot(char const* directory);
    void ClearWriteRoots();
    // The link met on the way to a target by the last extraction (which then failed with
    // eUnsafeEntry before writing anything through it), as a Windows path; empty when none.
    Chaine const& LinkMet() const { return linkMet_; }
    // True when an entry name stays below the directory it is extracted to (the test
    // every extraction applies before it writes anything; eUnsafeEntry otherwise).
    static bool IsSafeEntryName(Chaine const& name);

    // ---- Public fields. The archive, directory and specification of the
    // ---- constructor may be replaced before a run.
    int operation = eUnzipExtract;
    int entryIndex = -1;                   // eUnzipInfo
    EUnzipEntryInfo* entryInfo = nullptr;  // eUnzipInfo: filled (may be null)
    int entryCount = 0;                    // out: entries of the archive
    char const* archivePath = nullptr;
    char const* directory = nullptr;
    char const* specification = nullptr;
    int recurse = 0;                           // 1: '*' and '?' also match '\' in the specification
    std::uint64_t maxFileSize = 0;             // non-zero: files declared larger are not extracted
    EUnzipProgressProc percentProc = nullptr;  // overall percentage of the extraction, by bytes
    void* percentData = nullptr;
    EUnzipProgressProc fileProc = nullptr;  // current file's percentage
    void* fileData = nullptr;
    EUnzipTargetProc targetProc = nullptr;  // rewrites each file's target path
    void* targetData = nullptr;
    EUnzipPrivateProc privateProc = nullptr;  // files made owner-only (mode 0600) before any byte
    void* privateData = nullptr;
    int decryptFlag = 0;             // 1 with a non-empty password: decrypt with it
    char const* password = nullptr;  // Windows-1252; tried as UTF-8 bytes, then as given

private:
    friend class EUnzipWork;
    Chaine archive_, directory_, specification_;  // owned copies of the constructor's texts
    Chaine entryName_, comment_, failedEntry_;
    bool failedIsLink_ = false;  // the refused entry is a symbolic link
    std::vector<Chaine> writeRoots_;
    Chaine linkMet_;  // a link met on the way to a target
    int extracted_ = 0;
    std::uint64_t requiredBytes_ = 0, availableBytes_ = 0;
    std::unique_ptr<EUnzipWork> work_;  // the open archive
};
