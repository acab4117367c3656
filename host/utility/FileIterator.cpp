/*
 * Walks a directory tree depth first with an explicit stack, one frame for each directory being
 * walked, instead of recursion. The setters only record the root and the patterns; GetFirst clears
 * the previous walk and pushes the root, and GetNext resumes from the frame on top, so both share
 * Advance. Entering a directory reads, filters, sorts and thins its names before its frame goes on
 * the stack. Entries left out go to errors_, which grows as the walk goes on, so it is complete
 * only once GetFirst or GetNext has answered false.
 */
#include "host/utility/FileIterator.h"

#include "platform/HostFiles.h"
#include "runtime/Wildcard.h"
#include "platform/PathMap.h"

#include <algorithm>

namespace {

// Case-insensitive order first, exact order among names that differ only in case.
bool NameLess(const Chaine& a, const Chaine& b) {
    const int folded = a.CompareNoCase(b);
    if (folded != 0) return folded < 0;
    return a.Compare(b) < 0;
}

// The root as given, without trailing separators; a drive root keeps its own.
Chaine CleanRoot(const char* root) {
    Chaine clean(root);
    clean.RemoveTrailingSeparators();
    return clean;
}

Chaine JoinName(const Chaine& dir, const Chaine& name) {
    if (dir.IsEmpty()) return name;
    const char last = dir[dir.Length() - 1];
    if (last == '\\' || last == '/') return dir + name;
    return dir + "\\" + name;
}

}  // namespace

FileIterator::FileIterator() = default;

void FileIterator::IncludeFolders(bool include) { includeFolders_ = include; }

void FileIterator::SetRoot(const char* root) { root_ = CleanRoot(root); }

void FileIterator::AddNameInclude(const char* pattern) {
    // A null or empty pattern is ignored; stored, it would make includes_ non-empty and end the
    // default of listing every name.
    if (pattern != nullptr && *pattern != '\0') includes_.Add(Chaine(pattern));
}

void FileIterator::AddNameExclude(const char* pattern) {
    if (pattern != nullptr && *pattern != '\0') excludes_.Add(Chaine(pattern));
}

// Shares the cursor with GetFirst and GetNext, so a step-by-step walk under way is lost and no
// entry is current afterwards.
PTableau<Chaine> FileIterator::GetFiles() {
    PTableau<Chaine> paths;
    for (bool more = GetFirst(); more; more = GetNext()) paths.Add(current_);
    return paths;
}

bool FileIterator::GetFirst() {
    Restart();
    return Advance();
}

bool FileIterator::GetNext() {
    if (!valid_) return false;
    return Advance();
}

Chaine FileIterator::PathName() const { return valid_ ? current_ : Chaine(); }

bool FileIterator::IsFolder() const { return valid_ && currentIsDir_; }

void FileIterator::Restart() {
    // Errors go too, so Errors() speaks of one walk only. A root that is empty, cannot be mapped
    // or is not a directory leaves the stack empty: the listing is then empty, with no error
    // recorded.
    stack_.clear();
    errors_.RemoveAll();
    current_.Empty();
    currentIsDir_ = false;
    valid_ = false;
    if (root_.IsEmpty()) return;
    std::string posixRoot;
    if (!PathMap::ToPosix(root_, posixRoot)) return;
    if (KindOfFile(posixRoot) != FileKind::directory) return;
    PushDirectory(root_, posixRoot);
}

// Moves to the next listed entry, walking depth first; a directory's content is
// read when the walk enters it, so GetFirst costs only the first directories.
bool FileIterator::Advance() {
    while (!stack_.empty()) {
        Frame& top = stack_.back();
        if (top.next >= top.entries.size()) {
            stack_.pop_back();
            continue;
        }
        // next moves on before a subdirectory is pushed, so when that frame is popped the walk
        // resumes at the following sibling. With folders included, a root holding a\x and b gives
        // a, a\x, b.
        const Entry& entry = top.entries[top.next++];
        const Chaine path = JoinName(top.windowsDir, entry.name);
        const bool isDir = entry.isDir;
        const bool listed = (!isDir || includeFolders_) && Passes(entry.name);
        if (isDir) PushDirectory(path, top.posixDir + "/" + entry.posixName);  // invalidates top and entry
        if (listed) {
            current_ = path;
            currentIsDir_ = isDir;
            valid_ = true;
            return true;
        }
    }
    valid_ = false;
    current_.Empty();
    currentIsDir_ = false;
    return false;
}

