// ERestoreEngine: the plan of a run, made and checked before anything is written:
// the real target of every entry, its staged name, the old files and exercise
// directories set aside, and the refusals (links, special files, a file where a
// directory is needed or the reverse, case twins, paths too long).
#include "restore/ERestoreEngine.h"

#include "resources/resource.h"
#include "host/utility/EUnzipCmd.h"
#include "host/utility/FileIterator.h"
#include "host/utility/FileTests.h"
#include "host/utility/SpecialZAVPath.h"
#include "zip/ZipText.h"
#include "platform/Win32.h"
#include "restore/RestoreJournal.h"
#include "runtime/Charset.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr std::size_t kNameLimit = 255;  // bytes of one name on the usual file systems
constexpr int kNamesShown = 5;

std::string Key(Chaine path) { return path.MakeUpper().Str(); }

Chaine Refusal(unsigned textId, Chaine const& what) { return Chaine::FormatId(textId, what); }

// Bytes of each Windows-1252 character in UTF-8, the file system's form of a name.
struct Utf8Sizes {
    unsigned char of[256];
    Utf8Sizes() {
        for (int c = 0; c < 256; ++c) {
            char32_t const code = Cp1252ToUnicode(static_cast<unsigned char>(c));
            of[c] = static_cast<unsigned char>(code < 0x80 ? 1 : code < 0x800 ? 2 : 3);
        }
    }
};

std::size_t PosixLength(Chaine const& name, std::size_t from = 0) {
    static Utf8Sizes const sizes;
    std::size_t length = 0;
    for (std::size_t i = from; i < name.Length(); ++i) length += sizes.of[static_cast<unsigned char>(name[i])];
    return length;
}

// The POSIX length of the last name of a path.
std::size_t LastNameLength(Chaine const& path) {
    int const separator = path.ReverseFind('\\');
    return PosixLength(path, separator < 0 ? 0 : static_cast<std::size_t>(separator) + 1);
}

// Too long for the file system: the whole path or one of its names (nameLimit bytes).
bool TooLong(Chaine const& path, std::size_t nameLimit = kNameLimit) {
    static Utf8Sizes const sizes;
    std::size_t total = 0, name = 0;
    for (std::size_t i = 0; i < path.Length(); ++i) {
        auto const c = static_cast<unsigned char>(path[i]);
        total += sizes.of[c];
        name = c == '\\' ? 0 : name + sizes.of[c];
        if (name > nameLimit) return true;
    }
    return total + 8 >= kUnzipTargetMax;
}

// A hash of the path's Windows-1252 capitals (FNV-1a, 64 bits): the same for every case.
std::uint64_t FoldedHash(Chaine const& path) {
    std::uint64_t hash = 14695981039346656037ull;
    for (std::size_t i = 0; i < path.Length(); ++i)
        hash = (hash ^ FoldCase1252(static_cast<unsigned char>(path[i]))) * 1099511628211ull;
    return hash;
}

