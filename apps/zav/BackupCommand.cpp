// zav backup: the backup dialog's work on the command line. The archive name and
// directory are proposed as the dialog proposes them, the destination passes the
// dialog's checks, and the engine runs in its worker while this thread polls it
// every 200 ms and turns Ctrl-C into the engine's cancel request.
#include "BackupOutcome.h"
#include "CommandLine.h"
#include "Commands.h"
#include "Console.h"
#include "ExitCode.h"
#include "FileHolders.h"
#include "FolderLookup.h"
#include "HostPaths.h"
#include "Interrupt.h"
#include "JsonWriter.h"
#include "Notify.h"
#include "OnlineAccount.h"
#include "Passwords.h"
#include "TerminalProgress.h"
#include "ZavApplication.h"

#include "backup/ESaveData.h"
#include "backup/ESaveDestinationRules.h"
#include "backup/ESaveEngine.h"
#include "backup/ESaveFilesEngineFolder.h"
#include "backup/ESavedFiles.h"
#include "host/folders/EFolder.h"
#include "host/installation/RuntimeSettings.h"
#include "host/utility/FileIterator.h"
#include "host/utility/FileTests.h"
#include "host/utility/SpecialZAVPath.h"
#include "platform/Win32.h"
#include "restore/ERestoreEngine.h"
#include "runtime/Charset.h"

#include <string>

