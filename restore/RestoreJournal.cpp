#include "restore/RestoreJournal.h"

#include "platform/AtomicFile.h"
#include "host/utility/SpecialZAVPath.h"
#include "zip/HmacSha256.h"
#include "platform/DirectoryBelow.h"
#include "platform/PathMap.h"
#include "platform/Win32.h"
#include "resources/resource.h"
#include "platform/JournalFile.h"
#include "restore/JournalSteps.h"
#include "runtime/FaultPoints.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// The header's start stays "ZAVRESTORE<tab>": the backup knows a live journal by it.
constexpr char kMagic[] = "ZAVRESTORE\t";
constexpr char kVersion[] = "2";
constexpr char kPendingList[] = "ZavRestores.jnl";
constexpr char kLegacyFileName[] = "ZavRestore.jnl";

std::vector<std::string> Fields(std::string const& text) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        std::size_t const tab = text.find('\t', start);
        fields.push_back(text.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

PTableau<Chaine> Lines(std::string const& text) {
    PTableau<Chaine> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) lines.Add(Chaine(text.data() + start, end - start));
        start = end + 1;
    }
    return lines;
}

// The event's texts on one field: tab, line breaks and backslash escaped.
std::string Escape(Chaine const& text) {
    std::string out;
    for (char c : text.Str()) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

Chaine Unescape(std::string const& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        char const next = text[++i];
        out += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return Chaine(out);
}

bool IsMove(char kind) {
    return kind == RestoreJournal::eReplace || kind == RestoreJournal::eSetAside ||
           kind == RestoreJournal::eRemoveTree || kind == RestoreJournal::eMakeDirectory;
}

// Which second fields of a step are paths to act on (the others are texts; every first
// field is a path).
bool ToIsPath(char kind) {
    return kind == RestoreJournal::eKeptFormer || kind == RestoreJournal::eReplace ||
           kind == RestoreJournal::eSetAside || kind == RestoreJournal::eRemoveTree;
}
bool KnownKind(char kind) { return std::string("SDOMAXKEIN").find(kind) != std::string::npos; }

// A name below a root, as a journal may hold it: names of their own, never "." or
// "..", no drive, no separator of another system, no control character.
bool SafeRelative(std::string const& relative) {
    if (relative.empty()) return false;
    std::size_t start = 0;
    for (;;) {
        std::size_t const end = relative.find('\\', start);
        std::string const name = relative.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (name.empty() || name == "." || name == "..") return false;
        for (char const c : name)
            if (c == ':' || c == '/' || static_cast<unsigned char>(c) < 32) return false;
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

std::string Upper(Chaine path) { return path.MakeUpper().Str(); }

// A test-only kill point: with ZAV_TEST_KILL_AFTER_MOVES=N the process dies (SIGKILL)
// once N move steps are done ("all": once every move is done, before the steps that
// follow them; "events": once those steps are done too, before the F line), so tests
// can interrupt a finalisation at an exact point.
constexpr int kKillAfterAll = -2;
constexpr int kKillBeforeFinish = -3;
int KillAfterMoves() {
    static int const count = [] {
        char const* text = FaultPoints::Text("ZAV_TEST_KILL_AFTER_MOVES");
        if (text == nullptr || *text == '\0') return -1;
        std::string const value = text;
        return value == "all" ? kKillAfterAll : value == "events" ? kKillBeforeFinish : std::atoi(text);
    }();
    return count;
}

std::string PendingListPath() {
    Chaine const shared = SpecialZAVPath::Get(3, 0);
    std::string list;
    if (shared.IsEmpty() || !PathMap::ToPosix(Chaine::JoinPath(shared, kPendingList), list)) return std::string();
    return list;
}

// Every path the steps name, its directories opened from its root down before the first
// change: a link swapped in anywhere stops the work before anything is done.
// With kinds, only the steps of those kinds (the work that follows touches no other).
bool NoLinkOnTheWays(journalsteps::Place& place, PTableau<RestoreJournal::Step> const& steps,
                     char const* kinds = nullptr) {
    for (RestoreJournal::Step const& step : steps) {
        if (kinds != nullptr && std::strchr(kinds, step.kind) == nullptr) continue;
        if (!place.NoLinkOnTheWay(step.from) && !place.LinkMet().IsEmpty()) return false;
        if (ToIsPath(step.kind) && !place.NoLinkOnTheWay(step.to) && !place.LinkMet().IsEmpty()) return false;
    }
    return true;
}

// A set-aside name taken meanwhile (by a file of the archive, in a
// journal of an earlier plan): the next numbered name, so that the old file is kept.
bool SetAsideNumbered(journalsteps::Place& place, RestoreJournal::Step const& step) {
    int const dot = step.to.ReverseFind('.');
    if (dot <= step.to.ReverseFind('\\')) return false;
    Chaine const stem = step.to.Left(static_cast<std::size_t>(dot));
    Chaine const extension = step.to.Mid(static_cast<std::size_t>(dot));
    for (int n = 1; n < 1000; ++n) {
        Chaine const numbered = stem + Chaine::Format(".%d", n) + extension;
        if (!place.Present(numbered)) return place.Move(step.from, numbered, false);
    }
    return false;
}

// A step that may not be made twice: its source name may meanwhile hold what a later
// step moved there.
bool RecordedWhenDone(RestoreJournal::Step const& step) {
    return step.kind == RestoreJournal::eSetAside || (step.kind == RestoreJournal::eRemoveTree && !step.to.IsEmpty());
}

// One move step other than a replacement; true when done or already done.
bool ApplyStep(journalsteps::Place& place, RestoreJournal::Step const& step,
               std::function<void(Chaine const&)> const& beforeTouch) {
    switch (step.kind) {
    case RestoreJournal::eSetAside:
        if (!place.Present(step.from)) return true;
        beforeTouch(step.from);
        if (place.Move(step.from, step.to, false)) return true;
        return place.Present(step.to) && place.LinkMet().IsEmpty() && SetAsideNumbered(place, step);
    case RestoreJournal::eRemoveTree:
        // Renamed to the run's own name: removed once the journal ends, put back by an undo.
        if (!place.Present(step.from)) return true;
        return step.to.IsEmpty() ? place.RemoveTree(step.from) : place.Move(step.from, step.to, false);
    case RestoreJournal::eMakeDirectory: return place.MakeDirectories(step.from, nullptr);
    default: return true;
    }
}

}  // namespace

RestoreJournal::RestoreJournal() = default;

RestoreJournal::~RestoreJournal() = default;

bool RestoreJournal::CreateDirectories(Chaine const& path, PTableau<Chaine>& created) {
    return journalsteps::MakeDestination(path, created);
}

void RestoreJournal::Reset() {
    file_.reset();
    directory_.Empty();
    fileName_.Empty();
    runId_.Empty();
    steps_.RemoveAll();
    written_ = 0;
    doneSteps_.clear();
    committed_ = false;
    finished_ = false;
    undoing_ = false;
    ownRun_ = false;
    chain_.assign(hmacsha256::kLength, '\0');
    linkMet_.Empty();
    missingStaged_.Empty();
    failedMove_.Empty();
    failedMoveError_ = 0;
}

void RestoreJournal::SetRoots(Chaine const& directory) {
    roots_[0] = directory;
    roots_[1] = SpecialZAVPath::Get(4, 0);
    roots_[2] = SpecialZAVPath::Get(10, 0);
    for (Chaine& root : roots_) root.RemoveTrailingSeparators();
}

bool RestoreJournal::Create(Chaine const& directory, Chaine const& runId,
                            std::function<bool(Chaine const& path)> const& taken) {
    Reset();
    std::string key;
    if (!journalfile::UserKey(key)) return false;
    PTableau<Chaine> created;
    if (!CreateDirectories(directory, created)) return false;
    auto file = std::make_unique<journalfile::Writer>();
    for (int attempt = 0; attempt < 16 && !file->IsOpen(); ++attempt) {
        unsigned char random[4];
        if (!hmacsha256::Random(random, sizeof random)) return false;
        Chaine const name = Chaine::Format("%s%02x%02x%02x%02x%s", kFilePrefix, random[0], random[1], random[2],
                                           random[3], kFileExtension);
        Chaine const path = Chaine::JoinPath(directory, name);
        std::string posix;
        if ((taken && taken(path)) || !PathMap::ToPosix(path, posix)) continue;
        if (file->Create(posix)) {
            PathMap::NoteChanged(posix, true);
            fileName_ = name;
        } else if (errno != EEXIST) {
            break;
        }
    }
    if (!file->IsOpen()) return false;
    file_ = std::move(file);
    key_ = key;
    directory_ = directory;
    directory_.RemoveTrailingSeparators();
    runId_ = runId;
    SetRoots(directory_);
    for (Chaine const& made : created) Add(eCreatedDirectory, made);
    ownRun_ = true;
    SetPending(directory_, fileName_, true);
    if (WriteLine(kMagic + std::string(kVersion) + "\t" + runId.Str() + "\t" + directory_.Str()) && Flush(true))
        return true;
    // Not even its first lines on disk: the journal goes, its directories stay listed in no file.
    Remove();
    return false;
}

// Each line ends with the checksum of the previous line's checksum and the line: a line
// cut, changed, moved or taken from another journal fails.
bool RestoreJournal::WriteLine(std::string const& text) {
    hmacsha256::Code previous{}, code{};
    std::copy(chain_.begin(), chain_.end(), previous.begin());
    if (!file_ || !hmacsha256::Compute(key_, previous, text, code)) return false;
    if (!file_->Append(text + "\t" + hmacsha256::ToHex(code) + "\n")) return false;
    chain_.assign(code.begin(), code.end());
    return true;
}

std::string RestoreJournal::EncodePath(Chaine const& path) const {
    int best = -1;
    for (int i = 0; i < 3; ++i) {
        Chaine const& root = roots_[i];
        if (root.IsEmpty() || (best >= 0 && root.Length() <= roots_[best].Length())) continue;
        bool const below = path.Length() > root.Length() && path.StartsWithNoCase(root) && path[root.Length()] == '\\';
        if (below || path.EqualsNoCase(root)) best = i;
    }
    if (best < 0) return std::string();
    std::string const relative = path.Mid(roots_[best].Length()).Str();
    return std::to_string(best) + relative;
}

bool RestoreJournal::DecodePath(std::string const& field, bool rootAllowed, Chaine& path) const {
    if (field.empty() || field[0] < '0' || field[0] > '2') return false;
    Chaine const& root = roots_[field[0] - '0'];
    if (root.IsEmpty()) return false;
    if (field.size() == 1) {
        path = root;
        return rootAllowed;
    }
    if (field[1] != '\\' || !SafeRelative(field.substr(2))) return false;
    path = root + Chaine(field.substr(1));
    return true;
}

bool RestoreJournal::ParseStep(std::string const& text, Step& step) const {
    std::vector<std::string> const fields = Fields(text);
    if (fields.size() < 2 || fields[0].size() != 1 || !KnownKind(fields[0][0])) return false;
    step.kind = fields[0][0];
    bool const toIsPath = ToIsPath(step.kind);
    if (!DecodePath(fields[1], step.kind == eCreatedDirectory, step.from)) return false;
    step.to.Empty();
    if (toIsPath) return fields.size() == 3 && DecodePath(fields[2], false, step.to);
    if (step.kind == eRestoreEvent) {
        if (fields.size() != 4) return false;
        step.to = Chaine(fields[2] + "\t" + fields[3]);
        return true;
    }
    if (step.kind == eEventCount) {
        if (fields.size() != 3) return false;
        step.to = Chaine(fields[2]);
        return true;
    }
    return fields.size() == 2;
}

RestoreJournal::Verdict RestoreJournal::Load(Chaine const& directory, Chaine const& fileName, Chaine& why) {
    Reset();
    why.Empty();
    Chaine root = directory;
    root.RemoveTrailingSeparators();
    std::string posix;
    if (root.IsEmpty() || !PathMap::ToPosix(Chaine::JoinPath(root, fileName), posix)) return Verdict::eNone;
    journalfile::Reader reader;
    switch (reader.Open(posix)) {
    case journalfile::Fault::eNone: break;
    case journalfile::Fault::eMissing: return Verdict::eNone;
    case journalfile::Fault::eBusy: return Verdict::eBusy;
    case journalfile::Fault::eLink: why = Chaine(IDS_JOURNAL_WHY_LINK); return Verdict::eRefused;
    case journalfile::Fault::eNotRegular: why = Chaine(IDS_JOURNAL_WHY_NOT_REGULAR); return Verdict::eRefused;
    case journalfile::Fault::eOtherOwner: why = Chaine(IDS_JOURNAL_WHY_OWNER); return Verdict::eRefused;
    case journalfile::Fault::eOpenMode: why = Chaine(IDS_JOURNAL_WHY_MODE); return Verdict::eRefused;
    default: why = Chaine(IDS_JOURNAL_WHY_UNREADABLE); return Verdict::eRefused;
    }
    std::string line;
    bool complete = false;
    if (!reader.Next(line, complete)) return Verdict::eNone;
    if (line.rfind(kMagic, 0) != 0) return Verdict::eNone;  // a file of that name, not a journal
    why = Chaine(IDS_JOURNAL_WHY_FORGED);
    if (!journalfile::UserKey(key_)) return Verdict::eRefused;
    // The header: this version, this destination, this user's key.
    auto const proven = [&](std::string const& text, std::vector<std::string>& fields) {
        std::size_t const tab = text.rfind('\t');
        hmacsha256::Code previous{}, stored{}, code{};
        std::copy(chain_.begin(), chain_.end(), previous.begin());
        if (tab == std::string::npos || !hmacsha256::FromHex(text.substr(tab + 1), stored) ||
            !hmacsha256::Compute(key_, previous, text.substr(0, tab), code) || !hmacsha256::Same(code, stored))
            return false;
        chain_.assign(code.begin(), code.end());
        fields = Fields(text.substr(0, tab));
        return true;
    };
    std::vector<std::string> fields;
    directory_ = root;
    fileName_ = fileName;
    SetRoots(root);
    file_ = std::make_unique<journalfile::Writer>();
    if (!complete || !proven(line, fields)) {
        // This user's file, but not even its header proves whole (garbled, or cut as it was
        // first written): nothing in it is read, it can only be set aside.
        why = Chaine(IDS_JOURNAL_DAMAGED);
        file_->Hold(reader.Release());
        return Verdict::eDamaged;
    }
    if (fields.size() != 4 || fields[1] != kVersion || !Chaine(fields[3]).EqualsNoCase(root)) {
        Reset();
        return Verdict::eRefused;  // another destination's, or of another version
    }
    runId_ = Chaine(fields[2]);
    Verdict verdict = Verdict::eReadable;
    std::uint64_t valid = reader.Consumed();
    while (reader.Next(line, complete)) {
        std::string text;
        if (!complete || !proven(line, fields)) {
            // A cut last line (a power loss while it was written) ends the journal; a bad
            // line with more after it is damage: what precedes it is still this run's.
            if (!reader.AtEnd()) verdict = Verdict::eDamaged;
            break;
        }
        valid = reader.Consumed();
        if (fields.size() == 1 && (fields[0] == "C" || fields[0] == "F")) {
            (fields[0] == "C" ? committed_ : finished_) = true;
            continue;
        }
        if (fields.size() == 1 && fields[0] == "U" && committed_) {
            undoing_ = true;
            continue;
        }
        if (!fields.empty() && fields[0] == "Y") {
            if (ParseDone(fields)) continue;
            why = Chaine(IDS_JOURNAL_WHY_OUTSIDE);
            Reset();
            return Verdict::eRefused;
        }
        std::size_t const tab = line.rfind('\t');
        Step step;
        if (!ParseStep(line.substr(0, tab), step)) {
            why = Chaine(IDS_JOURNAL_WHY_OUTSIDE);
            Reset();
            return Verdict::eRefused;
        }
        steps_.Add(step);
    }
    written_ = static_cast<std::size_t>(steps_.GetSize());
    if (verdict == Verdict::eDamaged) {
        why = Chaine(IDS_JOURNAL_DAMAGED);
        file_->Hold(reader.Release());
        return verdict;
    }
    why.Empty();
    if (!file_->Continue(reader.Release(), valid)) file_.reset();
    return verdict;
}

bool RestoreJournal::Load(Chaine const& directory) {
    Chaine why;
    for (Pending const& pending : PendingJournals())
        if (pending.directory.EqualsNoCase(directory))
            return Load(pending.directory, pending.fileName, why) == Verdict::eReadable;
    return false;
}

void RestoreJournal::Add(char kind, Chaine const& from, Chaine const& to) { steps_.Add(Step{kind, from, to}); }

// "Y <tab> n": only after the commit, naming a step read before it that is recorded done.
bool RestoreJournal::ParseDone(std::vector<std::string> const& fields) {
    if (!committed_ || fields.size() != 2 || fields[1].empty() || fields[1].size() > 10 ||
        fields[1].find_first_not_of("0123456789") != std::string::npos)
        return false;
    std::size_t const index = std::stoul(fields[1]);
    if (index >= static_cast<std::size_t>(steps_.GetSize()) || !RecordedWhenDone(steps_[index])) return false;
    doneSteps_.insert(index);
    return true;
}

bool RestoreJournal::NoteStepDone(std::size_t index) {
    if (!file_ || !WriteLine("Y\t" + std::to_string(index)) || !file_->Sync()) return false;
    doneSteps_.insert(index);
    return true;
}

// Written in blocks: a journal of many files is never held twice in memory.
bool RestoreJournal::Flush(bool durable) {
    for (; written_ < static_cast<std::size_t>(steps_.GetSize()); ++written_) {
        Step const& step = steps_[written_];
        std::string const from = EncodePath(step.from);
        if (from.empty()) return false;  // never a path outside the roots
        std::string text(1, step.kind);
        text += '\t' + from;
        if (ToIsPath(step.kind)) {
            std::string const to = EncodePath(step.to);
            if (to.empty()) return false;
            text += '\t' + to;
        } else if (!step.to.IsEmpty() || step.kind == eEventCount || step.kind == eRestoreEvent) {
            text += '\t' + step.to.Str();
        }
        if (!WriteLine(text)) return false;
    }
    if (!file_) return !durable;
    return durable ? file_->Sync() : file_->Push();
}

bool RestoreJournal::Commit() {
    if (!Flush() || !WriteLine("C") || !file_->Sync()) return false;
    committed_ = true;
    return true;
}

bool RestoreJournal::KeepFormerFiles(Chaine& failed) {
    journalsteps::Place place(roots_, 3);
    if (!NoLinkOnTheWays(place, steps_, "O")) return !StoppedByLink(place, failed);
    for (Step const& step : steps_) {
        if (step.kind != eKeptFormer) continue;
        // The run's own kept names are new names of this run, for former files it has just
        // found: not looked for again. A name taken since fails its link (the run then
        // changes nothing), and a former file gone since has nothing to keep.
        if (!ownRun_ && (place.Present(step.to) || !place.Present(step.from))) continue;
        if (!place.HardLink(step.from, step.to)) {
            int const error = errno;
            if (ownRun_ && place.LinkMet().IsEmpty() && error == ENOENT) continue;
            // A file system without second names: the file is replaced without a copy kept.
            if (place.LinkMet().IsEmpty() &&
                (error == EPERM || error == EOPNOTSUPP || error == EXDEV || error == EMLINK))
                continue;
            failed = step.from;
            linkMet_ = place.LinkMet();
            return false;
        }
    }
    return true;
}

void RestoreJournal::AddRestoreEvent(Chaine const& eventLog, Chaine const& archive, Chaine const& reasons) {
    Add(eRestoreEvent, eventLog, Chaine(Escape(archive) + "\t" + Escape(reasons)));
}

void RestoreJournal::RestoreEventOf(Step const& step, Chaine& archive, Chaine& reasons) {
    std::string const fields = step.to.Str();
    std::size_t const tab = fields.find('\t');
    archive = Unescape(fields.substr(0, tab));
    reasons = tab == std::string::npos ? Chaine() : Unescape(fields.substr(tab + 1));
}

bool RestoreJournal::NoteEventCount(Chaine const& eventLog, std::size_t count) {
    Add(eEventCount, eventLog, Chaine(std::to_string(count)));
    return Flush(true);
}

bool RestoreJournal::NotedEventCount(Chaine const& eventLog, std::size_t& count) const {
    for (Step const& step : steps_)
        if (step.kind == eEventCount && step.from.EqualsNoCase(eventLog)) {
            count = std::strtoull(step.to.c_str(), nullptr, 10);
            return true;
        }
    return false;
}

bool RestoreJournal::BeginUndo() {
    if (!WriteLine("U") || !file_->Sync()) return false;
    undoing_ = true;
    return true;
}

bool RestoreJournal::MarkFinished() {
    if (KillAfterMoves() == kKillBeforeFinish) TerminateProcess(GetCurrentProcess(), 9);
    if (!WriteLine("F") || !file_->Push()) return false;
    finished_ = true;
    return true;
}

// The replacements go first, all at once (ReplaceFilesA: each directory's in their order,
// directories side by side); then the other moves, one after the other in their order.
// The replacements touch only the targets of the archive's files, which no other move
// names, so any subset of them done before an interruption is completed the same way.
bool RestoreJournal::ApplyMoves(std::function<void(Chaine const&)> const& beforeTouch,
                                std::function<void(int, int)> const& afterStep, Chaine& failed, bool keepGoing) {
    failed.Empty();
    linkMet_.Empty();
    failedMove_.Empty();
    failedMoveError_ = 0;
    journalsteps::Place place(roots_, 3);
    int total = 0;
    std::vector<FILE_MOVE> replaces;
    std::vector<Step const*> replaceSteps;
    for (Step const& step : steps_) {
        if (!IsMove(step.kind)) continue;
        ++total;
        if (step.kind != eReplace) continue;
        replaces.push_back(FILE_MOVE{step.from.c_str(), step.to.c_str(), ERROR_SUCCESS});
        replaceSteps.push_back(&step);
    }
    if (KillAfterMoves() == 0) TerminateProcess(GetCurrentProcess(), 9);
    // A link where the journal names a directory stops the moves before the first one.
    if (!NoLinkOnTheWays(place, steps_)) return !StoppedByLink(place, failed);
    // So does a staged file gone before its move was made: nothing is half done. The run's
    // own journal names the files this process has just staged and put on disk: it is not
    // stat'ed again, and a file taken away since fails its move, which the run undoes.
    if (!keepGoing && !ownRun_ && MissingStaged(place, failed)) return false;
    std::atomic<int> done{0};
    FILE_MOVE_CALLBACKS callbacks;
    callbacks.beforeRetry = [&](std::size_t move) { beforeTouch(replaceSteps[move]->to); };
    callbacks.moved = [&](std::size_t) {
        if (++done == KillAfterMoves()) TerminateProcess(GetCurrentProcess(), 9);
    };
    callbacks.progress = [&](std::size_t moved) { afterStep(static_cast<int>(moved), total); };
    if (!place.ReplaceFiles(replaces.data(), replaces.size(), callbacks)) {
        if (!place.LinkMet().IsEmpty()) {
            failed = replaceSteps.front()->to;
            linkMet_ = place.LinkMet();
            return false;
        }
        for (std::size_t i = 0; i < replaces.size(); ++i) {
            // A source already gone was moved by an earlier attempt.
            if (replaces[i].error == ERROR_SUCCESS ||
                (replaces[i].error == ERROR_FILE_NOT_FOUND && MoveDone(place, *replaceSteps[i])))
                continue;
            // A link at the staged name: refused by the layer, said as the link it is.
            if (replaces[i].error == ERROR_CANT_RESOLVE_FILENAME && linkMet_.IsEmpty())
                linkMet_ = replaceSteps[i]->from;
            if (failed.IsEmpty()) {
                failed = replaceSteps[i]->from;
                failedMove_ = replaceSteps[i]->to;
                failedMoveError_ = replaces[i].error;
            }
            if (!keepGoing) return false;
        }
    }
    done = static_cast<int>(replaces.size());
    for (std::size_t i = 0; i < static_cast<std::size_t>(steps_.GetSize()); ++i) {
        Step const& step = steps_[i];
        if (!IsMove(step.kind) || step.kind == eReplace) continue;
        if (done == KillAfterMoves()) TerminateProcess(GetCurrentProcess(), 9);
        bool const made = doneSteps_.count(i) != 0 || ApplyStep(place, step, beforeTouch);
        DWORD const error = made ? ERROR_SUCCESS : GetLastError();
        // Not recorded, a later attempt could make it a second time: a failure too.
        if (!made || (RecordedWhenDone(step) && doneSteps_.count(i) == 0 && !NoteStepDone(i))) {
            if (failed.IsEmpty()) {
                failed = step.from;
                failedMove_ = step.from;
                failedMoveError_ = made ? GetLastError() : error;
            }
            if (linkMet_.IsEmpty()) linkMet_ = place.LinkMet();
            if (!keepGoing || !place.LinkMet().IsEmpty()) return false;
        }
        afterStep(++done, total);
    }
    // With every move done, before the steps that follow them.
    if (KillAfterMoves() == kKillAfterAll) TerminateProcess(GetCurrentProcess(), 9);
    return failed.IsEmpty();
}

// A replacement whose staged file is gone was made by an earlier attempt when its target
// is there and is not the former file the run kept.
bool RestoreJournal::MoveDone(journalsteps::Place& place, Step const& replace) const {
    if (!place.Present(replace.to)) return false;
    for (Step const& step : steps_)
        if (step.kind == eKeptFormer && step.from.EqualsNoCase(replace.to))
            return !place.Present(step.to) || !place.SameFile(replace.to, step.to);
    return true;
}

bool RestoreJournal::MissingStaged(journalsteps::Place& place, Chaine& failed) {
    missingStaged_.Empty();
    for (Step const& step : steps_)
        if (step.kind == eReplace && !place.Present(step.from) && !MoveDone(place, step)) {
            missingStaged_ = step.from;
            failed = step.from;
            return true;
        }
    return false;
}

bool RestoreJournal::StoppedByLink(journalsteps::Place& place, Chaine& failed) {
    if (place.LinkMet().IsEmpty()) return false;
    linkMet_ = place.LinkMet();
    if (failed.IsEmpty()) failed = linkMet_;
    return true;
}

bool RestoreJournal::RemoveLeftOverStaged(Chaine& failed) {
    failed.Empty();
    journalsteps::Place place(roots_, 3);
    if (!NoLinkOnTheWays(place, steps_, "S")) return !StoppedByLink(place, failed);
    RemoveStaged(place, failed);
    return failed.IsEmpty();
}

void RestoreJournal::RemoveStaged(journalsteps::Place& place, Chaine& failed) {
    for (Step const& step : steps_)
        if (step.kind == eStaged && place.Present(step.from) && !place.Delete(step.from) && failed.IsEmpty())
            failed = step.from;
    StoppedByLink(place, failed);
}

bool RestoreJournal::RemoveKeptFiles() {
    journalsteps::Place place(roots_, 3);
    if (!NoLinkOnTheWays(place, steps_, "OX")) {
        linkMet_ = place.LinkMet();
        return true;  // nothing is removed through a link: the journal has nothing more to do
    }
    bool all = true;
    for (Step const& step : steps_) {
        if (step.kind == eKeptFormer && place.Present(step.to) && !place.DeleteHeld(step.to)) all = false;
        if (step.kind == eRemoveTree && !step.to.IsEmpty() && place.Present(step.to) && !place.RemoveTree(step.to))
            all = false;
    }
    return all;
}

void RestoreJournal::Leave() { Reset(); }

bool RestoreJournal::RollBack(Chaine& failed) {
    failed.Empty();
    journalsteps::Place place(roots_, 3);
    if (!NoLinkOnTheWays(place, steps_)) return !StoppedByLink(place, failed);
    RollBackStaging(place, failed);
    return failed.IsEmpty();
}

void RestoreJournal::RollBackStaging(journalsteps::Place& place, Chaine& failed) {
    RemoveStaged(place, failed);
    // The kept names are the run's own second names of files that stay: only the names go,
    // even while the run still holds the files locked.
    for (Step const& step : steps_)
        if (step.kind == eKeptFormer && place.Present(step.to) && !place.DeleteHeld(step.to) && failed.IsEmpty())
            failed = step.to;
    // Deepest first; a directory that holds anything (a user's file, an unlisted name)
    // is kept: rmdir only removes empty directories.
    for (int i = steps_.GetSize() - 1; i >= 0; --i) {
        Step const& step = steps_[static_cast<std::size_t>(i)];
        if (step.kind != eCreatedDirectory || step.from.EqualsNoCase(directory_)) continue;
        place.RemoveEmptyDirectory(step.from);  // the journal's own directory goes last, in Remove
    }
    StoppedByLink(place, failed);
}

bool RestoreJournal::RollBackMoves(Chaine& failed) {
    failed.Empty();
    linkMet_.Empty();  // a link the moves met at a staged name is not in the undo's way: it is removed
    journalsteps::Place place(roots_, 3);
    if (!NoLinkOnTheWays(place, steps_)) return !StoppedByLink(place, failed);
    std::unordered_map<std::string, Chaine> kept;  // upper-case target -> kept name
    for (Step const& step : steps_)
        if (step.kind == eKeptFormer) kept[Upper(step.from)] = step.to;
    auto const note = [&](Chaine const& path) {
        if (failed.IsEmpty()) failed = path;
    };
    for (Step const& step : steps_) {
        if (step.kind != eReplace) continue;
        bool const staged = place.Present(step.from);
        auto const former = kept.find(Upper(step.to));
        if (former != kept.end() && place.Present(former->second)) {
            // rename(2) between two names of one file changes nothing: the kept name goes then.
            // A move back that failed keeps it: it may be the former file's only name.
            if (!place.Move(former->second, step.to, true))
                note(step.to);
            else if (place.Present(former->second))
                place.DeleteHeld(former->second);
        } else if (former == kept.end() && !staged && place.Present(step.to)) {
            if (!place.Delete(step.to)) note(step.to);  // a file only the run put there
        }
        if (staged && !place.Delete(step.from)) note(step.from);
    }
    for (int i = steps_.GetSize() - 1; i >= 0; --i) {
        Step const& step = steps_[static_cast<std::size_t>(i)];
        bool const movedAway = step.kind == eSetAside || (step.kind == eRemoveTree && !step.to.IsEmpty());
        if (movedAway && place.Present(step.to) && !place.Present(step.from) && !place.Move(step.to, step.from, false))
            note(step.from);
    }
    if (StoppedByLink(place, failed)) return false;
    // A former file not put back keeps its second name (maybe its only one), and the
    // journal stays for the next start to go on undoing.
    if (!failed.IsEmpty()) return false;
    Chaine staged;
    RollBackStaging(place, staged);
    if (failed.IsEmpty() && !linkMet_.IsEmpty()) failed = linkMet_;
    return failed.IsEmpty();
}

bool RestoreJournal::Remove(bool completed) {
    bool removed = true;
    if (!directory_.IsEmpty()) {
        journalsteps::Place place(roots_, 3);
        // Removed before it is closed: a recovery starting now finds it gone or held.
        removed = place.DeleteHeld(Path()) || !place.Present(Path());
        file_.reset();
        // A destination the run created and that now holds nothing goes too.
        if (!completed)
            for (Step const& step : steps_)
                if (step.kind == eCreatedDirectory && step.from.EqualsNoCase(directory_)) {
                    place.RemoveEmptyDirectory(directory_);
                    break;
                }
        if (removed) SetPending(directory_, fileName_, false);  // else a later start removes what is left
    }
    Reset();
    return removed;
}

int RestoreJournal::RemoveProvenKeptNames() {
    journalsteps::Place place(roots_, 3);
    bool const noLink = NoLinkOnTheWays(place, steps_, "OS");
    int stagedLeft = 0;
    for (Step const& step : steps_) {
        if (step.kind == eStaged && (!noLink || place.Present(step.from))) ++stagedLeft;
        if (noLink && step.kind == eKeptFormer && place.SameFile(step.from, step.to)) place.DeleteHeld(step.to);
    }
    return stagedLeft;
}

bool RestoreJournal::SetAside(Chaine& asidePath) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    journalsteps::Place place(roots_, 3);
    Chaine const stamp = Chaine::Format(".%04d%02d%02d-%02d%02d%02d", now.wYear, now.wMonth, now.wDay, now.wHour,
                                        now.wMinute, now.wSecond);
    for (int n = 0; n < 100; ++n) {
        asidePath = Path() + stamp + (n == 0 ? Chaine() : Chaine::Format("-%d", n));
        if (place.MoveHeld(Path(), asidePath)) {
            SetPending(directory_, fileName_, false);
            file_.reset();
            Reset();
            return true;
        }
        if (!place.Present(asidePath)) break;
    }
    asidePath.Empty();
    return false;
}

// The list: one journal a line, "destination <tab> file name" (a line without a tab, of
// an earlier version, names the destination of a journal of the old fixed name).
void RestoreJournal::SetPending(Chaine const& directory, Chaine const& fileName, bool pending) {
    std::string const list = PendingListPath();
    if (list.empty()) return;
    Chaine const entry = directory + "\t" + fileName;
    // Other processes update the list too: read, change and rewrite under its lock.
    UpdateFileLocked(list, [&](std::string const& text) {
        std::string kept;
        bool found = false;
        for (Chaine const& line : Lines(text)) {
            bool const same =
                line.EqualsNoCase(entry) || (fileName.IsEmpty() && line.StartsWithNoCase(directory + "\t")) ||
                (line.EqualsNoCase(directory) && (fileName.IsEmpty() || fileName.EqualsNoCase(kLegacyFileName)));
            if (same) {
                found = true;
                if (!pending) continue;
            }
            kept += line.Str() + "\n";
        }
        if (pending && !found) kept += entry.Str() + "\n";
        return kept;
    });
}

PTableau<RestoreJournal::Pending> RestoreJournal::PendingJournals() {
    PTableau<Pending> journals;
    std::string const list = PendingListPath();
    std::string text;
    if (list.empty() || !journalsteps::ReadSmallFile(list, text)) return journals;
    for (Chaine const& line : Lines(text)) {
        int const tab = line.Find('\t');
        if (tab < 0)
            journals.Add(Pending{line, Chaine(kLegacyFileName)});
        else
            journals.Add(
                Pending{line.Left(static_cast<std::size_t>(tab)), line.Mid(static_cast<std::size_t>(tab) + 1)});
    }
    return journals;
}

PTableau<Chaine> RestoreJournal::PendingDestinations() {
    PTableau<Chaine> destinations;
    for (Pending const& pending : PendingJournals()) destinations.Add(pending.directory);
    return destinations;
}

void RestoreJournal::Forget(Chaine const& directory, Chaine const& fileName) { SetPending(directory, fileName, false); }

void RestoreJournal::Forget(Chaine const& directory) { SetPending(directory, Chaine(), false); }
