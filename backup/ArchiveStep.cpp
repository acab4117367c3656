#include "backup/ArchiveStep.h"

#include "backup/ParallelWork.h"

#include "host/utility/ArchivePercentages.h"
#include "host/utility/ArchiveReplacement.h"
#include "host/utility/EZipCmd.h"
#include "host/utility/ListedFile.h"
#include "host/utility/SpecialZAVPath.h"
#include "platform/PathMap.h"
#include "platform/Win32.h"
#include "runtime/Charset.h"
#include "zip/ArchiveBuilder.h"
#include "zip/EntryTable.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <numeric>

namespace {

constexpr int kResultCheckFailed = 3;
constexpr int kResultNoMemory = 4;
constexpr int kResultBadComment = 7;
constexpr int kResultStopped = 9;
constexpr int kResultWriteError = 14;
constexpr int kResultCannotCreate = 15;
constexpr std::size_t kCommentMax = 65535;     // bytes of the archive comment, in UTF-8
constexpr unsigned kVanishedReason = 10850;    // "supprimé depuis la sélection des fichiers : non sauvegardé"
constexpr unsigned kChangedWhileRead = 10851;  // "Le fichier %s a changé pendant sa lecture..."
constexpr unsigned kNotInPlace = 10854;        // "L'archive %s n'a pas pu être mise en place en sûreté..."

Chaine WithoutTrailingSeparators(Chaine path) {
    // A drive root would keep its separator; entry names never end with one.
    while (!path.IsEmpty() && (path[path.Length() - 1] == '\\' || path[path.Length() - 1] == '/'))
        path.Truncate(path.Length() - 1);
    return path;
}

// The entry's name: its root and its path below joined by '/', with '/' separators and
// none at its end (the archive's copy of it has none at its start either).
Chaine EntryNameOf(EFileBackup const& entry) {
    Chaine name = entry.Root().IsEmpty() ? entry.PathRel() : entry.Root() + "/" + entry.PathRel();
    name.Replace('\\', '/');
    return WithoutTrailingSeparators(name);
}

// The same name in UTF-8, written into name (kept from entry to entry, so that no string
// is made per entry); empty when the entry has no name of its own.
void EntryNameUtf8(EFileBackup const& entry, std::string& name) {
    name.clear();
    auto const append = [&name](std::string_view text) {
        for (char const c : text) {
            if (static_cast<unsigned char>(c) < 0x80)
                name += c == '\\' ? '/' : c;
            else
                name += Cp1252ToUtf8(std::string_view(&c, 1));
        }
    };
    append(entry.Root().View());
    if (!entry.Root().IsEmpty()) name += '/';
    append(entry.PathRel().View());
    std::size_t const first = name.find_first_not_of('/');
    if (first == std::string::npos) {
        name.clear();
        return;
    }
    name.erase(name.find_last_not_of('/') + 1);
    name.erase(0, first);
}

// Reads every entry of an archive back to its end on every processor, largest first;
// the calling thread passes a safe point every few milliseconds meanwhile.
class ArchiveCheck {
public:
    ArchiveCheck(Chaine const& password, IProgress* sink) : password_(password), sink_(sink) {}

    int Run(std::string const& archive) {
        EntryTable table;
        if (table.Open(archive) != ZipResult::eOk || !table.Sound()) return kResultCheckFailed;
        if (!password_.IsEmpty()) table.UsePasswords({password_.ToUtf8()});
        std::vector<std::size_t> order(table.Count());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(), [&table](std::size_t a, std::size_t b) {
            return table.At(a).compressedSize > table.At(b).compressedSize;
        });
        auto const read = [this, &table, &order](std::size_t item) {
            if (failed_.load()) return;
            Discard discard(stopped_);
            if (table.Read(order[item], discard) != ZipResult::eOk) failed_ = true;
        };
        auto const keepGoing = [this] {
            stopped_ = sink_ != nullptr && sink_->WantCancel();
            return !stopped_.load() && !failed_.load();
        };
        bool const all = RunInParallel(order.size(), read, keepGoing, EveryProcessor(), 1);
        if (stopped_.load()) return kResultStopped;
        return all && !failed_.load() ? 0 : kResultCheckFailed;
    }

private:
    // The bytes read go nowhere: only whether they check counts.
    class Discard : public EntrySink {
    public:
        explicit Discard(std::atomic<bool> const& stopped) : stopped_(stopped) {}
        bool Write(unsigned char const*, std::size_t) override { return true; }
        bool Progress(std::uint64_t) override { return !stopped_.load(std::memory_order_relaxed); }

    private:
        std::atomic<bool> const& stopped_;
    };

    Chaine password_;
    IProgress* sink_;
    std::atomic<bool> stopped_{false};
    std::atomic<bool> failed_{false};
};

}  // namespace

// The builder's progress as the sink shows it: the file's text (10729) and percentage,
// the whole's percentage, "Finalisation..." once the whole is written; each report a safe
// point and the sink's answer to a cancel request.
class ArchiveStep::Progress : public ArchivePercentages {
public:
    explicit Progress(ArchiveStep& step) : step_(step), fileText_(10729u) {}

private:
    void Began(std::size_t entry) override { step_.ShowEntry(entry); }

