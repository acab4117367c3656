#include "restore/RestoreJournal.h"

#include "host/tools/Tools.h"
#include "host/utility/AtomicFile.h"
#include "host/utility/FileTests.h"
#include "host/utility/SpecialZAVPath.h"
#include "platform/PathMap.h"
#include "platform/Win32.h"
#include "runtime/FaultPoints.h"

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr char kHeader[] = "ZAVRESTORE\t1\t";
constexpr char kPendingList[] = "ZavRestores.jnl";

bool Present(Chaine const& path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

bool ReadWhole(Chaine const& path, std::string& text) {
    HANDLE const file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    char buffer[1 << 16];
    DWORD got = 0;
    bool ok = true;
    while ((ok = ReadFile(file, buffer, sizeof buffer, &got, nullptr) != 0) && got > 0) text.append(buffer, got);
    CloseHandle(file);
    return ok;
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
    return kind != RestoreJournal::eStaged && kind != RestoreJournal::eCreatedDirectory &&
           kind != RestoreJournal::eRestoreEvent && kind != RestoreJournal::eFolderIdentity &&
           kind != RestoreJournal::eEventCount;
}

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

// One move step other than a replacement; true when done or already done.
bool ApplyStep(RestoreJournal::Step const& step, std::function<void(Chaine const&)> const& beforeTouch) {
    switch (step.kind) {
    case RestoreJournal::eSetAside: {
        if (!Present(step.from)) return true;
        beforeTouch(step.from);
        if (MoveFileA(step.from, step.to) != 0) return true;
        // The set-aside name taken meanwhile (by a file of the archive, in a journal of an
        // earlier version that did not count those as taken): the next numbered name, so
        // that the old file is kept and the completion goes on.
        if (!Present(step.to)) return false;
        int const dot = step.to.ReverseFind('.');
        if (dot <= step.to.ReverseFind('\\')) return false;
        Chaine const stem = step.to.Left(static_cast<std::size_t>(dot));
        Chaine const extension = step.to.Mid(static_cast<std::size_t>(dot));
        for (int n = 1; n < 1000; ++n) {
            Chaine const numbered = stem + Chaine::Format(".%d", n) + extension;
            if (!Present(numbered)) return MoveFileA(step.from, numbered) != 0;
        }
        return false;
    }
    case RestoreJournal::eRemoveTree: return RecurseDeleteDirectory(step.from, true);
    case RestoreJournal::eMakeDirectory: {
        PTableau<Chaine> created;
        return RestoreJournal::CreateDirectories(step.from, created);
    }
    default: return true;
    }
}

}  // namespace

bool RestoreJournal::CreateDirectories(Chaine const& path, PTableau<Chaine>& created) {
    DWORD const attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    Chaine const parent = path.GetDirectory();
    if (parent.IsEmpty() || parent.EqualsNoCase(path) || !CreateDirectories(parent, created)) return false;
    if (!CreateDirectoryA(path, nullptr)) return false;
    created.Add(path);
    return true;
}

Chaine RestoreJournal::FileIn(Chaine const& directory) { return Chaine::JoinPath(directory, kFileName); }

RestoreJournal::~RestoreJournal() {
    if (file_ != nullptr) CloseHandle(file_);
}

