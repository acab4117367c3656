#include "platform/PathMap.h"

#include "runtime/Charset.h"
#include "runtime/FoldedKey.h"

#include <algorithm>
#include <initializer_list>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <map>
#include <unordered_map>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace {

struct DriveMap {
    std::shared_mutex mutex;
    std::map<char, std::string> drives{{'Z', "/"}};
    std::string uncRoot;
};

DriveMap& Map() {
    static DriveMap map;
    return map;
}

char UpperLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A POSIX directory without trailing slashes ("/" stays).
std::string Normalized(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

std::string Join(const std::string& base, const std::string& name) {
    if (base.empty() || base.back() == '/') return base + name;
    return base + '/' + name;
}

// Case-insensitive lookups of names that do not exist as written would read a whole
// directory each time, which makes creating n files in one directory cost n^2. Each
// directory read is kept as an index of folded names, valid while the directory's
// identity and change time stay as they were; the layer's own changes update the index
// in place (NoteChanged), so a restore writing thousands of files reads its directory once.
// A change by another program within one tick of the file system's clock, after the index
// was read, can go unseen (the time stamps do not move); the size is compared too, which
// catches it on file systems that count entries in it.
struct DirectoryIndex {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec changed{};
    std::unordered_map<std::string, std::vector<std::string>> byFoldedName;  // POSIX names, sorted
};

struct IndexCache {
    std::mutex mutex;
    std::unordered_map<std::string, DirectoryIndex> directories;
};

IndexCache& Indexes() {
    static IndexCache cache;
    return cache;
}

constexpr std::size_t kMaxIndexedDirectories = 256;

bool SameStamp(const DirectoryIndex& index, const struct stat& st) {
    return index.device == st.st_dev && index.inode == st.st_ino && index.size == st.st_size &&
           index.changed.tv_sec == st.st_mtim.tv_sec && index.changed.tv_nsec == st.st_mtim.tv_nsec;
}

void Stamp(DirectoryIndex& index, const struct stat& st) {
    index.device = st.st_dev;
    index.inode = st.st_ino;
    index.size = st.st_size;
    index.changed = st.st_mtim;
}

// The folded key of a POSIX name; false for a name that has no Windows-1252 form.
bool KeyOf(const std::string& posixName, std::string& key) {
    bool lossless = false;
    const std::string asWindows = Utf8ToCp1252(posixName, &lossless);
    key = FoldedKey(asWindows);
    return lossless;
}

void AddName(DirectoryIndex& index, const std::string& posixName) {
    std::string key;
    if (!KeyOf(posixName, key)) return;
    std::vector<std::string>& names = index.byFoldedName[key];
    const auto at = std::lower_bound(names.begin(), names.end(), posixName);
    if (at == names.end() || *at != posixName) names.insert(at, posixName);
}

void RemoveName(DirectoryIndex& index, const std::string& posixName) {
    std::string key;
    if (!KeyOf(posixName, key)) return;
    const auto slot = index.byFoldedName.find(key);
    if (slot == index.byFoldedName.end()) return;
    std::vector<std::string>& names = slot->second;
    names.erase(std::remove(names.begin(), names.end(), posixName), names.end());
    if (names.empty()) index.byFoldedName.erase(slot);
}

bool FillIndex(DIR* d, const struct stat& st, DirectoryIndex& index) {
    index = DirectoryIndex{};
    Stamp(index, st);
    while (const dirent* entry = readdir(d)) {
        const std::string posixName = entry->d_name;
        if (posixName != "." && posixName != "..") AddName(index, posixName);
    }
    closedir(d);
    return true;
}

bool ReadIndex(const std::string& dir, const struct stat& st, DirectoryIndex& index) {
    DIR* d = opendir(dir.c_str());
    return d != nullptr && FillIndex(d, st, index);
}

// The same through a descriptor of the directory (its own copy, so the caller's keeps its place).
bool ReadIndexAt(int directoryFd, const struct stat& st, DirectoryIndex& index) {
    const int copy = openat(directoryFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = copy >= 0 ? fdopendir(copy) : nullptr;
    if (d == nullptr) {
        if (copy >= 0) close(copy);
        return false;
    }
    return FillIndex(d, st, index);
}

// The entry of `dir` whose Windows name equals `name` case-insensitively; when several
// do (a case-sensitive file system allows it), the smallest in byte order, so the
// choice does not depend on the directory's order.
bool FindNoCaseIn(const std::string& dir, const struct stat& st, const std::string& name1252, std::string& found) {
    const std::string folded = FoldedKey(name1252);
    IndexCache& cache = Indexes();
    std::lock_guard lock(cache.mutex);
    auto it = cache.directories.find(dir);
    if (it == cache.directories.end() || !SameStamp(it->second, st)) {
        if (it == cache.directories.end() && cache.directories.size() >= kMaxIndexedDirectories)
            cache.directories.clear();
        DirectoryIndex index;
        if (!ReadIndex(dir, st, index)) return false;
        it = cache.directories.insert_or_assign(dir, std::move(index)).first;
    }
    const auto name = it->second.byFoldedName.find(folded);
    if (name == it->second.byFoldedName.end()) return false;
    found = name->second.front();
    return true;
}

// What a directory's index, when it is current, says of a name: without looking at the
// name itself (a lookup of a missing name reads the whole directory block by block in the
// file system), one stat of the directory to see that it did not change.
enum class IndexAnswer { unknown, exact, absent, otherCase };

IndexAnswer AskIndex(const std::string& dir, const std::string& name1252, const std::string& exactName,
                     std::string& otherCase) {
    const std::string folded = FoldedKey(name1252);
    IndexCache& cache = Indexes();
    {
        std::lock_guard lock(cache.mutex);
        if (cache.directories.find(dir) == cache.directories.end()) return IndexAnswer::unknown;
    }
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return IndexAnswer::unknown;
    std::lock_guard lock(cache.mutex);
    const auto it = cache.directories.find(dir);
    if (it == cache.directories.end() || !SameStamp(it->second, st)) return IndexAnswer::unknown;
    const auto name = it->second.byFoldedName.find(folded);
    if (name == it->second.byFoldedName.end()) return IndexAnswer::absent;
    const std::vector<std::string>& names = name->second;
    if (std::find(names.begin(), names.end(), exactName) != names.end()) return IndexAnswer::exact;
    otherCase = names.front();
    return IndexAnswer::otherCase;
}

bool FindNoCase(const std::string& dir, const std::string& name1252, std::string& found) {
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    return FindNoCaseIn(dir, st, name1252, found);
}

// The directory and the last name of an absolute POSIX path.
bool SplitLast(const std::string& posixPath, std::string& dir, std::string& name) {
    const std::size_t slash = posixPath.find_last_of('/');
    if (slash == std::string::npos) return false;
    dir = slash == 0 ? std::string("/") : posixPath.substr(0, slash);
    name = posixPath.substr(slash + 1);
    return true;
}

struct NameChange {
    std::string name;
    bool exists;
};

// Applies the layer's own changes of one directory to its index, if it has one: one
// stat for all of them, so a rename within a directory costs one, not two.
void NoteInDirectory(const std::string& dir, std::initializer_list<NameChange> changes) {
    IndexCache& cache = Indexes();
    {
        std::lock_guard lock(cache.mutex);
        if (cache.directories.find(dir) == cache.directories.end()) return;
    }
    // The directory's state after the change, read outside the lock every lookup takes (the
    // workers of an extraction create files side by side). A stamp older than another
    // thread's only makes the next lookup read the directory again.
    struct stat st {};
    const bool present = stat(dir.c_str(), &st) == 0;
    std::lock_guard lock(cache.mutex);
    const auto it = cache.directories.find(dir);
    if (it == cache.directories.end()) return;
    if (!present) {
        cache.directories.erase(it);
        return;
    }
    for (const NameChange& change : changes) {
        if (change.exists)
            AddName(it->second, change.name);
        else
            RemoveName(it->second, change.name);
    }
    Stamp(it->second, st);
}

bool IsForbiddenInName(unsigned char c) {
    switch (c) {
    case '<':
    case '>':
    case ':':
    case '"':
    case '/':
    case '\\':
    case '|':
    case '?':
    case '*': return true;
    default: return c < 32;
    }
}

// Splits the Windows path into its root directory (POSIX) and its names.
bool SplitWindowsPath(const char* path, std::string& root, std::vector<std::string>& names, DWORD& error) {
    const std::string_view p = path;
    std::size_t pos = 0;
    if (p.size() >= 2 && IsSeparator(p[0]) && IsSeparator(p[1])) {
        DriveMap& map = Map();
        std::shared_lock lock(map.mutex);
        if (map.uncRoot.empty()) {
            error = ERROR_PATH_NOT_FOUND;
            return false;
        }
        root = map.uncRoot;
        pos = 2;
    } else if (p.size() >= 2 && IsLetter(p[0]) && p[1] == ':') {
        if (p.size() > 2 && !IsSeparator(p[2])) {  // "C:name" is relative to a current directory
            error = ERROR_INVALID_NAME;
            return false;
        }
        DriveMap& map = Map();
        std::shared_lock lock(map.mutex);
        const auto drive = map.drives.find(UpperLetter(p[0]));
        if (drive == map.drives.end()) {
            error = ERROR_PATH_NOT_FOUND;
            return false;
        }
        root = drive->second;
        pos = 2;
    } else {
        error = p.empty() ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_NAME;
        return false;
    }

    while (pos < p.size()) {
        std::size_t end = pos;
        while (end < p.size() && !IsSeparator(p[end])) ++end;
        const std::string_view name = p.substr(pos, end - pos);
        pos = end + 1;
        if (name.empty() || name == std::string_view(".")) continue;
        if (name == std::string_view("..")) {
            if (!names.empty()) names.pop_back();
            continue;
        }
        for (const char c : name)
            if (IsForbiddenInName(static_cast<unsigned char>(c))) {
                error = ERROR_INVALID_NAME;
                return false;
            }
        names.emplace_back(name);
    }
    return true;
}

struct Candidate {
    std::size_t length = 0;
    bool found = false;
    bool isZ = true;
    std::string prefix;  // Windows form of the matched root
    std::string rest;    // POSIX remainder, starting after the root
};

// Whether `dir` is `path` or one of its ancestors; `rest` is what follows it.
bool IsUnder(const std::string& path, const std::string& dir, std::string& rest) {
    if (dir == "/") {
        rest = path.substr(1);
        return true;
    }
    if (path.compare(0, dir.size(), dir) != 0) return false;
    if (path.size() == dir.size()) {
        rest.clear();
        return true;
    }
    if (path[dir.size()] != '/') return false;
    rest = path.substr(dir.size() + 1);
    return true;
}

// Collapses repeated slashes and "." names of an absolute POSIX path.
std::string Tidy(const std::string& path) {
    std::string out;
    std::size_t pos = 0;
    while (pos < path.size()) {
        std::size_t end = path.find('/', pos);
        if (end == std::string::npos) end = path.size();
        const std::string name = path.substr(pos, end - pos);
        pos = end + 1;
        if (name.empty() || name == ".") continue;
        out += '/';
        out += name;
    }
    return out.empty() ? "/" : out;
}

}  // namespace

namespace PathMap {

void SetDrive(char letter, const std::string& posixDirectory) {
    DriveMap& map = Map();
    std::unique_lock lock(map.mutex);
    if (posixDirectory.empty())
        map.drives.erase(UpperLetter(letter));
    else
        map.drives[UpperLetter(letter)] = Normalized(posixDirectory);
}

void ClearDrives() {
    DriveMap& map = Map();
    std::unique_lock lock(map.mutex);
    map.drives = {{'Z', "/"}};
}

void SetUncRoot(const std::string& posixDirectory) {
    DriveMap& map = Map();
    std::unique_lock lock(map.mutex);
    map.uncRoot = posixDirectory.empty() ? std::string() : Normalized(posixDirectory);
}

void NoteChanged(const std::string& posixPath, bool exists) {
    std::string dir, name;
    if (SplitLast(posixPath, dir, name)) NoteInDirectory(dir, {{name, exists}});
}

void NoteRenamed(const std::string& fromPosix, const std::string& toPosix) {
    std::string fromDir, fromName, toDir, toName;
    if (!SplitLast(fromPosix, fromDir, fromName) || !SplitLast(toPosix, toDir, toName)) return;
    if (fromDir == toDir) {
        NoteInDirectory(fromDir, {{fromName, false}, {toName, true}});
        return;
    }
    NoteInDirectory(fromDir, {{fromName, false}});
    NoteInDirectory(toDir, {{toName, true}});
}

void Forget(const std::string& posixDirectory) {
    IndexCache& cache = Indexes();
    std::lock_guard lock(cache.mutex);
    cache.directories.erase(Normalized(posixDirectory));
}

bool NameAt(int directoryFd, const std::string& posixDirectory, const std::string& name1252, std::string& posixName) {
    const std::string exact = Cp1252ToUtf8(name1252);
    struct stat st {};
    if (fstat(directoryFd, &st) != 0) return false;
    const std::string key = Normalized(posixDirectory);
    const std::string folded = FoldedKey(name1252);
    IndexCache& cache = Indexes();
    std::unique_lock lock(cache.mutex);
    auto it = cache.directories.find(key);
    if (it == cache.directories.end() || !SameStamp(it->second, st)) {
        lock.unlock();
        // An existing name costs one look and no reading of the directory.
        struct stat entry {};
        if (fstatat(directoryFd, exact.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0) {
            posixName = exact;
            return true;
        }
        DirectoryIndex index;
        if (!ReadIndexAt(directoryFd, st, index)) return false;
        lock.lock();
        if (cache.directories.find(key) == cache.directories.end() &&
            cache.directories.size() >= kMaxIndexedDirectories)
            cache.directories.clear();
        it = cache.directories.insert_or_assign(key, std::move(index)).first;
    }
    const auto name = it->second.byFoldedName.find(folded);
    if (name == it->second.byFoldedName.end() ||
        std::find(name->second.begin(), name->second.end(), exact) != name->second.end()) {
        posixName = exact;
        return true;
    }
    const std::string otherCase = name->second.front();
    lock.unlock();
    // Only another case is known: the exact name may have come since the reading.
    struct stat entry {};
    posixName = fstatat(directoryFd, exact.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 ? exact : otherCase;
    return true;
}

bool ToPosix(const char* windowsPath, std::string& posixPath, DWORD* error) {
    DWORD code = ERROR_SUCCESS;
    std::string current;
    std::vector<std::string> names;
    if (windowsPath == nullptr || !SplitWindowsPath(windowsPath, current, names, code)) {
        if (error != nullptr) *error = windowsPath == nullptr ? ERROR_INVALID_PARAMETER : code;
        return false;
    }
    // Most paths exist exactly as written: one lstat of the whole path saves one per name.
    std::string exactPath = current;
    for (const std::string& name : names) exactPath = Join(exactPath, Cp1252ToUtf8(name));
    // A name in a directory this process reads and changes (files written one after the
    // other into it): the directory's current index answers.
    if (!names.empty()) {
        const std::size_t slash = exactPath.find_last_of('/');
        const std::string parent = slash == 0 ? std::string("/") : exactPath.substr(0, slash);
        std::string otherCase;
        const IndexAnswer answer = AskIndex(parent, names.back(), exactPath.substr(slash + 1), otherCase);
        struct stat exact {};
        if (answer == IndexAnswer::exact || answer == IndexAnswer::absent ||
            (answer == IndexAnswer::otherCase && lstat(exactPath.c_str(), &exact) == 0)) {
            posixPath = exactPath;
            if (error != nullptr) *error = ERROR_SUCCESS;
            return true;
        }
        if (answer == IndexAnswer::otherCase) {
            posixPath = Join(parent, otherCase);
            if (error != nullptr) *error = ERROR_SUCCESS;
            return true;
        }
    }
    struct stat whole {};
    if (lstat(exactPath.c_str(), &whole) == 0) {
        posixPath = exactPath;
        if (error != nullptr) *error = ERROR_SUCCESS;
        return true;
    }
    // A new name in a directory that exists as written (the usual creation): only the
    // last name needs the case-insensitive lookup.
    if (!names.empty()) {
        const std::size_t slash = exactPath.find_last_of('/');
        const std::string parent = slash == 0 ? std::string("/") : exactPath.substr(0, slash);
        struct stat dir {};
        if (slash != std::string::npos && stat(parent.c_str(), &dir) == 0 && S_ISDIR(dir.st_mode)) {
            std::string found;
            posixPath = FindNoCaseIn(parent, dir, names.back(), found) ? Join(parent, found) : exactPath;
            if (error != nullptr) *error = ERROR_SUCCESS;
            return true;
        }
    }
    bool looking = true;  // once a name is missing, nothing below it can exist
    for (const std::string& name : names) {
        const std::string exact = Cp1252ToUtf8(name);
        struct stat st {};
        if (looking && lstat(Join(current, exact).c_str(), &st) != 0) {
            std::string found;
            if (FindNoCase(current, name, found)) {
                current = Join(current, found);
                continue;
            }
            looking = false;
        }
        current = Join(current, exact);
    }
    posixPath = current;
    if (error != nullptr) *error = ERROR_SUCCESS;
    return true;
}

bool AsWritten(const char* windowsPath, std::string& posixPath) {
    DWORD code = ERROR_SUCCESS;
    std::string current;
    std::vector<std::string> names;
    if (windowsPath == nullptr || !SplitWindowsPath(windowsPath, current, names, code)) return false;
    for (const std::string& name : names) current = Join(current, Cp1252ToUtf8(name));
    posixPath = std::move(current);
    return true;
}

bool NameFromPosix(const std::string& posixName, Chaine& windowsName) {
    bool lossless = false;
    std::string name = Utf8ToCp1252(posixName, &lossless);
    bool ok = lossless && !name.empty();
    for (char& c : name)
        if (IsForbiddenInName(static_cast<unsigned char>(c))) {
            c = '?';
            ok = false;
        }
    windowsName = Chaine(name);
    return ok;
}

NameFault FaultOfPosixName(const std::string& posixName) {
    for (const char c : posixName)
        if (static_cast<unsigned char>(c) < 128 && IsForbiddenInName(static_cast<unsigned char>(c)))
            return eNameForbiddenCharacter;
    bool lossless = false;
    Utf8ToCp1252(posixName, &lossless);
    return lossless ? eNameOk : eNameNotWindows1252;
}

bool FromPosix(const std::string& posixPath, Chaine& windowsPath) {
    if (posixPath.empty() || posixPath[0] != '/') {
        windowsPath = Chaine(posixPath);
        return false;
    }
    const std::string path = Tidy(posixPath);
    Candidate best;
    {
        DriveMap& map = Map();
        std::shared_lock lock(map.mutex);
        for (const auto& [letter, dir] : map.drives) {
            std::string rest;
            if (!IsUnder(path, dir, rest)) continue;
            const bool isZ = letter == 'Z';
            // Longest directory wins; on a tie a drive other than Z: is preferred.
            if (best.found && (dir.size() < best.length || (dir.size() == best.length && (isZ || !best.isZ)))) continue;
            best = {dir.size(), true, isZ, std::string(1, letter) + ":\\", rest};
        }
        std::string rest;
        if (!map.uncRoot.empty() && IsUnder(path, map.uncRoot, rest) && map.uncRoot.size() > best.length) {
            // Only "server/share/..." below the UNC root is a network path.
            const std::size_t slash = rest.find('/');
            if (slash != std::string::npos && slash + 1 < rest.size())
                best = {map.uncRoot.size(), true, false, "\\\\", rest};
        }
    }
    if (!best.found) {
        windowsPath = Chaine(posixPath);
        return false;
    }
    std::string result = best.prefix;
    bool ok = true;
    std::size_t pos = 0;
    while (pos < best.rest.size()) {
        std::size_t end = best.rest.find('/', pos);
        if (end == std::string::npos) end = best.rest.size();
        Chaine name;
        ok = NameFromPosix(best.rest.substr(pos, end - pos), name) && ok;
        if (pos != 0) result += '\\';
        result += name.View();
        pos = end + 1;
    }
    windowsPath = Chaine(result);
    return ok;
}

}  // namespace PathMap
