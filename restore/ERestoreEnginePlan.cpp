// ERestoreEngine: the plan of a run, made and checked before anything is written:
// the real target of every entry, its staged name, the old files set aside, and the
// refusals (links, special files, a file where a directory is needed or the reverse,
// case twins, paths too long).
#include "restore/ERestoreEngine.h"

#include "host/utility/EUnzipCmd.h"
#include "host/utility/FileIterator.h"
#include "host/utility/FileTests.h"
#include "host/utility/SpecialZAVPath.h"
#include "host/utility/zip/ZipText.h"
#include "platform/Win32.h"

#include <cstring>
#include <set>
#include <unordered_map>

namespace {

constexpr std::size_t kNameLimit = 255;   // bytes of one name on the usual file systems
constexpr int kNamesShown = 5;

std::string Key(Chaine path) { return path.MakeUpper().Str(); }

Chaine Refusal(char const* utf8Format, Chaine const& what) {
    return Chaine::Format(Chaine::FromUtf8(utf8Format).c_str(), what);
}

std::size_t PosixLength(Chaine const& name) { return name.ToUtf8().size(); }

// Too long for the file system: the whole path or one of its names (nameLimit bytes).
bool TooLong(Chaine const& path, std::size_t nameLimit = kNameLimit) {
    std::string const posix = path.ToUtf8();
    if (posix.size() + 8 >= kUnzipTargetMax) return true;
    std::size_t start = 0;
    while (start < posix.size()) {
        std::size_t end = posix.find('\\', start);
        if (end == std::string::npos) end = posix.size();
        if (end - start > nameLimit) return true;
        start = end + 1;
    }
    return false;
}

// A name of this run for a file whose usual staged or set-aside name (ending) would be
// too long: the start of its name, the run's token and a number, within limit bytes.
Chaine ShortName(Chaine const& path, Chaine const& token, int number, char const* ending, std::size_t limit) {
    Chaine const tail = Chaine::Format(".%s-%d%s", token.c_str(), number, ending);
    Chaine start = path.GetFileName();
    while (!start.IsEmpty() && PosixLength(start) + PosixLength(tail) > limit) start.Truncate(start.Length() - 1);
    return Chaine::JoinPath(path.GetDirectory(), start + tail);
}

Chaine NewRunId() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return Chaine::Format("%04d%02d%02d-%02d%02d%02d-%u-%u", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                          now.wSecond, GetCurrentThreadId(), GetTickCount());
}

// Eight hexadecimal digits of the run id (FNV-1a), for the short names of the run.
Chaine TokenOf(Chaine const& id) {
    std::uint32_t hash = 2166136261u;
    for (char c : id.Str()) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return Chaine::Format("%08x", hash);
}

Chaine JoinShown(PTableau<Chaine> const& names) {
    Chaine text;
    for (int i = 0; i < names.GetSize() && i < kNamesShown; ++i) {
        if (i > 0) text += ", ";
        text += names[static_cast<std::size_t>(i)];
    }
    if (names.GetSize() > kNamesShown) text += Chaine::Format(", ... (%d)", names.GetSize());
    return text;
}

bool IsBelow(Chaine const& path, Chaine base) {
    base.RemoveTrailingSeparators();
    return path.Length() > base.Length() && path.StartsWithNoCase(base) && path[base.Length()] == '\\';
}

}  // namespace

bool ERestoreEngine::PlanRestore(Chaine const& specification, bool recurse, Chaine& refusal) {
    plannedFiles.clear();
    plannedByComputed.clear();
    plannedDirectories.RemoveAll();
    createdDirectories.RemoveAll();
    plannedMoves.clear();
    restoredEventLogs.RemoveAll();
    nameLimits.clear();
    runId = NewRunId();
    runToken = TokenOf(runId);
    refusal.Empty();
    if (!PlanFileTargets(specification, recurse, refusal)) return false;
    if (data->RestoreType() == 0 && !PlanSetAsides(refusal)) return false;
    return CheckCaseTwins(refusal);
}