bool RestoreJournal::Create(Chaine const& directory, Chaine const& runId) {
    PTableau<Chaine> created;
    if (!CreateDirectories(directory, created)) return false;
    HANDLE const file =
        CreateFileA(FileIn(directory), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    file_ = file;
    directory_ = directory;
    runId_ = runId;
    steps_.RemoveAll();
    written_ = 0;
    committed_ = false;
    finished_ = false;
    for (Chaine const& made : created) Add(eCreatedDirectory, made);
    SetPending(directory, true);
    return WriteText(kHeader + runId.Str() + "\n") && Flush();
}

bool RestoreJournal::Load(Chaine const& directory) {
    std::string text;
    if (!ReadWhole(FileIn(directory), text) || text.rfind(kHeader, 0) != 0) return false;
    PTableau<Chaine> const lines = Lines(text);
    directory_ = directory;
    runId_ = lines[0].Mid(sizeof kHeader - 1);
    steps_.RemoveAll();
    committed_ = false;
    finished_ = false;
    for (std::size_t i = 1; i < static_cast<std::size_t>(lines.GetSize()); ++i) {
        Chaine const& line = lines[i];
        if (line == "C" || line == "F") {
            (line == "C" ? committed_ : finished_) = true;
            continue;
        }
        if (line.Length() < 3 || line[1] != '\t') continue;   // a line cut by the interruption
        Step step;
        step.kind = line[0];
        Chaine const rest = line.Mid(2);
        int const tab = rest.Find('\t');
        step.from = tab < 0 ? rest : rest.Left(static_cast<std::size_t>(tab));
        if (tab >= 0) step.to = rest.Mid(static_cast<std::size_t>(tab) + 1);
        steps_.Add(step);
    }
    written_ = static_cast<std::size_t>(steps_.GetSize());
    return true;
}

void RestoreJournal::Add(char kind, Chaine const& from, Chaine const& to) { steps_.Add(Step{kind, from, to}); }

bool RestoreJournal::WriteText(std::string const& text) {
    if (file_ == nullptr) {
        file_ = CreateFileA(FileIn(directory_), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file_ == INVALID_HANDLE_VALUE) {
            file_ = nullptr;
            return false;
        }
        SetFilePointer(file_, 0, nullptr, FILE_END);
    }
    DWORD written = 0;
    return WriteFile(file_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0 &&
           written == text.size();
}

// Written in blocks: a journal of many files is never held twice in memory.
bool RestoreJournal::Flush() {
    constexpr std::size_t kBlock = 1 << 20;
    std::string text;
    for (; written_ < static_cast<std::size_t>(steps_.GetSize()); ++written_) {
        Step const& step = steps_[written_];
        text += step.kind;
        text += '\t';
        text.append(step.from.c_str(), step.from.Length());
        if (!step.to.IsEmpty()) {
            text += '\t';
            text.append(step.to.c_str(), step.to.Length());
        }
        text += '\n';
        if (text.size() >= kBlock) {
            if (!WriteText(text)) return false;
            text.clear();
        }
    }
    return text.empty() || WriteText(text);
}

bool RestoreJournal::Commit() {
    if (!Flush() || !WriteText("C\n") || !FlushFileBuffers(file_)) return false;
    committed_ = true;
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
    return Flush() && FlushFileBuffers(file_);
}

bool RestoreJournal::NotedEventCount(Chaine const& eventLog, std::size_t& count) const {
    for (Step const& step : steps_)
        if (step.kind == eEventCount && step.from.EqualsNoCase(eventLog)) {
            count = std::strtoull(step.to.c_str(), nullptr, 10);
            return true;
        }
    return false;
}

bool RestoreJournal::MarkFinished() {
    if (KillAfterMoves() == kKillBeforeFinish) TerminateProcess(GetCurrentProcess(), 9);
    if (!WriteText("F\n")) return false;
    finished_ = true;
    return true;
}

// The replacements go first, all at once (ReplaceFilesA: each directory's in their order,
// directories side by side); then the other moves, one after the other in their order.
// The replacements touch only the targets of the archive's files, which no other move
// names, so any subset of them done before an interruption is completed the same way.
bool RestoreJournal::ApplyMoves(std::function<void(Chaine const&)> const& beforeTouch,
                                std::function<void(int, int)> const& afterStep, Chaine& failed) {
    failed.Empty();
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
    std::atomic<int> done{0};
    FILE_MOVE_CALLBACKS callbacks;
    callbacks.beforeRetry = [&](std::size_t move) { beforeTouch(replaceSteps[move]->to); };
    callbacks.moved = [&](std::size_t) {
        if (++done == KillAfterMoves()) TerminateProcess(GetCurrentProcess(), 9);
    };
    callbacks.progress = [&](std::size_t moved) { afterStep(static_cast<int>(moved), total); };
    if (!ReplaceFilesA(replaces.data(), replaces.size(), callbacks)) {
        for (std::size_t i = 0; i < replaces.size(); ++i) {
            // A source already gone was moved by an earlier attempt.
            if (replaces[i].error == ERROR_SUCCESS ||
                (replaces[i].error == ERROR_FILE_NOT_FOUND && Present(replaceSteps[i]->to)))
                continue;
            failed = replaceSteps[i]->from;
            return false;
        }
    }
    done = static_cast<int>(replaces.size());
    for (Step const& step : steps_) {
        if (!IsMove(step.kind) || step.kind == eReplace) continue;
        if (done == KillAfterMoves()) TerminateProcess(GetCurrentProcess(), 9);
        if (!ApplyStep(step, beforeTouch)) {
            failed = step.from;
            return false;
        }
        afterStep(++done, total);
    }
    // With every move done, before the steps that follow them.
    if (KillAfterMoves() == kKillAfterAll) TerminateProcess(GetCurrentProcess(), 9);
    return true;
}

bool RestoreJournal::RemoveLeftOverStaged(Chaine& failed) {
    failed.Empty();
    for (Step const& step : steps_)
        if (step.kind == eStaged && Present(step.from) && !DeleteFileA(step.from) && failed.IsEmpty())
            failed = step.from;
    return failed.IsEmpty();
}

bool RestoreJournal::RollBack(Chaine& failed) {
    RemoveLeftOverStaged(failed);
    // Deepest first; a directory that holds anything (a user's file, an unlisted name)
    // is kept: rmdir only removes empty directories.
    for (int i = steps_.GetSize() - 1; i >= 0; --i) {
        Step const& step = steps_[static_cast<std::size_t>(i)];
        if (step.kind != eCreatedDirectory) continue;
        bool const onlyJournal = step.from.EqualsNoCase(directory_);
        if (onlyJournal) continue;   // the journal's own directory goes last, in Remove
        if (IsDirectoryEmpty(step.from)) RemoveDirectoryA(step.from);
    }
    return failed.IsEmpty();
}

bool RestoreJournal::Remove(bool completed) {
    if (file_ != nullptr) CloseHandle(file_);
    file_ = nullptr;
    if (directory_.IsEmpty()) return true;
    // Another process starting may be reading the journal of this run just closed (its
    // recovery of the installation's pending destinations): the read is short, the
    // removal waits for it rather than leave the journal behind.
    bool removed = false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        removed = DeleteFileA(FileIn(directory_)) || !Present(FileIn(directory_));
        if (removed || GetLastError() != ERROR_SHARING_VIOLATION) break;
        Sleep(10);
    }
    // A destination the run created and that now holds nothing goes too.
    for (Step const& step : steps_)
        if (!completed && step.kind == eCreatedDirectory && step.from.EqualsNoCase(directory_) &&
            IsDirectoryEmpty(directory_))
            RemoveDirectoryA(directory_);
    if (removed) SetPending(directory_, false);   // else a later start removes what is left
    directory_.Empty();
    steps_.RemoveAll();
    written_ = 0;
    return removed;
}

void RestoreJournal::SetPending(Chaine const& directory, bool pending) {
    Chaine const shared = SpecialZAVPath::Get(3, 0);
    std::string list;
    if (shared.IsEmpty() || !PathMap::ToPosix(Chaine::JoinPath(shared, kPendingList), list)) return;
    // Other processes update the list too: read, change and rewrite under its lock.
    UpdateFileLocked(list, [&](std::string const& text) {
        std::string kept;
        bool found = false;
        for (Chaine const& line : Lines(text)) {
            if (line.EqualsNoCase(directory)) {
                found = true;
                if (!pending) continue;
            }
            kept += line.Str() + "\n";
        }
        if (pending && !found) kept += directory.Str() + "\n";
        return kept;
    });
}

PTableau<Chaine> RestoreJournal::PendingDestinations() {
    PTableau<Chaine> destinations;
    Chaine const shared = SpecialZAVPath::Get(3, 0);
    std::string text;
    if (!shared.IsEmpty() && ReadWhole(Chaine::JoinPath(shared, kPendingList), text)) destinations = Lines(text);
    return destinations;
}