// A name of this run for a file whose usual staged or set-aside name (ending) would be
// too long: the start of its name, the run's token and a number, within limit bytes.
Chaine ShortName(Chaine const& path, Chaine const& token, int number, char const* ending, std::size_t limit) {
    Chaine const tail = Chaine::Format(".%s-%d%s", token.c_str(), number, ending);
    Chaine start = path.GetFileName();
    while (!start.IsEmpty() && PosixLength(start) + PosixLength(tail) > limit) start.Truncate(start.Length() - 1);
    return Chaine::JoinPath(path.GetDirectory(), start + tail);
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

bool Exists(Chaine const& path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

bool IsBelow(Chaine const& path, Chaine base) {
    base.RemoveTrailingSeparators();
    return path.Length() > base.Length() && path.StartsWithNoCase(base) && path[base.Length()] == '\\';
}

}  // namespace

bool ERestoreEngine::PlanRestore(Chaine const& specification, bool recurse, Chaine& refusal) {
    plan.Reset();
    nameLimits.clear();
    lastLimitDirectory.Empty();
    targetFolderPart = data->RestoreType() == 0 && !folderAtRoot ? "\\" + GetFolderInfo().zipDirectory : Chaine();
    refusal.Empty();
    // At most one planned file an entry: no room lost to growing the list.
    plan.files.reserve(static_cast<std::size_t>(archiveEntries.GetSize()));
    if (!PlanFileTargets(specification, recurse, refusal)) return false;
    if (data->RestoreType() == 0 && !PlanSetAsides(refusal)) return false;
    return CheckCaseTwins(refusal);
}

// A file the run replaces: never a link, a special file or a directory.
bool ERestoreEngine::CheckWritablePlace(Chaine const& path, Chaine& refusal) {
    DWORD const attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        refusal = Refusal(IDS_RESTORE_REFUSED_LINK, path);
        return false;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        refusal = Refusal(IDS_RESTORE_REFUSED_DIRECTORY, path);
        return false;
    }
    if (attributes & FILE_ATTRIBUTE_DEVICE) {
        refusal = Refusal(IDS_RESTORE_REFUSED_SPECIAL, path);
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
    std::set<std::string> checkedDirectories, missingDirectories;
    std::unordered_set<std::uint64_t> stagedNames;
    if (GetFileAttributesA(destination) == INVALID_FILE_ATTRIBUTES) {
        plan.createdDirectories.Add(destination);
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
            if ((IsBelow(directory, candidate) || directory.EqualsNoCase(candidate)) &&
                candidate.Length() > base.Length())
                base = candidate;
        PTableau<Chaine> chain;
        for (Chaine at = directory; IsBelow(at, base); at = at.GetDirectory()) {
            if (!checkedDirectories.insert(Key(at)).second) break;
            chain.InsertAt(0, at);
        }
        for (Chaine const& at : chain) {
            DWORD const attributes = GetFileAttributesA(at);
            if (attributes == INVALID_FILE_ATTRIBUTES) {
                plan.createdDirectories.Add(at);
                missingDirectories.insert(Key(at));
            } else if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                refusal = Refusal(IDS_RESTORE_REFUSED_LINK, at);
                return false;
            } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                refusal = Refusal(IDS_RESTORE_REFUSED_FILE, at);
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
    // Entries come directory by directory: what was found for the last one is kept.
    Chaine selectionDirectory, parentsDirectory;
    bool directorySelected = false, parentsExist = false;
    auto matches = [&](Chaine const& name) {
        for (std::string const& pattern : patterns)
            if (ziptext::PathPatternMatch(pattern.c_str(), name.c_str(), recurse)) return true;
        return false;
    };

    bool unplaced = false;  // a selected file the run has no place for
    for (std::size_t entryAt = 0; entryAt < archiveEntries.Size(); ++entryAt) {
        Chaine name = archiveEntries[entryAt];
        name.ReplaceSlashes();
        bool selected = false;
        if (byDirectory) {
            int const last = name.Length() > 1 ? name.ReverseFind('\\') : -1;
            Chaine const directory = last < 0 ? Chaine() : name.Left(static_cast<std::size_t>(last));
            if (selectionDirectory.IsEmpty() || directory != selectionDirectory) {
                auto const known = selectedDirectories.find(Key(directory));
                if (known != selectedDirectories.end())
                    directorySelected = known->second;
                else
                    selectedDirectories[Key(directory)] = directorySelected = matches(name);
                selectionDirectory = directory;
            }
            selected = directorySelected;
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
        if (!inside) {
            unplaced = unplaced || !isDirectory;
            continue;
        }
        Chaine const targetDirectory = target.GetDirectory();
        // The staged name is 4 bytes longer: the whole path must leave room for it.
        if (TooLong(computed) || PosixLength(target) + 4 + 8 >= kUnzipTargetMax ||
            LastNameLength(target) > NameLimit(targetDirectory)) {
            tooLong.Add(target);
            continue;
        }
        if (isDirectory) {
            // Kept as a directory entry only where it lands as it is in the archive.
            if (!target.EqualsNoCase(computed) && data->RestoreType() != 0) continue;
            if (!checkParents(target)) return false;
            DWORD const attributes = GetFileAttributesA(target);
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                refusal = Refusal(IDS_RESTORE_REFUSED_FILE, target);
                return false;
            }
            plan.directories.Add(target);
            continue;
        }
        if (parentsDirectory.IsEmpty() || targetDirectory != parentsDirectory) {
            if (!checkParents(targetDirectory)) return false;
            // In a directory the run creates nothing is there yet: no name to test.
            parentsExist = missingDirectories.count(Key(targetDirectory)) == 0;
            parentsDirectory = targetDirectory;
        }
        RestorePlan::File file;
        file.entry = static_cast<std::uint32_t>(entryAt);
        file.newDirectory = !parentsExist;
        bool const existingDirectory = parentsExist;
        if (existingDirectory && !CheckWritablePlace(target, refusal)) return false;
        // A file of that name that the run did not stage (the user's) is kept: the copy
        // takes a numbered staged name instead.
        file.staged = FreeName(target, ".new", ".%d.new", existingDirectory, stagedNames, refusal);
        if (file.staged.IsEmpty()) return false;
        bool const usualStaged = file.staged.Length() == target.Length() + 4 &&
                                 file.staged.View().substr(0, target.Length()) == target.View() &&
                                 file.staged.View().substr(target.Length()) == std::string_view(".new");
        if (!usualStaged) file.otherTarget = target;
        for (Chaine const& other : otherFolderFiles)
            if (target.GetFileName().EqualsNoCase(other)) file.discarded = true;
        if (!file.discarded && target.GetFileName().EqualsNoCase("EventLog.btr")) plan.eventLogs.Add(target);
        plan.files.push_back(std::move(file));
    }
    if (!tooLong.IsEmpty()) {
        refusal = Refusal(IDS_RESTORE_PATH_TOO_LONG, JoinShown(tooLong));
        return false;
    }
    // As the extraction would have failed on it, before anything is written.
    if (unplaced) refusal = EUnzipCmd::GetErrorMessage(EUnzipCmd::eCannotCreate);
    return !unplaced;
}

// The directory's name limit, read once per directory of the run.
std::size_t ERestoreEngine::NameLimit(Chaine const& directory) {
    if (!lastLimitDirectory.IsEmpty() && directory == lastLimitDirectory) return lastLimit;
    auto const known = nameLimits.find(Key(directory));
    if (known != nameLimits.end()) {
        lastLimit = known->second;
    } else {
        DWORD limit = 0;
        if (!GetVolumeInformationA(directory, nullptr, 0, nullptr, &limit, nullptr, nullptr, 0) || limit == 0)
            limit = kNameLimit;
        nameLimits[Key(directory)] = lastLimit = limit;
    }
    lastLimitDirectory = directory;
    return lastLimit;
}

// The first of path + ending, path + numbered (1, 2...) that names nothing on disk
// (onDisk) and no other name of the run (taken, which receives it); a name longer than
// the directory takes is replaced by a short one of this run (ShortName). A link at the
// usual name is refused.
Chaine ERestoreEngine::FreeName(Chaine const& path, char const* ending, char const* numbered, bool onDisk,
                                std::unordered_set<std::uint64_t>& taken, Chaine& refusal) {
    std::size_t const limit = NameLimit(path.GetDirectory());
    char const* const shortEnding = std::strrchr(ending, '.');
    for (int n = 0;; ++n) {
        Chaine candidate = n == 0 ? path + ending : path + Chaine::Format(numbered, n);
        if (LastNameLength(candidate) > limit) candidate = ShortName(path, plan.runToken, n, shortEnding, limit);
        DWORD const attributes = onDisk ? GetFileAttributesA(candidate) : INVALID_FILE_ATTRIBUTES;
        if (n == 0 && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            refusal = Refusal(IDS_RESTORE_REFUSED_LINK, candidate);
            return Chaine();
        }
        // Two names of the run never meet: a hash met before (another name, at worst) only
        // moves this one to the next number.
        if (attributes == INVALID_FILE_ATTRIBUTES && taken.insert(FoldedHash(candidate)).second) return candidate;
    }
}

// One database file of the former data set goes to its set-aside name ".bt_", which
// then holds the newest set-aside copy: an older copy there moves first to the next
// numbered name (".1.bt_", ".2.bt_"...), so nothing is lost. When the archive itself
// restores the ".bt_" name, or something other than a file is there, the file takes
// the numbered name instead.
bool ERestoreEngine::PlanFileSetAside(Chaine const& file, std::unordered_set<std::uint64_t>& asideNames,
                                      Chaine& refusal) {
    Chaine const stem = file.Left(file.Length() - 4);
    Chaine const usual = stem + ".bt_";
    DWORD const there = GetFileAttributesA(usual);
    bool const olderCopy =
        there != INVALID_FILE_ATTRIBUTES &&
        (there & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0 &&
        asideNames.count(FoldedHash(usual)) == 0 && LastNameLength(usual) <= NameLimit(usual.GetDirectory());
    if (olderCopy) {
        Chaine const older = FreeName(stem, ".1.bt_", ".%d.bt_", true, asideNames, refusal);
        if (older.IsEmpty()) return false;
        asideNames.insert(FoldedHash(usual));
        plan.moves.push_back({'A', usual, older});
        plan.moves.push_back({'A', file, usual});
        return true;
    }
    Chaine const aside = FreeName(stem, ".bt_", ".%d.bt_", true, asideNames, refusal);
    if (aside.IsEmpty()) return false;
    plan.moves.push_back({'A', file, aside});
    return true;
}

// Database files of the former data set beside restored ones are set aside
// (PlanFileSetAside).
bool ERestoreEngine::PlanSetAsides(Chaine& refusal) {
    std::set<std::string> restoredFiles, restoredDbDirs;
    std::unordered_set<std::uint64_t> asideNames;
    PTableau<Chaine> restoredDirs, untouchedDirs;
    for (RestorePlan::File const& file : plan.files) {
        if (file.discarded) continue;
        // The archive's own files (its "x.bt_" among them) are in place before the old
        // files are set aside: their names are taken.
        Chaine const target = file.Target();
        asideNames.insert(FoldedHash(target));
        if (!target.GetExtension().EqualsNoCase("btr")) continue;
        restoredFiles.insert(Key(target));
        restoredDbDirs.insert(Key(target.GetDirectory()));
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
        if (!PlanFileSetAside(file, asideNames, refusal)) return false;
    }
    for (RestorePlan::File const& file : plan.files) {
        Chaine const target = file.Target();
        if (restoredFiles.count(Key(target)) != 0 && restoredSeen.insert(Key(target.GetDirectory())).second)
            restoredDirs.Add(target.GetDirectory());
    }
    PlanExerciseSetAsides(restoredDirs, untouchedDirs);
    return true;
}

// Names that differ only by case in a directory the run writes: which of them a name
// reaches is the file system's choice, so the run would replace or set aside the wrong
// one. Refused before anything is written. Each existing directory the run writes in
// (or whose name it passes) is read once; the names the run writes are looked at only in
// the few directories that hold twins.
bool ERestoreEngine::CheckCaseTwins(Chaine& refusal) {
    std::set<std::string> created;
    for (Chaine const& directory : plan.createdDirectories) created.insert(Key(directory));
    // Directory (upper case) -> its path: those the run writes in, and their parents.
    std::map<std::string, Chaine> directories;
    Chaine last;
    for (RestorePlan::File const& file : plan.files) {
        Chaine const directory = file.Target().GetDirectory();
        if (!last.IsEmpty() && directory == last) continue;
        last = directory;
        directories.emplace(Key(directory), directory);
        directories.emplace(Key(directory.GetDirectory()), directory.GetDirectory());
    }
    for (RestorePlan::Move const& move : plan.moves)
        directories.emplace(Key(move.from.GetDirectory()), move.from.GetDirectory());

    // The twin groups of existing directories, by directory.
    std::map<std::string, PTableau<PTableau<Chaine>>> withTwins;
    for (auto const& [key, directory] : directories) {
        if (created.count(key) != 0) continue;  // made by the run: nothing there yet
        PTableau<PTableau<Chaine>> groups = CaseTwinGroups(directory);
        if (!groups.IsEmpty()) withTwins.emplace(key, std::move(groups));
    }
    if (withTwins.empty()) return true;

    // The folded names the run writes in those directories (a file, its staged copy, a
    // set-aside name, and each directory's own name in its parent).
    std::map<std::string, std::set<std::string>> touched;
    auto touch = [&](Chaine const& path) {
        Chaine const directory = path.GetDirectory();
        for (auto const& [in, name] : {std::make_pair(directory, path.GetFileName()),
                                       std::make_pair(directory.GetDirectory(), directory.GetFileName())}) {
            auto const twins = withTwins.find(Key(in));
            if (twins != withTwins.end()) touched[twins->first].insert(Key(name));
        }
    };
    for (RestorePlan::File const& file : plan.files) {
        touch(file.Target());
        touch(file.staged);
    }
    for (RestorePlan::Move const& move : plan.moves) {
        touch(move.from);
        if (!move.to.IsEmpty()) touch(move.to);
    }
    PTableau<Chaine> twins;
    for (auto const& [key, groups] : withTwins) {
        auto const names = touched.find(key);
        if (names == touched.end()) continue;
        Chaine const& directory = directories[key];
        for (PTableau<Chaine> const& group : groups) {
            Chaine folded = group[0];
            if (names->second.count(folded.MakeUpper().Str()) == 0) continue;
            Chaine text;
            for (Chaine const& name : group) text += (text.IsEmpty() ? "" : " / ") + Chaine::JoinPath(directory, name);
            twins.Add(text);
        }
    }
    if (twins.IsEmpty()) return true;
    refusal = Refusal(IDS_RESTORE_REFUSED_CASE_TWINS, JoinShown(twins));
    return false;
}

// Exercise directories: a restored exercise drops its set-aside copy; after a restore
// of every exercise, exercises above the archive's highest one are set aside.
void ERestoreEngine::PlanExerciseSetAsides(PTableau<Chaine> const& restoredDirs,
                                           PTableau<Chaine> const& untouchedDirs) {
    Chaine software;
    if (!SoftwareOfMarker(GetFolderInfo(), software)) return;
    Chaine const suffix = "\\" + software;

    for (Chaine const& directory : restoredDirs) {
        int const dot = directory.ReverseFind('.');
        if (dot < 0) continue;
        Chaine const before = directory.Left(static_cast<std::size_t>(dot));
        if (!before.EndsWithNoCase(suffix)) continue;
        Chaine const copy = before + "_." + directory.Mid(static_cast<std::size_t>(dot) + 1);
        if (Exists(copy)) plan.moves.push_back({RestoreJournal::eRemoveTree, copy, Chaine()});
    }
    if (data->Exercice() != -1) return;

    std::unordered_set<std::uint64_t> taken;
    for (Chaine const& directory : untouchedDirs) {
        int const dot = directory.ReverseFind('.');
        if (dot < 0) continue;
        Chaine const base = directory.Left(static_cast<std::size_t>(dot) + 1);
        if (!directory.Left(static_cast<std::size_t>(dot)).EndsWithNoCase(suffix)) continue;
        // The restored exercise of the same base with the highest number.
        Chaine highest;
        for (Chaine const& restored : restoredDirs) {
            if (!restored.Left(base.Length()).EqualsNoCase(base) || restored.Find('.', base.Length()) >= 0) continue;
            if (highest.IsEmpty() || restored.Length() > highest.Length() ||
                (restored.Length() == highest.Length() && restored.CompareNoCase(highest) > 0))
                highest = restored;
        }
        if (highest.IsEmpty()) continue;
        bool const greater = directory.Length() > highest.Length() ||
                             (directory.Length() == highest.Length() && directory.CompareNoCase(highest) > 0);
        if (!greater) continue;
        Chaine const asideStem = directory.Left(static_cast<std::size_t>(dot)) + "_";
        Chaine const number = directory.Mid(static_cast<std::size_t>(dot));  // ".4"
        Chaine const aside = asideStem + number;
        if (Exists(aside)) {
            // The set-aside name holds the newest copy: the older one moves to the next
            // numbered name ("Compta_.1.4"), as a set-aside database file does.
            Chaine numbered = number;
            numbered.Replace("%", "%%");
            Chaine refusal;
            Chaine const older =
                FreeName(asideStem, (".1" + number).c_str(), (".%d" + numbered).c_str(), true, taken, refusal);
            if (older.IsEmpty()) continue;  // a link at that name: this exercise stays where it is
            plan.moves.push_back({RestoreJournal::eSetAside, aside, older});
        }
        plan.moves.push_back({RestoreJournal::eSetAside, directory, aside});
    }
}