    bool FileMoved(std::size_t, int percent) override {
        SafePoint();
        if (!step_.finishing_) {
            char percentText[8];
            std::snprintf(percentText, sizeof percentText, "%d%%", percent);
            step_.sink_->SetCurrentStatusMessage(Chaine::Format(fileText_.c_str(), step_.currentEntry_, percentText));
        }
        return !step_.sink_->WantCancel();
    }

    bool WholeMoved(int percent) override {
        SafePoint();
        step_.sink_->SetCurrentPercentage(percent);
        if (percent == 100 && !step_.finishing_) {
            // "Finalisation..." is shown once; per-file texts stop from here on.
            step_.finishing_ = true;
            step_.sink_->SetCurrentStatusMessage(Chaine(10725));
        }
        return !step_.sink_->WantCancel();
    }

    bool GoOn() override {
        SafePoint();
        return !step_.sink_->WantCancel();
    }

    ArchiveStep& step_;
    Chaine const fileText_;  // "Sauvegarde du fichier '%s' (%s)...", looked up once
};

ArchiveStep::ArchiveStep(ESaveData const& configuration, ESavedFiles const& files)
    : configuration_(configuration), savedFiles_(files) {
    displayDirectories_.Add(SpecialZAVPath::Get(3, 0));
    displayDirectories_.Add(SpecialZAVPath::Get(6, 0));
    displayDirectories_.Add(SpecialZAVPath::Get(2));
}

ArchiveStep::~ArchiveStep() = default;

Chaine ArchiveStep::ErrorMessage() const {
    if (!refusal_.IsEmpty()) return refusal_;
    if (!changedFile_.IsEmpty() && result_ != 0) return Chaine::FormatId(kChangedWhileRead, changedFile_);
    if (!displacedArchive_.IsEmpty() && result_ != 0) return Chaine::FormatId(kNotInPlace, displacedArchive_);
    return MessageForResult(result_);
}

Chaine ArchiveStep::MessageForResult(int result) {
    switch (result) {
    case 0: return Chaine(10768);
    case kResultCheckFailed: return Chaine(10801);
    case kResultNoMemory: return Chaine(10766);
    case kResultBadComment: return Chaine(10767);
    case kResultStopped: return Chaine(10765);
    case kResultWriteError:
    case kResultCannotCreate: return Chaine(10770);
    default: return Chaine(10769);
    }
}

bool ArchiveStep::Write(IProgress* sink) {
    sink_ = sink;
    Chaine const& destination = configuration_.DestinationPath();
    // The archive already there stays until a complete, checked one replaces it.
    if (!CanReplaceArchive(destination)) {
        refusal_ = Chaine::FormatId(10794, destination.GetFileName());
        return false;
    }
    ArchiveBuilder::Options options;
    options.level = 9;
    options.comment = configuration_.Commentaire().ToUtf8();
    if (options.comment.size() > kCommentMax) {
        result_ = kResultBadComment;
        return false;
    }
    options.password = configuration_.Password().ToUtf8();
    std::string posixDestination;
    if (!PathMap::ToPosix(destination.c_str(), posixDestination)) {
        result_ = kResultCannotCreate;
        return false;
    }
    // A file the lock phase could not hold (past the open-file limit) is opened when stored.
    builder_ = std::make_unique<ArchiveBuilder>(posixDestination, options, [this](std::size_t entry) {
        return OpenListedFile(savedFiles_.At(listIndex_[entry]).PathAbs().c_str());
    });
    Progress progress(*this);
    if (!ListEntries(*builder_, progress)) {
        result_ = kResultStopped;
        return false;
    }
    ZipResult const written = builder_->Finish(&progress);
    if (written == ZipResult::eChanged && builder_->FailedEntry() < listIndex_.size())
        changedFile_ = WithoutTrailingSeparators(savedFiles_.At(listIndex_[builder_->FailedEntry()]).PathAbs());
    result_ = EZipCmd::CodeOf(written);
    if (result_ == 0 && !progress.Ended()) result_ = kResultStopped;
    std::vector<std::uint32_t>().swap(listIndex_);
    // The pages the writing needed go back to the system before the check builds its tables.
    SetProcessWorkingSetSize(GetCurrentProcess(), static_cast<std::size_t>(-1), static_cast<std::size_t>(-1));
    return result_ == 0;
}

