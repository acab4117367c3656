// ReplaceFilesA: many replacing moves at once, grouped by directory.
//
// MoveFileExA maps both paths again at each call (a stat per name, the directory's
// index), probes both files for openers and notes the rename: about ten system calls
// around the one rename. Here a group opens its directory once and reads its entries
// once (names and kinds); each move then costs its rename, the probe of the source (and
// of an existing target) through the directory's descriptor, and the stat of an existing
// target. Anything unusual (a source in another directory, a directory that cannot be
// opened, a file system without RENAME_NOREPLACE, another device, a change of case only)
// goes through MoveFileExA itself.
#include "platform/DirectoryBelow.h"
#include "platform/posix/Internal.h"
#include "platform/PathMap.h"

#include "runtime/Charset.h"
#include "runtime/FoldedKey.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

constexpr unsigned kMostThreads = 16;  // one per processor, up to this

// A Windows directory as a key: capitals, one kind of separator.
std::string DirectoryKey(std::string_view directory) { return FoldedPathKey(directory); }

// The Windows directory of a path (the text before its last separator) and its name.
bool SplitWindows(std::string_view path, std::string_view& directory, std::string_view& name) {
    const std::size_t sep = path.find_last_of("\\/");
    if (sep == std::string_view::npos || sep + 1 >= path.size()) return false;
    directory = path.substr(0, sep + 1);
    name = path.substr(sep + 1);
    return true;
}

// One directory of a group: its descriptor and its entries by folded Windows name
// (POSIX names in byte order, with their kind), kept current as the group renames.
class OpenDirectory {
public:
    // Below a DirectoryBelow, from its root down without following links.
    OpenDirectory(const std::string& windowsDirectory, DirectoryBelow* below) {
        if (below != nullptr) {
            fd_ = below->OpenDirectoryDescriptor(windowsDirectory.c_str(), posix_);
            error_ = fd_ < 0 ? GetLastError() : ERROR_SUCCESS;
        } else if (win32::ToPosix(windowsDirectory.c_str(), posix_)) {
            fd_ = open(posix_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        }
        if (fd_ >= 0 && !Read()) Close();
    }
    ~OpenDirectory() {
        Close();
        // The layer's own index of this directory no longer matches: read it again when needed.
        if (!posix_.empty()) PathMap::Forget(posix_);
    }
    OpenDirectory(const OpenDirectory&) = delete;
    OpenDirectory& operator=(const OpenDirectory&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    DWORD Error() const { return error_; }

    struct Found {
        std::string posixName;
        unsigned char type = DT_UNKNOWN;
        bool exists = false;
    };
    // The entry a Windows name reaches: the exact name first, else the smallest that
    // folds to it; a name found nowhere is kept as given.
    Found Lookup(std::string_view name1252) const {
        Found found;
        found.posixName = Cp1252ToUtf8(name1252);
        const auto slot = entries_.find(FoldedKey(name1252));
        if (slot == entries_.end()) return found;
        const std::vector<Entry>& names = slot->second;
        const auto exact =
            std::find_if(names.begin(), names.end(), [&](const Entry& e) { return e.name == found.posixName; });
        const Entry& chosen = exact != names.end() ? *exact : names.front();
        found.posixName = chosen.name;
        found.type = chosen.type;
        found.exists = true;
        return found;
    }
    void Renamed(const std::string& from, const std::string& to, unsigned char type) {
        Remove(from);
        Add(to, type);
    }

private:
    struct Entry {
        std::string name;
        unsigned char type;
    };

    bool Read() {
        const int copy = dup(fd_);
        DIR* dir = copy >= 0 ? fdopendir(copy) : nullptr;
        if (dir == nullptr) {
            if (copy >= 0) close(copy);
            return false;
        }
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") Add(name, entry->d_type);
        }
        closedir(dir);
        return true;
    }
    // Names without a Windows-1252 form are never reached by a Windows name.
    static bool KeyOf(const std::string& posixName, std::string& key) {
        bool lossless = false;
        key = FoldedKey(Utf8ToCp1252(posixName, &lossless));
        return lossless;
    }
    void Add(const std::string& name, unsigned char type) {
        std::string key;
        if (!KeyOf(name, key)) return;
        std::vector<Entry>& names = entries_[key];
        const auto at = std::lower_bound(names.begin(), names.end(), name,
                                         [](const Entry& e, const std::string& n) { return e.name < n; });
        if (at != names.end() && at->name == name)
            at->type = type;
        else
            names.insert(at, Entry{name, type});
    }
    void Remove(const std::string& name) {
        std::string key;
        if (!KeyOf(name, key)) return;
        const auto slot = entries_.find(key);
        if (slot == entries_.end()) return;
        std::vector<Entry>& names = slot->second;
        names.erase(std::remove_if(names.begin(), names.end(), [&](const Entry& e) { return e.name == name; }),
                    names.end());
        if (names.empty()) entries_.erase(slot);
    }
    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

    std::string posix_;
    int fd_ = -1;
    DWORD error_ = ERROR_SUCCESS;
    std::unordered_map<std::string, std::vector<Entry>> entries_;
};

// Opens name for the probe of openers: every open through the layer holds an flock, so
// a file the exclusive probe cannot lock is open somewhere (Windows refuses to rename it
// then). The descriptor keeps the lock until closed; -1 when it cannot be opened (nothing
// to probe), -2 when it is held.
int ProbeOpeners(int directory, const std::string& name) {
    const int fd = openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        close(fd);
        return -2;
    }
    return fd;
}