// A file the run replaces: never a link, a special file or a directory.
bool ERestoreEngine::CheckWritablePlace(Chaine const& path, Chaine& refusal) {
    DWORD const attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        refusal = Refusal("La restauration a été refusée : « %s » est un lien symbolique, à un endroit où elle "
                          "doit écrire.\nSupprimez ou déplacez ce lien, puis recommencez.",
                          path);
        return false;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        refusal = Refusal("La restauration a été refusée : « %s » est un répertoire, là où la sauvegarde "
                          "contient un fichier de ce nom.",
                          path);
        return false;
    }
    if (attributes & FILE_ATTRIBUTE_DEVICE) {
        refusal = Refusal("La restauration a été refusée : « %s » n'est pas un fichier ordinaire (tube nommé, "
                          "socket ou périphérique).",
                          path);
        return false;
    }
    return true;
}

bool ERestoreEngine::PlanFileTargets(Chaine const& specification, bool recurse, Chaine& refusal) {
    Chaine const destination = data->DestinationPath();
    PTableau<Chaine> bases;
    bases.Add(destination);
    if (data->RestoreType() != 0)
        for (int id : {4, 10})
            if (!SpecialZAVPath::Get(id, 0).IsEmpty()) bases.Add(SpecialZAVPath::Get(id, 0));
    std::set<std::string> checkedDirectories, missingDirectories, stagedNames;
    if (GetFileAttributesA(destination) == INVALID_FILE_ATTRIBUTES) {
        createdDirectories.Add(destination);
        missingDirectories.insert(Key(destination));
    }

    std::vector<std::string> const patterns = ziptext::SplitQuotedList(specification.c_str());
    PTableau<Chaine> const otherFolderFiles =
        data->RestoreType() == 0 ? GetFolderInfo().otherFolderFiles : PTableau<Chaine>();
    PTableau<Chaine> tooLong;

    // The directories from base down to directory: real directories, or missing.
    auto checkParents = [&](Chaine const& directory) {
        Chaine base;
        for (Chaine const& candidate : bases)
            if ((IsBelow(directory, candidate) || directory.EqualsNoCase(candidate)) && candidate.Length() > base.Length())
                base = candidate;
        PTableau<Chaine> chain;
        for (Chaine at = directory; IsBelow(at, base); at = at.GetDirectory()) {
            if (!checkedDirectories.insert(Key(at)).second) break;
            chain.InsertAt(0, at);
        }
        for (Chaine const& at : chain) {
            DWORD const attributes = GetFileAttributesA(at);
            if (attributes == INVALID_FILE_ATTRIBUTES) {
                createdDirectories.Add(at);
                missingDirectories.insert(Key(at));
            } else if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                refusal = Refusal("La restauration a été refusée : « %s » est un lien symbolique, à un endroit où "
                                  "elle doit écrire.\nSupprimez ou déplacez ce lien, puis recommencez.",
                                  at);
                return false;
            } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                refusal = Refusal("La restauration a été refusée : « %s » est un fichier, là où la sauvegarde "
                                  "contient un répertoire de ce nom.",
                                  at);
                return false;
            }
        }
        return true;
    };

    // Patterns of whole directories ("Dossiers\\Durand\\*", or "*") select an entry by its
    // directory alone: matched once per directory, not once per file.
    bool byDirectory = !recurse;
    for (std::string const& pattern : patterns) {
        std::size_t const wild = pattern.find_first_of("*?");
        byDirectory = byDirectory && wild == pattern.size() - 1 && (wild == 0 || pattern[wild - 1] == '\\');
    }
    std::unordered_map<std::string, bool> selectedDirectories;
    auto matches = [&](Chaine const& name) {
        for (std::string const& pattern : patterns)
            if (ziptext::PathPatternMatch(pattern.c_str(), name.c_str(), recurse)) return true;
        return false;
    };

    for (Chaine const& entry : archiveEntries) {
        Chaine name = entry;
        name.ReplaceSlashes();
        bool selected = false;
        if (byDirectory) {
            int const last = name.Length() > 1 ? name.ReverseFind('\\') : -1;
            Chaine const directory = last < 0 ? Chaine() : name.Left(static_cast<std::size_t>(last));
            auto const known = selectedDirectories.find(Key(directory));
            if (known != selectedDirectories.end()) selected = known->second;
            else selectedDirectories[Key(directory)] = selected = matches(name);
        } else {
            selected = matches(name);
        }
        if (!selected) continue;
        bool const isDirectory = name.Length() > 0 && name[name.Length() - 1] == '\\';
        if (isDirectory) name.Truncate(name.Length() - 1);
        Chaine const computed = Chaine::JoinPath(destination, name);
        Chaine shown;
        bool inside = false;
        Chaine const target = FinalTarget(computed, shown, inside);
        if (!inside) continue;   // the extraction gets an empty target and fails
        if (TooLong(computed) || TooLong(target + ".new", kUnzipTargetMax) ||
            PosixLength(target.GetFileName()) > NameLimit(target.GetDirectory())) {
            tooLong.Add(target);
            continue;
        }
        if (isDirectory) {
            // Kept as a directory entry only where it lands as it is in the archive.
            if (!target.EqualsNoCase(computed) && data->RestoreType() != 0) continue;
            if (!checkParents(target)) return false;
            DWORD const attributes = GetFileAttributesA(target);
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                refusal = Refusal("La restauration a été refusée : « %s » est un fichier, là où la sauvegarde "
                                  "contient un répertoire de ce nom.",
                                  target);
                return false;
            }
            plannedDirectories.Add(target);
            continue;
        }
        if (!checkParents(target.GetDirectory())) return false;
        PlannedFile file;
        file.target = target;
        file.shown = shown;
        // In a directory the run creates nothing is there yet: no name to test.
        bool const existingDirectory = missingDirectories.count(Key(target.GetDirectory())) == 0;
        if (existingDirectory && !CheckWritablePlace(target, refusal)) return false;
        // A file of that name that the run did not stage (the user's) is kept: the copy
        // takes a numbered staged name instead.
        file.staged = FreeName(target, ".new", ".%d.new", existingDirectory, stagedNames, refusal);
        if (file.staged.IsEmpty()) return false;
        for (Chaine const& other : otherFolderFiles)
            if (target.GetFileName().EqualsNoCase(other)) file.discarded = true;
        if (!file.discarded && target.GetFileName().EqualsNoCase("EventLog.btr")) restoredEventLogs.Add(target);
        plannedByComputed[Key(computed)] = plannedFiles.size();
        plannedFiles.push_back(file);
    }
    if (!tooLong.IsEmpty()) {
        refusal = Refusal("La restauration a été refusée : le chemin de destination de ces fichiers est trop long "
                          "(%s).\nChoisissez un répertoire de destination plus court.",
                          JoinShown(tooLong));
        return false;
    }
    return true;
}

