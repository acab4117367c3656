#include "host/utility/EZipCmd.h"

#include "host/utility/ArchivePercentages.h"
#include "host/utility/ArchiveReplacement.h"
#include "host/utility/ListedFile.h"
#include "runtime/Wildcard.h"
#include "zip/ArchiveBuilder.h"
#include "zip/LocalZone.h"
#include "zip/ZipText.h"
#include "platform/PathMap.h"
#include "platform/PosixFile.h"
#include "platform/Win32.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Before main: the DOS time conversions then keep the zone they loaded.
[[maybe_unused]] const bool kZoneKept = LocalZone::KeepLoaded();

constexpr int kOk = 0;
constexpr int kCheckFailed = 3;
constexpr int kNoMemory = 4;
constexpr int kBadComment = 7;
constexpr int kStopped = 9;
constexpr int kNothingToDo = 12;
constexpr int kWriteError = 14;
constexpr int kCannotCreate = 15;
constexpr int kBadArguments = 16;
constexpr int kCannotRead = 18;

constexpr std::size_t kCommentMax = 65535;  // bytes of the archive comment, in UTF-8

}  // namespace

// Runs one EZipCmd on the ZIP library's ArchiveBuilder: the record's item list, names,
// exclusions and held files become the builder's entries, its progress the record's
// callbacks, and its answer the command's result codes.
class EZipWriter : public ArchivePercentages {
public:
    explicit EZipWriter(EZipCmd& cmd) : cmd_(cmd) {}

    int Run();

private:
    int ListItems(ArchiveBuilder& builder);
    int HeldDescriptor(const Chaine& source) const;
    bool Excluded(const Chaine& name) const;
    Chaine NameOf(const Chaine& sourcePath, bool isDirectory);
    void SendMessageSkipped(const Chaine& path, int code);
    int Place(ArchiveBuilder& builder);

    void Began(std::size_t entry) override { currentName_ = names_[entry]; }
    bool FileMoved(std::size_t, int percent) override;
    bool WholeMoved(int percent) override;
    bool GoOn() override { return true; }

    EZipCmd& cmd_;
    std::vector<std::string> excludes_;
    std::vector<std::string_view> sources_;  // each entry's path as listed (views into the item list)
    std::vector<Chaine> names_;              // each entry's name (Windows-1252, '/' separators)
    Chaine currentName_;
    std::unique_ptr<EZipNameRecord> nameRecord_;  // reused: it holds two long paths
};

bool EZipWriter::FileMoved(std::size_t, int percent) {
    return cmd_.fileProgress == nullptr || cmd_.fileProgress(currentName_.c_str(), percent, cmd_.fileProgressData) == 0;
}

bool EZipWriter::WholeMoved(int percent) {
    return cmd_.overallProgress == nullptr ||
           cmd_.overallProgress(currentName_.c_str(), percent, cmd_.overallProgressData) == 0;
}

bool EZipWriter::Excluded(const Chaine& name) const {
    for (const std::string& pattern : excludes_)
        if (WildcardMatch(pattern.c_str(), name.c_str())) return true;
    return false;
}

Chaine EZipWriter::NameOf(const Chaine& sourcePath, bool isDirectory) {
    Chaine name;
    if (cmd_.nameProc != nullptr && sourcePath.Length() < kZipPathMax) {
        if (nameRecord_ == nullptr) nameRecord_ = std::make_unique<EZipNameRecord>();
        EZipNameRecord& record = *nameRecord_;
        record.name[0] = '\0';
        record.flags = 1;
        std::memcpy(record.sourcePath, sourcePath.c_str(), sourcePath.Length() + 1);
        cmd_.nameProc(&record, cmd_.nameData);
        record.name[sizeof record.name - 1] = '\0';
        name = record.name;
    }
    if (name.IsEmpty()) name = DefaultEntryName(sourcePath);
    name.Replace('\\', '/');
    while (name.StartsWith("/")) name = name.Mid(1);
    while (!name.IsEmpty() && name[name.Length() - 1] == '/') name.Truncate(name.Length() - 1);
    if (isDirectory && !name.IsEmpty()) name += '/';
    return name;
}

// The caller's descriptor on the item, when it holds one (see EZipCmd::openProc).
int EZipWriter::HeldDescriptor(const Chaine& source) const {
    if (cmd_.openDescriptorProc != nullptr) return cmd_.openDescriptorProc(source.c_str(), cmd_.openData);
    if (cmd_.openProc == nullptr) return -1;
    void* const handle = cmd_.openProc(source.c_str(), cmd_.openData);
    return handle != nullptr ? PosixFileDescriptor(static_cast<HANDLE>(handle)) : -1;
}

void EZipWriter::SendMessageSkipped(const Chaine& path, int code) {
    cmd_.SendMessage(EZipCmd::eMsgSkipped, 0, code, reinterpret_cast<std::intptr_t>(path.c_str()));
}