class Probe {
public:
    Probe(int directory, const std::string& name) : fd_(ProbeOpeners(directory, name)) {}
    ~Probe() {
        if (fd_ >= 0) close(fd_);
    }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;
    bool Held() const { return fd_ == -2; }

private:
    int fd_;
};

bool IsRegular(unsigned char type, int directory, const std::string& name) {
    if (type != DT_UNKNOWN) return type == DT_REG;
    struct stat st {};
    return fstatat(directory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

enum class Outcome { moved, failed, general };  // general: left to MoveFileExA

bool IsLink(unsigned char type, int directory, const std::string& name) {
    if (type != DT_UNKNOWN) return type == DT_LNK;
    struct stat st {};
    return fstatat(directory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// One move within an open directory, with MoveFileExA's rules. Below a root a link as the
// source is left to DirectoryBelow::Move, which refuses it naming the link: a link planted
// at a staged name must never be put in place of a target.
Outcome MoveWithin(OpenDirectory& directory, std::string_view fromName, std::string_view toName, bool below,
                   DWORD& error) {
    const int dfd = directory.Fd();
    const OpenDirectory::Found source = directory.Lookup(fromName);
    if (!source.exists) {
        error = ERROR_FILE_NOT_FOUND;
        return Outcome::failed;
    }
    if (below && IsLink(source.type, dfd, source.posixName)) return Outcome::general;
    const bool regularSource = IsRegular(source.type, dfd, source.posixName);
    OpenDirectory::Found target = directory.Lookup(toName);
    struct stat existing {};
    if (target.exists && fstatat(dfd, target.posixName.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) {
            error = win32::ErrorFromErrno(errno);
            return Outcome::failed;
        }
        target = OpenDirectory::Found{Cp1252ToUtf8(toName), DT_UNKNOWN, false};
    }
    if (!target.exists) {
        const Probe probe(dfd, source.posixName);
        if (regularSource && probe.Held()) {
            error = ERROR_SHARING_VIOLATION;
            return Outcome::failed;
        }
        // Never over an entry made meanwhile.
        if (renameat2(dfd, source.posixName.c_str(), dfd, target.posixName.c_str(), RENAME_NOREPLACE) != 0) {
            if (errno == ENOENT) {
                error = ERROR_FILE_NOT_FOUND;
                return Outcome::failed;
            }
            return Outcome::general;
        }
        directory.Renamed(source.posixName, target.posixName, source.type);
        return Outcome::moved;
    }
    struct stat moving {};
    if (fstatat(dfd, source.posixName.c_str(), &moving, AT_SYMLINK_NOFOLLOW) != 0) {
        error = errno == ENOENT ? ERROR_FILE_NOT_FOUND : win32::ErrorFromErrno(errno);
        return Outcome::failed;
    }
    if (existing.st_dev == moving.st_dev && existing.st_ino == moving.st_ino)
        return Outcome::general;  // the same file: at most a change of case
    // Windows replaces neither a directory nor a read-only or open file.
    if (S_ISDIR(moving.st_mode) || S_ISDIR(existing.st_mode) ||
        (S_ISREG(existing.st_mode) && (existing.st_mode & 0222) == 0)) {
        error = ERROR_ACCESS_DENIED;
        return Outcome::failed;
    }
    // The target's probe is closed before the rename: the old file goes with the rename.
    const Probe sourceProbe(dfd, source.posixName);
    if ((S_ISREG(moving.st_mode) && sourceProbe.Held()) ||
        (S_ISREG(existing.st_mode) && Probe(dfd, target.posixName).Held())) {
        error = ERROR_SHARING_VIOLATION;
        return Outcome::failed;
    }
    // The existing entry's own name: a target given in another case replaces it in place.
    if (renameat(dfd, source.posixName.c_str(), dfd, target.posixName.c_str()) != 0) {
        if (errno == EXDEV) return Outcome::general;
        error = win32::ErrorFromErrno(errno);
        return Outcome::failed;
    }
    directory.Renamed(source.posixName, target.posixName, source.type);
    return Outcome::moved;
}

class Batch {
public:
    Batch(FILE_MOVE* moves, std::size_t count, const FILE_MOVE_CALLBACKS& callbacks, DirectoryBelow* below)
        : moves_(moves), count_(count), callbacks_(callbacks), below_(below) {
        std::unordered_map<std::string, std::size_t> groupOf;
        for (std::size_t i = 0; i < count; ++i) {
            std::string_view directory, name;
            const std::string_view to = moves[i].to != nullptr ? moves[i].to : "";
            const std::string key = SplitWindows(to, directory, name) ? DirectoryKey(directory) : std::string();
            const auto [slot, added] = groupOf.emplace(key, groups_.size());
            if (added) groups_.emplace_back();
            groups_[slot->second].push_back(i);
        }
    }

    BOOL Run() {
        if (below_ != nullptr && !OpenEveryDirectory()) return FALSE;
        const unsigned threads = static_cast<unsigned>(
            std::min<std::size_t>(groups_.size(), std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads)));
        running_ = threads;
        std::vector<std::thread> workers;
        for (unsigned t = 0; t < threads; ++t) workers.emplace_back([this] { Work(); });
        {
            std::unique_lock lock(mutex_);
            while (!ended_.wait_for(lock, std::chrono::milliseconds(100), [&] { return running_ == 0; })) Report();
        }
        for (std::thread& worker : workers) worker.join();
        Report();
        return failed_.load() ? FALSE : TRUE;
    }

private:
    // Below a root, every group's directory is opened before the first move: a link met
    // on the way to any of them moves nothing at all.
    bool OpenEveryDirectory() {
        opened_.resize(groups_.size());
        for (std::size_t group = 0; group < groups_.size(); ++group) {
            opened_[group] = Open(groups_[group]);
            if (opened_[group]->Error() != ERROR_CANT_RESOLVE_FILENAME) continue;
            for (std::size_t i = 0; i < count_; ++i) moves_[i].error = ERROR_CANT_RESOLVE_FILENAME;
            SetLastError(ERROR_CANT_RESOLVE_FILENAME);
            return false;
        }
        return true;
    }

    std::unique_ptr<OpenDirectory> Open(const std::vector<std::size_t>& group) const {
        std::string_view directory, name;
        const bool split = SplitWindows(moves_[group.front()].to ? moves_[group.front()].to : "", directory, name);
        return std::make_unique<OpenDirectory>(split ? std::string(directory) : std::string(), below_);
    }

    void Report() {
        if (callbacks_.progress) callbacks_.progress(done_.load());
    }

    void Work() {
        for (std::size_t group = next_++; group < groups_.size(); group = next_++)
            RunGroup(groups_[group], opened_.empty() ? Open(groups_[group]) : std::move(opened_[group]));
        std::lock_guard lock(mutex_);
        if (--running_ == 0) ended_.notify_all();
    }

    void RunGroup(const std::vector<std::size_t>& group, std::unique_ptr<OpenDirectory> directory) {
        std::string_view directoryText, name;
        SplitWindows(moves_[group.front()].to ? moves_[group.front()].to : "", directoryText, name);
        OpenDirectory& open = *directory;
        const std::string folded = DirectoryKey(directoryText);
        DWORD stopped = ERROR_SUCCESS;
        for (const std::size_t i : group) {
            FILE_MOVE& move = moves_[i];
            if (stopped != ERROR_SUCCESS) {
                move.error = stopped;
                continue;
            }
            move.error = MoveOnce(open, folded, move);
            if (move.error == ERROR_SHARING_VIOLATION || move.error == ERROR_ACCESS_DENIED) {
                if (callbacks_.beforeRetry) callbacks_.beforeRetry(i);
                move.error = MoveOnce(open, folded, move);
            }
            if (move.error == ERROR_SUCCESS) {
                ++done_;
                if (callbacks_.moved) callbacks_.moved(i);
                continue;
            }
            failed_ = true;
            if (move.error != ERROR_FILE_NOT_FOUND) stopped = move.error;
        }
    }

    DWORD MoveOnce(OpenDirectory& open, const std::string& foldedDirectory, const FILE_MOVE& move) {
        std::string_view fromDirectory, fromName, toDirectory, toName;
        const bool split = move.from != nullptr && move.to != nullptr &&
                           SplitWindows(move.from, fromDirectory, fromName) &&
                           SplitWindows(move.to, toDirectory, toName);
        if (split && open.IsOpen() && DirectoryKey(fromDirectory) == foldedDirectory) {
            DWORD error = ERROR_SUCCESS;
            switch (MoveWithin(open, fromName, toName, below_ != nullptr, error)) {
            case Outcome::moved: return ERROR_SUCCESS;
            case Outcome::failed: return error;
            case Outcome::general: break;
            }
        }
        const BOOL moved = below_ != nullptr ? below_->Move(move.from, move.to, MOVEFILE_REPLACE_EXISTING)
                                             : MoveFileExA(move.from, move.to, MOVEFILE_REPLACE_EXISTING);
        return moved ? ERROR_SUCCESS : GetLastError();
    }

    FILE_MOVE* moves_;
    std::size_t count_;
    const FILE_MOVE_CALLBACKS& callbacks_;
    DirectoryBelow* below_;
    std::vector<std::unique_ptr<OpenDirectory>> opened_;
    std::vector<std::vector<std::size_t>> groups_;
    std::atomic<std::size_t> next_{0};
    std::atomic<std::size_t> done_{0};
    std::atomic<bool> failed_{false};
    std::mutex mutex_;
    std::condition_variable ended_;
    unsigned running_ = 0;
};

}  // namespace

BOOL ReplaceFilesA(FILE_MOVE* moves, std::size_t count, const FILE_MOVE_CALLBACKS& callbacks) {
    if (count == 0) return TRUE;
    if (moves == nullptr) return win32::Fail(ERROR_INVALID_PARAMETER);
    Batch batch(moves, count, callbacks, nullptr);
    return batch.Run();
}

BOOL DirectoryBelow::ReplaceFiles(FILE_MOVE* moves, std::size_t count, const FILE_MOVE_CALLBACKS& callbacks) {
    if (count == 0) return TRUE;
    if (moves == nullptr || !IsOpen())
        return win32::Fail(moves == nullptr ? ERROR_INVALID_PARAMETER : ERROR_PATH_NOT_FOUND);
    Batch batch(moves, count, callbacks, this);
    return batch.Run();
}