// The directory's name limit, read once per directory of the run.
std::size_t ERestoreEngine::NameLimit(Chaine const& directory) {
    auto const known = nameLimits.find(Key(directory));
    if (known != nameLimits.end()) return known->second;
    DWORD limit = 0;
    if (!GetVolumeInformationA(directory, nullptr, 0, nullptr, &limit, nullptr, nullptr, 0) || limit == 0)
        limit = kNameLimit;
    nameLimits[Key(directory)] = limit;
    return limit;
}

// The first of path + ending, path + numbered (1, 2...) that names nothing on disk
// (onDisk) and no other name of the run (taken, which receives it); a name longer than
// the directory takes is replaced by a short one of this run (ShortName). A link at the
// usual name is refused.
Chaine ERestoreEngine::FreeName(Chaine const& path, char const* ending, char const* numbered, bool onDisk,
                                std::set<std::string>& taken, Chaine& refusal) {
    std::size_t const limit = NameLimit(path.GetDirectory());
    char const* const shortEnding = std::strrchr(ending, '.');
    for (int n = 0;; ++n) {
        Chaine candidate = n == 0 ? path + ending : path + Chaine::Format(numbered, n);
        if (PosixLength(candidate.GetFileName()) > limit) candidate = ShortName(path, runToken, n, shortEnding, limit);
        DWORD const attributes = onDisk ? GetFileAttributesA(candidate) : INVALID_FILE_ATTRIBUTES;
        if (n == 0 && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            refusal = Refusal("La restauration a été refusée : « %s » est un lien symbolique, à un endroit où elle "
                              "doit écrire.\nSupprimez ou déplacez ce lien, puis recommencez.",
                              candidate);
            return Chaine();
        }
        if (attributes == INVALID_FILE_ATTRIBUTES && taken.insert(Key(candidate)).second) return candidate;
    }
}

