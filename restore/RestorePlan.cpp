/*
 * Readies a plan for a new run under fresh names, and tells whether a path is one the run's files
 * use, as target or staged name.
 */
#include "restore/RestorePlan.h"

#include "platform/Win32.h"

namespace {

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

}  // namespace

void RestorePlan::Reset() {
    // Swapping with an empty temporary gives the storage back, which clear() would not; with a
    // million files that matters.
    std::vector<File>().swap(files);
    std::vector<Move>().swap(moves);
    directories.RemoveAll();
    createdDirectories.RemoveAll();
    eventLogs.RemoveAll();
    runId = NewRunId();
    runToken = TokenOf(runId);
}

bool RestorePlan::Names(Chaine const& path) const {
    for (File const& file : files)
        if (file.IsTarget(path) || file.staged.EqualsNoCase(path)) return true;
    return false;
}
