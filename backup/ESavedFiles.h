// ESavedFiles: the files gathered for one backup, the item list handed to the ZIP
// command, the saved directories shown in the report, and the exclusive locks held
// while the backup runs.
//
// The entries are kept in byte order of their absolute paths; two entries denote the
// same file when their paths are equal ignoring case. They are stored once, in the
// order they were added, with a hash of their case-folded paths (indices only) for
// the duplicate test and the lookup by path, and the byte order built when first
// needed: a few dozen bytes an entry beside its strings, and every step O(1) or
// O(log n), so installations of hundreds of thousands of files stay linear.
// Copies share the entries until one of them changes.
#pragma once

#include "backup/EFileBackup.h"
#include "foundation/ZAVSaveRestoreExport.h"
#include "platform/Win32.h"
#include "runtime/Chaine.h"
#include "runtime/PTableau.h"
#include "runtime/PUniqueT.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

class EEventLog;
class IProgress;

// A file or directory left out of the backup, and why (French, for the user).
struct ESaveWarning {
    Chaine path;  // Windows form; a character it cannot hold shows as '?'
    Chaine reason;
    std::string posixPath;  // the name as on disk, when the lister knew it
};

class ZAVSR_API ESavedFiles {
public:
    ESavedFiles();
    ESavedFiles(ESavedFiles const& other);
    ESavedFiles& operator=(ESavedFiles const& other);
    ~ESavedFiles();

    bool AddFile(EFileBackup const& entry);
    bool AddFile(Chaine const& pathAbs, Chaine const& pathRel, Chaine const& root);
    // The same for an entry whose kind the caller's lister just told (no stat).
    bool AddListedFile(EFileBackup const& entry, bool isDirectory);
    PUniqueT<EFileBackup> const& FilesList() const;
    int FindLike(Chaine const& text);
    // The entry whose absolute path equals the path ignoring case; null when none.
    // Valid until the list changes.
    EFileBackup const* FindPath(Chaine const& pathAbs) const;
    Chaine& GetFullPathsList();
    // The entries in the order they were added (the archive's order), by index, with
    // what the selection and the lock phase know of each, so that the archive step
    // walks them without looking anything up by path. Valid until the list changes.
    std::size_t Count() const;
    EFileBackup const& At(std::size_t index) const;
    // Listed as a file: a regular file when it was added, named without a trailing
    // separator (the item list marks every other entry with one).
    bool ListedAsFile(std::size_t index) const;
    // The descriptor held on that entry since LockFiles; -1 when none.
    int HeldDescriptorAt(std::size_t index) const;
    // The kinds of file a backup never stores (old copies, lists, locks, archives,
    // programs), by the path's extension; they are never locked either.
    static bool NeverStored(Chaine const& path);
    void GetListRepSauvegardes(PTableau<Chaine>& configurationDirectories, PTableau<Chaine>& folderDirectories);
    void Reset();

    // What the selection left out, in the order met.
    void AddWarning(Chaine const& path, Chaine const& reason, std::string const& posixPath = std::string());
    PTableau<ESaveWarning> const& Warnings() const { return warnings_; }
    // The warnings as lines "path : reason", for the user and the event log.
    Chaine WarningsText(int maxLines) const;
    // "N fichier(s) non sauvegardé(s)", the title of those lines.
    Chaine WarningsTitle() const;

    // Exclusive locks and the backup's event-log entries. Every listed file is held
    // open without sharing from LockFiles until UnlockFiles (as many as the open-file
    // limit allows; past it, files other than databases are only checked here and
    // opened again when stored). The waits pass safe points and end when the sink
    // asks to stop (lock error kLockCancelled).
    static constexpr int kLockCancelled = -1;
    int GetLockError();
    bool LockFiles(Chaine& lockedFile, IProgress* progress = nullptr);
    // The text of the last LockFiles failure.
    Chaine LockErrorText(Chaine const& lockedFile) const;
    // The descriptor held on a listed file (platform/PosixFile.h), by its absolute path
    // exactly as listed; -1 when none.
    int HeldDescriptor(Chaine const& path) const;
    bool UnlockFile(Chaine const& path);
    void UnlockFiles();
    // Writes the backup's event into each released event log (PrepareEventLog, then
    // CommitEventLog). False when the sink asked to stop (nothing written).
    bool UpdateEventLog(Chaine const& archivePath, bool complete, IProgress* progress = nullptr);
    // The event written into each released event log but not yet part of it, so that
    // it appears only once the archive stands: every wait for a log that another
    // program keeps busy happens here, and the sink's stop request ends it; then all
    // is discarded and the function returns false. A log that cannot be taken or
    // written is noted (EventLogsNotWritten) and the others go on.
    bool PrepareEventLog(Chaine const& archivePath, bool complete, IProgress* progress = nullptr);
    void CommitEventLog();   // a log whose commit fails is noted too
    void DiscardEventLog();  // nothing of the prepared events appears
    // The event logs that did not get the backup's event, in the order met.
    PTableau<Chaine> const& EventLogsNotWritten() const { return eventLogsNotWritten_; }

protected:
    void AddFileListStr(EFileBackup const& entry);

private:
    using DirectorySet = std::set<Chaine, ChaineLessNoCase>;
    struct Entries;
    struct LockTable;

    enum class Kind { kUnknown, kFile, kDirectory };
    ZAVSR_LOCAL bool Add(EFileBackup const& entry, Kind kind);
    ZAVSR_LOCAL void CatchUpList();
    ZAVSR_LOCAL void AppendToList(Chaine const& pathAbs, bool isRegularFile);
    ZAVSR_LOCAL void AddSavedDirectory(Chaine const& pathAbs);
    ZAVSR_LOCAL static bool OpenExclusive(Chaine const& path, int& descriptor, DWORD& error, IProgress* progress,
                                          int firstAttempt = 0);
    ZAVSR_LOCAL bool OpenAtOnce(std::vector<std::uint32_t> const& toLock, std::vector<bool> const& keep,
                                std::vector<DWORD>& errors, IProgress* progress);
    ZAVSR_LOCAL static bool Wait(DWORD milliseconds, IProgress* progress);
    ZAVSR_LOCAL int CountFilesToLock() const;
    ZAVSR_LOCAL Entries& WritableEntries();
    ZAVSR_LOCAL void CloseHeld();

    std::shared_ptr<Entries> entries_;
    mutable PUniqueT<EFileBackup> filesList_;  // built from the entries when asked for
    mutable bool filesListStale_ = false;
    int currentIndex_ = -1;
    Chaine fullPathsList_;
    std::size_t listedCount_ = 0;  // entries already in fullPathsList_
    // The held files, by entry of the list they were taken for: plain descriptors of
    // the Win32 layer (a few bytes each, not a handle object); shared by the copies of
    // the list.
    std::shared_ptr<LockTable> locks_;
    int lockError_ = 0;
    int lockCount_ = 0;  // files to hold at the last LockFiles, and the limit met
    int lockLimit_ = 0;
    PTableau<ESaveWarning> warnings_;
    DirectorySet configurationDirectories_;
    DirectorySet folderDirectories_;
    PTableau<Chaine> eventLogs_;
    std::vector<std::shared_ptr<EEventLog>> preparedLogs_;
    PTableau<Chaine> eventLogsNotWritten_;
    Chaine specialDirectory3_;
    Chaine legacyDirectory1_;
    Chaine legacyDirectory2_;
};