// Database files of the former data set beside restored ones are set aside (".bt_", or
// a numbered name when a set-aside copy exists already: it is kept).
bool ERestoreEngine::PlanSetAsides(Chaine& refusal) {
    std::set<std::string> restoredFiles, restoredDbDirs, asideNames;
    PTableau<Chaine> restoredDirs, untouchedDirs;
    for (PlannedFile const& file : plannedFiles) {
        if (file.discarded || !file.target.GetExtension().EqualsNoCase("btr")) continue;
        restoredFiles.insert(Key(file.target));
        restoredDbDirs.insert(Key(file.target.GetDirectory()));
    }
    FileIterator lister;
    lister.SetRoot(data->DestinationPath());
    lister.AddNameInclude("*.btr");
    std::set<std::string> restoredSeen, untouchedSeen;
    for (Chaine const& file : lister.GetFiles()) {
        Chaine const parent = file.GetDirectory();
        if (restoredFiles.count(Key(file)) != 0) continue;
        if (restoredDbDirs.count(Key(parent)) == 0) {
            if (untouchedSeen.insert(Key(parent)).second) untouchedDirs.Add(parent);
            continue;
        }
        Chaine const stem = file.Left(file.Length() - 4);
        Chaine const aside = FreeName(stem, ".bt_", ".%d.bt_", true, asideNames, refusal);
        if (aside.IsEmpty()) return false;
        plannedMoves.push_back({'A', file, aside});
    }
    for (PlannedFile const& file : plannedFiles)
        if (restoredFiles.count(Key(file.target)) != 0 && restoredSeen.insert(Key(file.target.GetDirectory())).second)
            restoredDirs.Add(file.target.GetDirectory());
    PlanExerciseSetAsides(restoredDirs, untouchedDirs);
    return true;
}

// Names that differ only by case in a directory the run writes: which of them a name
// reaches is the file system's choice, so the run would replace or set aside the wrong
// one. Refused before anything is written.
bool ERestoreEngine::CheckCaseTwins(Chaine& refusal) {
    std::map<std::string, std::set<std::string>> touched;   // directory -> folded names written there
    auto touch = [&](Chaine const& path) {
        Chaine name = path.GetFileName();
        touched[Key(path.GetDirectory())].insert(name.MakeUpper().Str());
        touched[Key(path.GetDirectory().GetDirectory())].insert(Key(path.GetDirectory().GetFileName()));
    };
    std::map<std::string, Chaine> directories;
    for (PlannedFile const& file : plannedFiles) {
        touch(file.target);
        touch(file.staged);
        directories.emplace(Key(file.target.GetDirectory()), file.target.GetDirectory());
        directories.emplace(Key(file.target.GetDirectory().GetDirectory()), file.target.GetDirectory().GetDirectory());
    }
    for (PlannedMove const& move : plannedMoves) {
        touch(move.from);
        if (!move.to.IsEmpty()) touch(move.to);
        directories.emplace(Key(move.from.GetDirectory()), move.from.GetDirectory());
    }
    PTableau<Chaine> twins;
    for (auto const& [key, directory] : directories) {
        auto const names = touched.find(key);
        if (names == touched.end()) continue;
        for (PTableau<Chaine> const& group : CaseTwinGroups(directory)) {
            Chaine folded = group[0];
            if (names->second.count(folded.MakeUpper().Str()) == 0) continue;
            Chaine text;
            for (Chaine const& name : group) text += (text.IsEmpty() ? "" : " / ") + Chaine::JoinPath(directory, name);
            twins.Add(text);
        }
    }
    if (twins.IsEmpty()) return true;
    refusal = Refusal("La restauration a été refusée : le répertoire de destination contient des noms qui ne "
                      "diffèrent que par la casse (%s).\nRenommez ou supprimez l'un d'eux, puis recommencez.",
                      JoinShown(twins));
    return false;
}