void FileIterator::PushDirectory(const Chaine& windowsDir, const std::string& posixDir) {
    std::vector<DirectoryEntry> found;
    // An unreadable directory is reported and gets no frame, so the walk carries on with its
    // siblings.
    if (!ReadDirectoryEntries(posixDir, found)) {
        AddError(windowsDir, posixDir, ERROR_ACCESS_DENIED, "Impossible de lire le répertoire");
        return;
    }
    Frame frame{windowsDir, posixDir, {}, 0};
    frame.entries.reserve(found.size());
    for (const DirectoryEntry& item : found) {
        Entry entry;
        if (ReadEntry(frame, item, entry)) frame.entries.push_back(std::move(entry));
    }
    std::sort(frame.entries.begin(), frame.entries.end(),
              [](const Entry& a, const Entry& b) { return NameLess(a.name, b.name); });
    // Needs the sorted order, since it compares neighbours only.
    DropCaseTwins(frame);
    stack_.push_back(std::move(frame));
}

// Names equal ignoring case cannot both exist on Windows (nor be restored there):
// the first of the order is kept, each other one reported.
void FileIterator::DropCaseTwins(Frame& frame) {
    std::vector<Entry>& entries = frame.entries;
    // kept counts the entries retained at the front of the vector. With A.txt, a.txt and b.txt in
    // that order, A.txt stays, a.txt is reported, b.txt moves to slot 1 and the resize leaves two.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (kept != 0 && entries[kept - 1].name.CompareNoCase(entries[i].name) == 0) {
            AddError(JoinName(frame.windowsDir, entries[i].name), frame.posixDir + "/" + entries[i].posixName,
                     ERROR_ALREADY_EXISTS, "Nom qui ne diffère d'un autre que par les majuscules et minuscules");
            continue;
        }
        if (kept != i) entries[kept] = std::move(entries[i]);
        ++kept;
    }
    entries.resize(kept);
}

// Fills entry for one name of the directory; false when the name is left out.
bool FileIterator::ReadEntry(const Frame& frame, const DirectoryEntry& item, Entry& entry) {
    entry.posixName = item.name;
    // A link or special file whose name cannot be written skips the two tests below and is
    // reported for its name, so an entry gets one error at most.
    const bool nameable = PathMap::NameFromPosix(entry.posixName, entry.name);
    if (nameable && item.type == EntryType::link) {
        // Never followed: its target may lie outside the root, or loop.
        AddError(JoinName(frame.windowsDir, entry.name), frame.posixDir + "/" + entry.posixName, ERROR_NOT_SUPPORTED,
                 item.linkTargetMissing ? "Lien symbolique sans cible, non sauvegardé"
                 : item.linkToDirectory ? "Lien symbolique vers un répertoire, non suivi"
                                        : "Lien symbolique, non suivi");
        return false;
    }
    if (nameable && item.type != EntryType::directory && item.type != EntryType::regular) {
        AddError(JoinName(frame.windowsDir, entry.name), frame.posixDir + "/" + entry.posixName, ERROR_NOT_SUPPORTED,
                 "Fichier spécial (tube, socket ou périphérique), non sauvegardé");
        return false;
    }
    entry.isDir = item.type == EntryType::directory;
    if (!nameable) {
        bool lossless = true;
        const Chaine shown = Chaine::FromUtf8(entry.posixName, &lossless);
        if (lossless)
            AddError(JoinName(frame.windowsDir, shown), frame.posixDir + "/" + entry.posixName, ERROR_INVALID_NAME,
                     "Nom contenant un caractère interdit sous Windows");
        else
            AddError(JoinName(frame.windowsDir, shown), frame.posixDir + "/" + entry.posixName,
                     ERROR_NO_UNICODE_TRANSLATION, "Nom impossible à écrire en Windows-1252");
        return false;
    }
    return true;
}

bool FileIterator::Passes(const Chaine& name) const {
    // Without include patterns a name starts as included; an exclude match then wins over an
    // include. With *.txt included and a* excluded, b.txt passes and a.txt does not.
    bool included = includes_.IsEmpty();
    for (const Chaine& pattern : includes_) {
        if (WildcardMatch(pattern, name)) {
            included = true;
            break;
        }
    }
    if (!included) return false;
    for (const Chaine& pattern : excludes_)
        if (WildcardMatch(pattern, name)) return false;
    return true;
}

void FileIterator::AddError(const Chaine& path, const std::string& posixPath, DWORD code, const char* reason) {
    Error error;
    error.path = path;
    error.posixPath = posixPath;
    error.code = code;
    error.reason = Chaine::FromUtf8(reason);
    errors_.Add(std::move(error));
}
