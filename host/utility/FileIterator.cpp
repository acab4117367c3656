#include "host/utility/FileIterator.h"

#include "runtime/Wildcard.h"
#include "platform/PathMap.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace {

// Case-insensitive order first, exact order among names that differ only in case.
bool NameLess(const Chaine& a, const Chaine& b)
{
    const int folded = a.CompareNoCase(b);
    if (folded != 0)
        return folded < 0;
    return a.Compare(b) < 0;
}

// The root as given, without trailing separators; a drive root keeps its own.
Chaine CleanRoot(const char* root)
{
    Chaine clean(root);
    clean.RemoveTrailingSeparators();
    return clean;
}

Chaine JoinName(const Chaine& dir, const Chaine& name)
{
    if (dir.IsEmpty())
        return name;
    const char last = dir[dir.Length() - 1];
    if (last == '\\' || last == '/')
        return dir + name;
    return dir + "\\" + name;
}

}  // namespace

FileIterator::FileIterator() = default;

void FileIterator::IncludeFolders(bool include)
{
    includeFolders_ = include;
}

void FileIterator::SetRoot(const char* root)
{
    root_ = CleanRoot(root);
}

void FileIterator::AddNameInclude(const char* pattern)
{
    if (pattern != nullptr && *pattern != '\0')
        includes_.Add(Chaine(pattern));
}

void FileIterator::AddNameExclude(const char* pattern)
{
    if (pattern != nullptr && *pattern != '\0')
        excludes_.Add(Chaine(pattern));
}

PTableau<Chaine> FileIterator::GetFiles()
{
    PTableau<Chaine> paths;
    for (bool more = GetFirst(); more; more = GetNext())
        paths.Add(current_);
    return paths;
}

bool FileIterator::GetFirst()
{
    Restart();
    return Advance();
}

bool FileIterator::GetNext()
{
    if (!valid_)
        return false;
    return Advance();
}

Chaine FileIterator::PathName() const
{
    return valid_ ? current_ : Chaine();
}

bool FileIterator::IsFolder() const
{
    return valid_ && currentIsDir_;
}

void FileIterator::Restart()
{
    stack_.clear();
    errors_.RemoveAll();
    current_.Empty();
    currentIsDir_ = false;
    valid_ = false;
    if (root_.IsEmpty())
        return;
    std::string posixRoot;
    if (!PathMap::ToPosix(root_, posixRoot))
        return;
    struct stat st {};
    if (stat(posixRoot.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    PushDirectory(root_, posixRoot);
}

// Moves to the next listed entry, walking depth first; a directory's content is
// read when the walk enters it, so GetFirst costs only the first directories.
bool FileIterator::Advance()
{
    while (!stack_.empty()) {
        Frame& top = stack_.back();
        if (top.next >= top.entries.size()) {
            stack_.pop_back();
            continue;
        }
        const Entry& entry = top.entries[top.next++];
        const Chaine path = JoinName(top.windowsDir, entry.name);
        const bool isDir = entry.isDir;
        const bool listed = (!isDir || includeFolders_) && Passes(entry.name);
        if (isDir)
            PushDirectory(path, top.posixDir + "/" + entry.posixName);  // invalidates top and entry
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

void FileIterator::PushDirectory(const Chaine& windowsDir, const std::string& posixDir)
{
    DIR* dir = opendir(posixDir.c_str());
    if (dir == nullptr) {
        AddError(windowsDir, posixDir, ERROR_ACCESS_DENIED, "Impossible de lire le répertoire");
        return;
    }
    Frame frame{windowsDir, posixDir, {}, 0};
    while (const dirent* item = readdir(dir)) {
        const char* name = item->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        Entry entry;
        if (ReadEntry(frame, name, item->d_type, entry))
            frame.entries.push_back(std::move(entry));
    }
    closedir(dir);
    std::sort(frame.entries.begin(), frame.entries.end(),
              [](const Entry& a, const Entry& b) { return NameLess(a.name, b.name); });
    DropCaseTwins(frame);
    stack_.push_back(std::move(frame));
}

// Names equal ignoring case cannot both exist on Windows (nor be restored there):
// the first of the order is kept, each other one reported.
void FileIterator::DropCaseTwins(Frame& frame)
{
    std::vector<Entry> kept;
    kept.reserve(frame.entries.size());
    for (Entry& entry : frame.entries) {
        if (!kept.empty() && kept.back().name.CompareNoCase(entry.name) == 0) {
            AddError(JoinName(frame.windowsDir, entry.name), frame.posixDir + "/" + entry.posixName,
                     ERROR_ALREADY_EXISTS, "Nom qui ne diffère d'un autre que par les majuscules et minuscules");
            continue;
        }
        kept.push_back(std::move(entry));
    }
    frame.entries = std::move(kept);
}

// Fills entry for one name of the directory; false when the name is left out.
bool FileIterator::ReadEntry(const Frame& frame, const char* posixName, unsigned char type,
                             Entry& entry)
{
    entry.posixName = posixName;
    const std::string full = frame.posixDir + "/" + entry.posixName;
    if (type == DT_UNKNOWN) {
        struct stat st {};
        if (lstat(full.c_str(), &st) != 0)
            return false;  // gone meanwhile
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : S_ISLNK(st.st_mode) ? DT_LNK : DT_FIFO;
    }
    const bool nameable = PathMap::NameFromPosix(entry.posixName, entry.name);
    if (nameable && type == DT_LNK) {
        // Never followed: its target may lie outside the root, or loop.
        struct stat target {};
        AddError(JoinName(frame.windowsDir, entry.name), full, ERROR_NOT_SUPPORTED,
                 stat(full.c_str(), &target) != 0 ? "Lien symbolique sans cible, non sauvegardé"
                 : S_ISDIR(target.st_mode)        ? "Lien symbolique vers un répertoire, non suivi"
                                                  : "Lien symbolique, non suivi");
        return false;
    }
    if (nameable && type != DT_DIR && type != DT_REG) {
        AddError(JoinName(frame.windowsDir, entry.name), full, ERROR_NOT_SUPPORTED,
                 "Fichier spécial (tube, socket ou périphérique), non sauvegardé");
        return false;
    }
    entry.isDir = type == DT_DIR;
    if (!nameable) {
        bool lossless = true;
        const Chaine shown = Chaine::FromUtf8(entry.posixName, &lossless);
        if (lossless)
            AddError(JoinName(frame.windowsDir, shown), frame.posixDir + "/" + entry.posixName,
                     ERROR_INVALID_NAME, "Nom contenant un caractère interdit sous Windows");
        else
            AddError(JoinName(frame.windowsDir, shown), frame.posixDir + "/" + entry.posixName,
                     ERROR_NO_UNICODE_TRANSLATION, "Nom impossible à écrire en Windows-1252");
        return false;
    }
    return true;
}

bool FileIterator::Passes(const Chaine& name) const
{
    bool included = includes_.IsEmpty();
    for (const Chaine& pattern : includes_) {
        if (WildcardMatch(pattern, name)) {
            included = true;
            break;
        }
    }
    if (!included)
        return false;
    for (const Chaine& pattern : excludes_)
        if (WildcardMatch(pattern, name))
            return false;
    return true;
}

void FileIterator::AddError(const Chaine& path, const std::string& posixPath, DWORD code,
                            const char* reason)
{
    Error error;
    error.path = path;
    error.posixPath = posixPath;
    error.code = code;
    error.reason = Chaine::FromUtf8(reason);
    errors_.Add(std::move(error));
}
