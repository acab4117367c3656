// zav verify: every check a restore makes of an archive, on the whole archive and
// without writing anything: local headers against the central directory, no shared
// or overlapping data, each entry read to its end within its declared size, its CRC,
// and the authentication code of each AES entry; and the entry names, by the restore's own
// check. A backup kept for years can be tested before it is needed.
#include "CommandLine.h"
#include "Commands.h"
#include "Console.h"
#include "ExitCode.h"
#include "HostPaths.h"
#include "Interrupt.h"
#include "JsonWriter.h"
#include "Passwords.h"
#include "TerminalProgress.h"

#include "host/utility/EUnzipCmd.h"
#include "restore/ArchiveNameCheck.h"

#include <string>
#include <vector>

namespace {

struct Progress {
    TerminalProgress sink{0};
    bool interrupted = false;
};

int OnPercent(char const*, int percent, void* data) {
    auto* progress = static_cast<Progress*>(data);
    progress->sink.SetCurrentPercentage(percent);
    if (Interrupt::Take()) progress->interrupted = true;
    return progress->interrupted ? 1 : 0;
}

int OnFile(char const* entry, int, void* data) {
    auto* progress = static_cast<Progress*>(data);
    progress->sink.SetCurrentStatusMessage(Chaine::FromUtf8("Vérification de '") + entry + "'...");
    return progress->interrupted ? 1 : 0;
}

// Whether some entry is encrypted; false when the archive cannot be listed (Verify
// then says why).
bool IsProtected(EUnzipCmd& unzip) {
    int count = 0;
    if (unzip.Count(count) != EUnzipCmd::eOk) return false;
    for (int i = 0; i < count; ++i) {
        EUnzipEntryInfo info{};
        if (unzip.GetEntryInfo(i, info) != EUnzipCmd::eOk) return false;
        if (info.encrypted != 0) return true;
    }
    return false;
}

// A sound archive is one a restore takes: its names pass the restore's own check, or the
// refusal is the verification's result, naming the entry.
int CheckNames(EUnzipCmd& unzip, Chaine& message, std::vector<EUnzipProblem>& problems) {
    int count = 0;
    if (unzip.Count(count) != EUnzipCmd::eOk) return EUnzipCmd::eOk;  // Verify read it whole already
    PTableau<Chaine> names;
    for (int i = 0; i < count; ++i) {
        EUnzipEntryInfo info{};
        if (unzip.GetEntryInfo(i, info) != EUnzipCmd::eOk) return EUnzipCmd::eOk;
        names.Add(unzip.EntryName());
    }
    Chaine offending;
    if (ArchiveNameCheck::AllSafe(names, offending, message)) return EUnzipCmd::eOk;
    problems.push_back(EUnzipProblem{offending, message, EUnzipCmd::eUnsafeEntry});
    return EUnzipCmd::eUnsafeEntry;
}

}  // namespace

int RunVerify(CommandLine& args, ZavApplication&) {
    if (!args.Check({"password-file", "json"}, 1, 1)) return UsageError(args.Error());
    const std::string posixArchive = args.Words()[1];
    Chaine archive;
    if (!HostPaths::ToWindows(posixArchive, archive))
        return FailedUtf8(HostPaths::Refusal("Chemin d'archive invalide", posixArchive));
    Interrupt::Install();
    EUnzipCmd unzip(archive, nullptr, nullptr);
    std::string password;
    if (IsProtected(unzip)) {
        Chaine error;
        if (!Passwords::ForArchive(args, password, error)) return Failed(error);
    }
    const Chaine secret = Chaine::FromUtf8(password);
    unzip.decryptFlag = secret.IsEmpty() ? 0 : 1;
    unzip.password = secret.c_str();

    Progress progress;
    unzip.percentProc = OnPercent;
    unzip.percentData = &progress;
    unzip.fileProc = OnFile;
    unzip.fileData = &progress;
    progress.sink.SetMinValue(0);
    progress.sink.SetMaxValue(100);
    progress.sink.Start();
    std::vector<EUnzipProblem> problems;
    int result = unzip.Verify(problems);
    progress.sink.Finish();
    if (progress.interrupted || result == EUnzipCmd::eCancelled) {
        Console::ErrUtf8("Vérification interrompue.");
        return kExitCancelled;
    }

    Chaine message;
    if (result == EUnzipCmd::eOk) result = CheckNames(unzip, message, problems);
    if (result == EUnzipCmd::eOk)
        message = Chaine::FromUtf8("L'archive est saine : " + std::to_string(unzip.entryCount) + " entrées vérifiées.");
    else if (message.IsEmpty())
        message = EUnzipCmd::GetErrorMessage(result);
    if (args.Has("json")) {
        JsonWriter json;
        json.Key("sound")
            .Bool(result == EUnzipCmd::eOk)
            .Key("resultCode")
            .Number(result)
            .Key("message")
            .String(Console::Shown(message))
            .Key("entries")
            .Number(unzip.entryCount)
            .Key("problems")
            .BeginArray();
        for (const EUnzipProblem& p : problems)
            json.BeginObject()
                .Key("entry")
                .String(p.entry)
                .Key("what")
                .String(Console::Shown(p.what))
                .Key("code")
                .Number(p.code)
                .EndObject();
        json.EndArray();
        Console::OutUtf8(json.Text());
        return result == EUnzipCmd::eOk ? kExitOk : kExitFailed;
    }
    if (result == EUnzipCmd::eOk) {
        Console::Out(message);
        return kExitOk;
    }
    Console::Err(message);
    for (const EUnzipProblem& p : problems) {
        if (p.what.Compare(message) == 0) continue;  // the names' refusal says its entry itself
        // An entry name is the archive's, never a path of this machine: shown as it is.
        Console::ErrUtf8("  " + (p.entry.IsEmpty() ? std::string("(archive)") : p.entry.ToUtf8()) + " : " +
                         Console::Shown(p.what));
    }
    return kExitFailed;
}