namespace {

constexpr unsigned kInvalidDestination = 10733;  // "Le chemin de destination du fichier Zip est invalide."
constexpr unsigned kBackupSucceeded = 10757;     // "Sauvegarde créée avec succès"
constexpr unsigned kConfirmCancel = 10726;       // "Êtes-vous sûr d'abandonner la sauvegarde ?"
constexpr unsigned kUserAbort = 10765;           // "La création de la sauvegarde a été annulée ..."

const char* errorSourceName(ESaveEngine::_eErrorSource source) {
    switch (source) {
    case ESaveEngine::eErrorZip: return "eErrorZip";
    case ESaveEngine::eErrorLock: return "eErrorLock";
    case ESaveEngine::eErrorWeb: return "eErrorWeb";
    case ESaveEngine::eNoErrorZip: return "eNoErrorZip";
    case ESaveEngine::eNoErrorWeb: return "eNoErrorWeb";
    }
    return "unknown";
}

// Fills the configuration from the options; an exit code when it cannot.
int configure(CommandLine& args, ESaveData& data, bool& lastYearShown) {
    Chaine error;
    if (args.Has("folder")) {
        FolderEntry folder;
        if (!FolderLookup::Find(args.Value("folder"), folder, error)) {
            Console::Err(error);
            return kExitFailed;
        }
        data.SetSaveType(ESaveData::eSaveDossier);
        data.SetPathDossier(folder.marker);
        lastYearShown = ESaveDestinationRules::ExcludeEarlierYears(data);
    } else {
        data.SetSaveType(ESaveData::eSaveTotale);
    }
    std::string password;
    if (Passwords::Optional(args, password, error) == Passwords::kFailed) {
        Console::Err(error);
        return kExitFailed;
    }
    data.SetPassword(Chaine::FromUtf8(password));
    data.SetUsePassWord(!password.empty());
    if (args.Has("comment")) {
        data.SetCommentaire(Chaine::FromUtf8(args.Value("comment")));
        data.SetUseCommentaire(true);
    }
    return kExitOk;
}

// What the destination rules refused, as the person knows the path.
std::string refusal(const ESaveDestinationRules::Answer& answer) {
    const std::string text = Console::Shown(Chaine(answer.MessageId()));
    if (answer.verdict != ESaveDestinationRules::eDestinationDirectoryMissing) return text;
    // The directory goes in as it is on disk: converting it inside the text would cut a
    // path that names nothing at its first blank.
    const std::size_t slot = text.find("%s");
    if (slot == std::string::npos) return text;
    return std::string(text).replace(slot, 2, HostPaths::ToPosix(answer.directory));
}

// The destination rules on --out (else the proposed archive); the archive path to
// use, or an exit code.
int checkDestination(CommandLine& args, const ESaveData& data, Chaine& path) {
    path = ESaveDestinationRules::ProposeDialogArchive(data);
    if (args.Has("out")) {
        path.Empty();
        const std::string out = args.Value("out");
        if (!out.empty() && !HostPaths::ToWindows(out, path)) {
            const std::string reason = HostPaths::WhyNoWindowsForm(out);
            Console::ErrUtf8(Console::Shown(Chaine(kInvalidDestination)) +
                             (reason.empty() ? "" : " " + out + " : " + reason + "."));
            return kExitFailed;
        }
    }
    ESaveDestinationRules::Answer answer = ESaveDestinationRules::Check(path, args.Has("yes"));
    if (answer.verdict == ESaveDestinationRules::eDestinationExists) {
        if (!Console::IsInteractive()) {
            Console::Err(answer.Message() +
                         Chaine::FromUtf8(" (" + HostPaths::ToPosix(path) + ") : --yes pour le remplacer"));
            return kExitFailed;
        }
        if (!Console::AskYesNo(answer.Message())) return kExitCancelled;
        answer = ESaveDestinationRules::Check(path, true);
    }
    if (!answer.Ok()) {
        Console::ErrUtf8(refusal(answer));
        return kExitFailed;
    }
    path = answer.archive;
    return kExitOk;
}

// A left-out entry as the person knows it: its name on disk, each byte that is not
// UTF-8 text shown as U+FFFD (the Windows form of such a path cannot be mapped back).
std::string shownPath(const ESaveWarning& warning) {
    if (warning.posixPath.empty()) return HostPaths::ToPosix(warning.path);
    const std::string& raw = warning.posixPath;
    std::string shown;
    for (std::size_t i = 0; i < raw.size();) {
        const auto lead = static_cast<unsigned char>(raw[i]);
        const std::size_t length = lead < 0x80             ? 1
                                   : (lead & 0xE0) == 0xC0 ? 2
                                   : (lead & 0xF0) == 0xE0 ? 3
                                   : (lead & 0xF8) == 0xF0 ? 4
                                                           : 0;
        if (length != 0 && i + length <= raw.size() && IsValidUtf8(std::string_view(raw).substr(i, length))) {
            shown.append(raw, i, length);
            i += length;
        } else {
            shown += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return shown;
}

// The warning of an event log that did not get the backup's event, naming it as the
// person knows it.
Chaine eventLogText(const Chaine& log) {
    return ESaveEngine::EventLogNotWrittenText(Chaine::FromUtf8(HostPaths::ToPosix(log)));
}

void printResult(CommandLine& args, ESaveEngine& engine, const Chaine& archive, bool succeeded) {
    ESavedFiles saved(engine.SaveFiles());
    const PTableau<ESaveWarning>& warnings = saved.Warnings();
    if (!args.Has("json")) {
        if (succeeded) {
            Console::Out(Chaine(kBackupSucceeded));
            Console::OutUtf8(HostPaths::ToPosix(archive));
        } else {
            Console::Err(engine.LastErrorMsg());
            // A file in exclusive use: which program holds it, when this system tells.
            if (engine.ErrorSource() == ESaveEngine::eErrorLock)
                for (const std::string& holder : FileHolders::Said(Console::Shown(engine.LastErrorMsg())))
                    Console::ErrUtf8(holder);
            if (engine.ErrorSource() == ESaveEngine::eErrorWeb)
                Console::ErrUtf8("L'archive est conservée ; pour l'envoyer de nouveau : zav send " +
                                 HostPaths::ToPosix(archive));
        }
        // What was left out is said whatever the outcome, on the error stream.
        if (!warnings.IsEmpty()) {
            Console::Err(Chaine::FromUtf8("Attention : ") + saved.WarningsTitle() + " :");
            for (const ESaveWarning& warning : warnings)
                Console::ErrUtf8(Console::PrintableLine(shownPath(warning)) + " : " + Console::Shown(warning.reason));
        }
        for (const Chaine& log : engine.EventLogsNotWritten())
            Console::ErrUtf8("Attention : " + Console::Shown(eventLogText(log)));
        return;
    }
    PTableau<Chaine> configuration, folders;
    saved.GetListRepSauvegardes(configuration, folders);
    JsonWriter json;
    json.Key("archive")
        .String(HostPaths::ToPosix(archive))
        .Key("succeeded")
        .Bool(succeeded)
        .Key("errorSource")
        .String(std::string(errorSourceName(engine.ErrorSource())))
        .Key("message")
        .String(Console::Shown(succeeded ? Chaine(kBackupSucceeded) : engine.LastErrorMsg()))
        .Key("online")
        .Bool(args.Has("online"));
    json.Key("savedDirectories").BeginArray();
    for (const PTableau<Chaine>* list : {&configuration, &folders})
        for (int i = 0; i < list->GetSize(); ++i) json.String(HostPaths::ToPosix((*list)[static_cast<std::size_t>(i)]));
    json.EndArray();
    json.Key("warnings").BeginArray();
    for (const ESaveWarning& warning : warnings) {
        json.BeginObject();
        json.Key("path").String(shownPath(warning)).Key("reason").String(Console::Shown(warning.reason));
        json.EndObject();
    }
    json.EndArray();
    json.Key("eventLogsNotWritten").BeginArray();
    for (const Chaine& log : engine.EventLogsNotWritten()) {
        json.BeginObject();
        json.Key("path").String(HostPaths::ToPosix(log)).Key("message").String(Console::Shown(eventLogText(log)));
        json.EndObject();
    }
    json.EndArray();
    Console::OutUtf8(json.Text());
}

// A backup that stands but left entries out or did not reach every event log.
bool hasWarnings(ESaveEngine& engine) {
    return !ESavedFiles(engine.SaveFiles()).Warnings().IsEmpty() || !engine.EventLogsNotWritten().IsEmpty();
}

}  // namespace

int RunBackup(CommandLine& args, ZavApplication&) {
    BackupOutcome outcome;
    const int status = RunBackupWithOutcome(args, outcome);
    if (!args.Has("notify") || status == kExitUsage) return status;
    FolderEntry folder;
    Chaine ignored;
    const std::string label = args.Has("folder") && FolderLookup::Find(args.Value("folder"), folder, ignored)
                                  ? folder.company.ToUtf8()
                              : args.Has("folder") ? args.Value("folder")
                                                   : "tous les dossiers";
    Notify::BackupOutcome(label, status, outcome.message.empty() ? Console::LastError() : outcome.message,
                          status == kExitOk || status == kExitWarnings ? outcome.archive : std::string());
    return status;
}

int RunBackupWithOutcome(CommandLine& args, BackupOutcome& outcome) {
    if (!args.Check({"all", "folder", "out", "password-file", "password", "comment", "last-year-only", "yes", "json",
                     "online", "notify"},
                    1, 0))
        return UsageError(args.Error());
    if (args.Has("all") == args.Has("folder")) return UsageError("choisissez --all ou --folder");
    if (args.Has("all") && args.Has("last-year-only"))
        return UsageError("--last-year-only ne vaut que pour la sauvegarde d'un dossier");
    if (Chaine notReady; args.Has("online") && !OnlineAccount::Ready(notReady)) return Failed(notReady);

    // A restore interrupted earlier (a kill, a power loss) is completed or rolled back first,
    // as at every start: the backup must never store a half-restored folder.
    for (const Chaine& message : ERestoreEngine::RecoverInterruptedRestores()) Console::Err(message);
    // From here on Ctrl-C is a cancel request: one made before the engine runs stops here.
    Interrupt::Install();
    ESaveData data;
    bool lastYearShown = false;
    if (const int code = configure(args, data, lastYearShown); code != kExitOk) return code;
    Chaine archive;
    if (const int code = checkDestination(args, data, archive); code != kExitOk) return code;
    data.SetDestinationPath(archive);
    data.SetWebSave(args.Has("online"));  // the send follows the backup, on its progress bar
    // All years are saved unless the folder has earlier ones and only the last is asked for.
    ESaveDestinationRules::ApplyLastYearChoice(data, lastYearShown && args.Has("last-year-only"));

    if (Interrupt::Take()) {
        Console::Err(Chaine(kUserAbort));
        return kExitCancelled;
    }
    TerminalProgress sink(kConfirmCancel);
    ESaveFilesEngineFolder selection;
    ESaveEngine engine;
    ESavedFiles files;
    sink.Start();
    if (!engine.Start(data, files, &selection, &sink)) {
        sink.Finish();
        printResult(args, engine, archive, false);
        outcome.archive = HostPaths::ToPosix(archive);
        outcome.message = Console::Shown(engine.LastErrorMsg());
        return kExitFailed;
    }
    while (!engine.IsEnded()) {
        Interrupt::Wait(200);
        if (Interrupt::Take()) engine.CancelSave();
    }
    engine.WaitForWorker();
    sink.Finish();
    const bool succeeded = engine.GetThreadState() == ESaveEngine::eThreadSucceeded;
    printResult(args, engine, archive, succeeded);
    outcome.archive = HostPaths::ToPosix(archive);
    outcome.message = Console::Shown(succeeded ? Chaine(kBackupSucceeded) : engine.LastErrorMsg());
    outcome.warnings = ESavedFiles(engine.SaveFiles()).Warnings().GetSize() + engine.EventLogsNotWritten().GetSize();
    if (succeeded) return hasWarnings(engine) ? kExitWarnings : kExitOk;
    return sink.WantCancel() ? kExitCancelled : kExitFailed;
}