int EZipWriter::ListItems(ArchiveBuilder& builder) {
    if (cmd_.excludeFlag != 0) excludes_ = ziptext::SplitQuotedList(cmd_.excludeList);
    const std::vector<std::string_view> listed = ziptext::QuotedListItems(cmd_.itemList);
    sources_.reserve(listed.size());
    names_.reserve(listed.size());
    for (const std::string_view source : listed) {
        const Chaine path(source.data(), source.size());
        // A file of an excluded kind is passed over as listed, even when it is gone:
        // only what would have been stored is said to be missing.
        const bool listedAsFile = !source.empty() && source.back() != '\\' && source.back() != '/';
        if (listedAsFile && !excludes_.empty() && Excluded(path.GetFileName())) continue;
        const int held = HeldDescriptor(path);
        const ListedFileState state = DescribeListedFile(held, path.c_str());
        if (state.kind == ListedFileState::kMissing) {
            SendMessageSkipped(path, kNothingToDo);
            continue;
        }
        // A link is never followed: its target may lie outside what was chosen.
        if (state.kind == ListedFileState::kOther) {
            SendMessageSkipped(path, kCannotRead);
            continue;
        }
        const bool directory = state.kind == ListedFileState::kDirectory;
        if (!directory && !excludes_.empty()) {
            Chaine trimmed = path;
            trimmed.RemoveTrailingSeparators();
            if (Excluded(trimmed.GetFileName())) continue;
        }
        const Chaine name = NameOf(path, directory);
        const std::string utf8 = name.ToUtf8();
        sources_.push_back(source);
        names_.push_back(name);
        Listed(state.size);
        if (directory)
            builder.AddDirectory(utf8, static_cast<std::time_t>(state.mtime));
        else
            builder.Add(utf8, held, state.size, static_cast<std::time_t>(state.mtime), state.stamp);
    }
    return sources_.empty() ? kNothingToDo : kOk;
}

// The finished archive is read back by the caller's check, while its sync runs, and only
// then put in place of the destination.
int EZipWriter::Place(ArchiveBuilder& builder) {
    int checked = kOk;
    if (cmd_.checkProc != nullptr) {
        Chaine temporary;
        if (!PathMap::FromPosix(builder.TemporaryPath(), temporary))
            checked = kCannotCreate;
        else if (cmd_.checkProc(temporary.c_str(), cmd_.checkData) != 0)
            checked = kCheckFailed;
    }
    if (checked != kOk) return checked;
    const int placed = EZipCmd::CodeOf(builder.Commit());
    if (placed != kOk && builder.Displaced())
        cmd_.SendMessage(EZipCmd::eMsgDisplaced, 0, kCannotCreate, reinterpret_cast<std::intptr_t>(cmd_.archivePath));
    return placed;
}

int EZipWriter::Run() {
    if (cmd_.operation != EZipCmd::eZipAddItems || cmd_.archivePath == nullptr || cmd_.archivePath[0] == '\0' ||
        cmd_.level < 0 || cmd_.level > 9)
        return kBadArguments;
    std::string archivePosix;
    if (!PathMap::ToPosix(cmd_.archivePath, archivePosix) || !CanReplaceArchive(cmd_.archivePath)) return kCannotCreate;
    ArchiveBuilder::Options options;
    options.level = cmd_.level;
    if (cmd_.commentFlag != 0 && cmd_.comment != nullptr) options.comment = Chaine(cmd_.comment).ToUtf8();
    if (options.comment.size() > kCommentMax) return kBadComment;
    if (cmd_.encryptFlag != 0 && cmd_.password != nullptr) options.password = Chaine(cmd_.password).ToUtf8();
    if (cmd_.bufferSize > 0) options.readBuffer = static_cast<std::size_t>(cmd_.bufferSize);
    // A file the caller does not hold is opened when its turn comes, with the same locks.
    ArchiveBuilder builder(archivePosix, options,
                           [this](std::size_t entry) { return OpenListedFile(std::string(sources_[entry]).c_str()); });
    int result = ListItems(builder);
    if (result != kOk) return result;
    const ZipResult written = builder.Finish(this);
    if (written == ZipResult::eChanged && builder.FailedEntry() < sources_.size()) {
        const Chaine path(sources_[builder.FailedEntry()].data(), sources_[builder.FailedEntry()].size());
        cmd_.SendMessage(EZipCmd::eMsgChanged, 0, kCannotRead, reinterpret_cast<std::intptr_t>(path.c_str()));
    }
    result = EZipCmd::CodeOf(written);
    // What the writing needed per entry goes back to the system before the check builds its own.
    std::vector<Chaine>().swap(names_);
    SetProcessWorkingSetSize(GetCurrentProcess(), static_cast<std::size_t>(-1), static_cast<std::size_t>(-1));
    if (result == kOk) result = Place(builder);
    if (result == kOk) {
        Ended();  // directories only, or empty files: the end is still reported
        cmd_.entryCount_ = static_cast<int>(builder.Count());
    }
    return result;
}

int EZipCmd::CodeOf(ZipResult result) {
    switch (result) {
    case ZipResult::eOk: return kOk;
    case ZipResult::eNoMemory: return kNoMemory;
    case ZipResult::eCancelled: return kStopped;
    case ZipResult::eEmpty: return kNothingToDo;
    case ZipResult::eWriteError:
    case ZipResult::eDiskFull: return kWriteError;
    case ZipResult::eCannotCreate: return kCannotCreate;
    case ZipResult::eCannotRead:
    case ZipResult::eChanged: return kCannotRead;
    default: return kBadArguments;
    }
}

EZipCmd::EZipCmd() = default;
EZipCmd::~EZipCmd() = default;

int EZipCmd::Message(int, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t) { return 0; }

int EZipCmd::SendMessage(int number, std::intptr_t v1, std::intptr_t v2, std::intptr_t v3) {
    if (messageProc != nullptr) return messageProc(number, v1, v2, v3, 0, 0, this);
    return Message(number, v1, v2, v3, 0, 0);
}

int EZipCmd::dzip() {
    entryCount_ = 0;
    int result;
    try {
        EZipWriter writer(*this);
        result = writer.Run();
    } catch (const std::bad_alloc&) {
        result = kNoMemory;
    }
    if (result != kOk) SendMessage(eMsgEnd, 0, result);
    return result;
}