// Every entry of the list in the order it was added, as the lock phase left it: held
// files by their descriptors, the kinds never stored passed over, and what has gone
// since the selection named among the entries left out. Each entry's state is read on a
// few threads first (a file past the open-file limit is looked up by its path); false
// when the sink asked to stop meanwhile.
bool ArchiveStep::ListEntries(ArchiveBuilder& builder, ArchivePercentages& progress) {
    std::size_t const count = savedFiles_.Count();
    std::vector<ListedFileState> states(count);
    auto const describe = [this, &states](std::size_t i) {
        Chaine const& path = savedFiles_.At(i).PathAbs();
        // A file of an excluded kind is passed over as listed, even when it is gone:
        // only what would have been stored is said to be missing.
        if (savedFiles_.ListedAsFile(i) && ESavedFiles::NeverStored(path))
            states[i].kind = ListedFileState::kOther;
        else
            states[i] = DescribeListedFile(savedFiles_.HeldDescriptorAt(i), path.c_str());
    };
    if (!RunInParallel(count, describe, [this] { return !sink_->WantCancel(); })) return false;
    listIndex_.reserve(count);
    std::string utf8;
    for (std::size_t i = 0; i < count; ++i) {
        Chaine const& path = savedFiles_.At(i).PathAbs();
        ListedFileState const& state = states[i];
        if (state.kind == ListedFileState::kMissing) {
            leftOut_.Add(ESaveWarning{WithoutTrailingSeparators(path), Chaine(kVanishedReason), std::string()});
            continue;
        }
        // A link or a special file put there since the selection is never followed.
        if (state.kind == ListedFileState::kOther) continue;
        bool const directory = state.kind == ListedFileState::kDirectory;
        if (!directory && !savedFiles_.ListedAsFile(i) && ESavedFiles::NeverStored(WithoutTrailingSeparators(path)))
            continue;
        EntryNameUtf8(savedFiles_.At(i), utf8);
        if (utf8.empty()) {
            Chaine name = DefaultEntryName(WithoutTrailingSeparators(path));
            name.Replace('\\', '/');
            utf8 = name.ToUtf8();
        }
        if (directory && !utf8.empty()) utf8 += '/';
        listIndex_.push_back(static_cast<std::uint32_t>(i));
        progress.Listed(state.size);
        if (directory)
            builder.AddDirectory(utf8, static_cast<std::time_t>(state.mtime));
        else
            builder.Add(utf8, savedFiles_.HeldDescriptorAt(i), state.size, static_cast<std::time_t>(state.mtime),
                        state.stamp);
    }
    return true;
}

// The entry about to be stored: its display name holds for the reports that follow.
void ArchiveStep::ShowEntry(std::size_t entry) {
    EFileBackup const& file = savedFiles_.At(listIndex_[entry]);
    Chaine source = WithoutTrailingSeparators(file.PathAbs());
    if (source.Find('/') >= 0) source.ReplaceSlashes();
    currentEntry_ = DisplayName(source, &file);
}

bool ArchiveStep::Check(IProgress* sink) {
    result_ = CheckSystemPath(builder_->TemporaryPath(), configuration_.Password(), sink);
    return result_ == 0;
}

bool ArchiveStep::PutInPlace() {
    ZipResult const placed = builder_->Commit();
    if (builder_->Displaced()) displacedArchive_ = configuration_.DestinationPath();
    builder_.reset();  // a temporary archive not put in place goes now
    result_ = EZipCmd::CodeOf(placed);
    return result_ == 0;
}

int ArchiveStep::CheckArchive(Chaine const& archive, Chaine const& password, IProgress* sink) {
    std::string posix;
    if (!PathMap::ToPosix(archive.c_str(), posix)) return kResultCheckFailed;
    return CheckSystemPath(posix, password, sink);
}

int ArchiveStep::CheckSystemPath(std::string const& archive, Chaine const& password, IProgress* sink) {
    return ArchiveCheck(password, sink).Run(archive);
}

Chaine ArchiveStep::EntryName(Chaine const& sourcePath, Chaine& displayName) {
    Chaine source = WithoutTrailingSeparators(sourcePath);
    source.ReplaceSlashes();
    EFileBackup const* entry = savedFiles_.FindPath(source);
    displayName = DisplayName(source, entry);
    return entry ? EntryNameOf(*entry) : Chaine();
}

Chaine ArchiveStep::DisplayName(Chaine const& source, EFileBackup const* entry) {
    Chaine display;
    if (entry && !entry->Root().IsEmpty()) {
        Chaine const& folder = FolderOfRoot(entry->Root());
        int const at = source.ReverseFindNoCase(folder);
        if (at >= 0) display = folder + source.Mid(static_cast<std::size_t>(at) + folder.Length());
    }
    if (display.IsEmpty()) {
        for (Chaine const& directory : displayDirectories_) {
            if (directory.IsEmpty()) continue;
            int const at = source.FindNoCase(directory);
            if (at < 0) continue;
            display = source;
            display.Delete(static_cast<std::size_t>(at), directory.Length());
            break;
        }
    }
    if (display.IsEmpty() && entry) {
        display = EntryNameOf(*entry);
        display.Replace('/', '\\');
        if (display.StartsWithNoCase("Dossiers\\")) display = display.Mid(9);
    }
    if (display.StartsWith("\\")) display = display.Mid(1);
    return display;
}

// "\\Durand\\" for the root "Dossiers\\Durand": the entries of a folder share their root, so
// the last one's answer serves the next.
Chaine const& ArchiveStep::FolderOfRoot(Chaine const& root) {
    if (root != lastRoot_) {
        int const lastSeparator = root.ReverseFind('\\');
        lastFolder_ = Chaine("\\") + root.Mid(static_cast<std::size_t>(lastSeparator + 1)) + "\\";
        lastRoot_ = root;
    }
    return lastFolder_;
}
