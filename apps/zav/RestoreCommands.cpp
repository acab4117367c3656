// zav inspect and zav restore: the restore wizard's road on the command line. The
// engine's checks run in the wizard's order (archive read, password, archive
// analysis, folder and exercise, destination proposal, free destination, existing
// folder), then the engine's worker restores while this thread polls its end every
// 200 ms and turns Ctrl-C into the engine's cancel request.
#include "CommandLine.h"
#include "Commands.h"
#include "Console.h"
#include "ExitCode.h"
#include "HostPaths.h"
#include "Interrupt.h"
#include "JsonWriter.h"
#include "Passwords.h"
#include "TerminalProgress.h"
#include "ZavApplication.h"

#include "classlib/core/CWinApp.h"
#include "foundation/ZAVSaveRestoreApp.h"
#include "host/inet/XmlSettings.h"
#include "host/installation/RuntimeSettings.h"
#include "host/utility/CCryptPassword.h"
#include "host/utility/SpecialZAVPath.h"
#include "restore/ERestoreData.h"
#include "restore/ERestoreEngine.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr unsigned kConfirmCancel = 10719;          // "Êtes-vous sûr d'abandonner la restauration ?"
constexpr unsigned kFolderExists = 10720;           // "Attention ce dossier existe déjà. ..."
constexpr unsigned kIncompatible = 10723;           // "Problème de compatibilité avec ce fichier de sauvegarde."
constexpr unsigned kRestored = 10785;               // "La restauration s'est déroulée avec succès."
constexpr unsigned kNotEmpty = 10788;               // "Vous ne pouvez pas restaurer vers ce répertoire. ..."
constexpr unsigned kProtectedFolder = 10790;        // "Ce dossier est protégé par un mot de passe. ..."
constexpr unsigned kAllExercises = 10791;           // "Tous les exercices"
constexpr unsigned kDuplicateMarker = 10792;        // "Attention ! Problème dans votre fichier de sauvegarde. ..."
constexpr unsigned kConfigExists = 10793;           // "Attention des données de configuration existent déjà. ..."
constexpr unsigned kUserAbort = 10783;              // "La restauration de la sauvegarde a été annulée ..."
constexpr unsigned kFinishingNotCancelled = 10841;  // "La restauration n'est plus interrompue : ..."
constexpr unsigned kWrongPassword = 14615;          // the host's wrong-password text
constexpr unsigned kJournalQuestion = 10827;        // "Que faire ? 1 - mettre le journal de côté ..."
constexpr unsigned kWritableQuestion = 10832;       // "Voulez-vous restaurer dans cette destination malgré tout ?"

enum Content { kNothing = 1, kFoldersAndCommon = 2, kFoldersOnly = 3, kCommonOnly = 4, kConfigOnly = 5 };

const char* contentMeaning(int content) {
    switch (content) {
    case kFoldersAndCommon: return "dossiers et données communes";
    case kFoldersOnly: return "dossiers sans données communes";
    case kCommonOnly: return "données communes sans dossier";
    case kConfigOnly: return "données de configuration seulement";
    default: return "rien à restaurer";
    }
}

// A question that needs --yes, or a yes on a terminal. An exit code when refused.
int confirm(const CommandLine& args, const Chaine& question) {
    if (args.Has("yes")) return kExitOk;
    if (!Console::IsInteractive())
        return Failed(question + "\n" + Chaine::FromUtf8("Refusé sans terminal : relancez avec --yes pour continuer."));
    return Console::AskYesNo(question) ? kExitOk : kExitCancelled;
}

// The archive as the engine sees it: read, with its password, and for folders analysed.
class ArchiveSession {
public:
    ArchiveSession() : data_(new ERestoreData), engine_(std::make_unique<ERestoreEngine>(&sink_, data_)) {}
    ~ArchiveSession() { engine_->WaitForThread(); }

    ERestoreEngine& Engine() { return *engine_; }
    ERestoreData& Data() { return *data_; }
    TerminalProgress& Sink() { return sink_; }
    int Content() const { return content_; }
    // What the checks said without refusing (a destination others can write).
    std::vector<Chaine>& Warnings() { return warnings_; }

    // ReadArchive and, for a protected archive, the password. An exit code.
    int Read(const CommandLine& args, const std::string& posixArchive) {
        Chaine archive;
        if (!HostPaths::ToWindows(posixArchive, archive))
            return FailedUtf8(HostPaths::Refusal("Chemin d'archive invalide", posixArchive));
        data_->SetArchivePath(archive);
        bool isProtected = false;
        Chaine error;
        content_ = engine_->ReadArchive(isProtected, error);
        data_->SetProtected(isProtected);
        if (content_ == kNothing) return Failed(error.IsEmpty() ? Chaine(kIncompatible) : error);
        if (!isProtected) return kExitOk;
        std::string password;
        if (!Passwords::ForArchive(args, password, error)) return Failed(error);
        data_->SetPassword(Chaine::FromUtf8(password));
        return kExitOk;
    }

    // AnalyseArchive, with the wizard's handling of each result. An exit code.
    int Analyse(const CommandLine& args) {
        Chaine error;
        switch (engine_->AnalyseArchive(error)) {
        case 1: return kExitOk;
        case 2: return confirm(args, Chaine::FormatId(kDuplicateMarker, error));
        case 0: return Failed(error.IsEmpty() ? Chaine(kIncompatible) : error);
        case 4:
            return Failed(Chaine::Format("Erreur %d de la base de données : %s", engine_->ErrorCode(), error.c_str()));
        default: return Failed(Chaine(kWrongPassword));
        }
    }

private:
    TerminalProgress sink_{kConfirmCancel};
    ERestoreData* data_;  // owned by the engine
    std::unique_ptr<ERestoreEngine> engine_;
    int content_ = kNothing;
    std::vector<Chaine> warnings_;
};

struct FolderView {
    Chaine key;
    Chaine zipDirectory;
    PTableau<int> numbers;
    PTableau<Chaine> names;
};

std::vector<FolderView> foldersOf(ERestoreEngine& engine, ERestoreData& data) {
    std::vector<FolderView> views;
    const PTableau<Chaine> keys = engine.GetFolderKeys();
    for (int i = 0; i < keys.GetSize(); ++i) {
        FolderView view;
        view.key = keys[static_cast<std::size_t>(i)];
        data.SetFolderKey(view.key);
        const ERestoreEngine::sInfosBtrSociete info = engine.GetFolderInfo();
        view.zipDirectory = info.zipDirectory;
        view.numbers = info.exercices;
        view.names = engine.GetExerciceNames();
        views.push_back(view);
    }
    data.SetFolderKey(Chaine());
    return views;
}

// The archive's configuration parts: the top-level names of its common and
// configuration data ("Common/", "Config/", or the application name's directory), from
// the names the analysis listed (the archive is not opened again).
std::vector<Chaine> configurationParts(const PTableau<Chaine>& names) {
    std::set<Chaine, ChaineLessNoCase> parts;
    const Chaine appName = RuntimeSettings::ApplicationName();
    for (const Chaine& name : names) {
        const int slash = name.Find('/');
        if (slash <= 0) continue;
        const Chaine top = name.Left(static_cast<std::size_t>(slash));
        if (top.EqualsNoCase("Common") || top.EqualsNoCase("Config") ||
            (!appName.IsEmpty() && name.StartsWithNoCase(appName)))
            parts.insert(top);
    }
    return {parts.begin(), parts.end()};
}

bool hasFolders(int content) { return content == kFoldersAndCommon || content == kFoldersOnly; }

// The folder of the archive whose key is text (ignoring case), with its exercise index.
int chooseFolder(const CommandLine& args, ERestoreEngine& engine, ERestoreData& data) {
    const std::vector<FolderView> folders = foldersOf(engine, data);
    const Chaine wanted = Chaine::FromUtf8(args.Value("folder"));
    const FolderView* chosen = nullptr;
    std::string known;
    for (const FolderView& f : folders) {
        if (f.key.EqualsNoCase(wanted)) chosen = &f;
        known += (known.empty() ? "" : ", ") + ("« " + f.key.ToUtf8() + " »");
    }
    if (!chosen)
        return Failed(
            Chaine::FromUtf8("Aucun dossier « " + args.Value("folder") + " » dans la sauvegarde (" + known + ")."));
    data.SetFolderKey(chosen->key);
    data.SetExercice(-1);
    const std::string exercise = args.Value("exercise", "all");
    if (exercise == "all" || Chaine::FromUtf8(exercise).EqualsNoCase(Chaine(kAllExercises))) return kExitOk;
    for (int i = 0; i < chosen->names.GetSize(); ++i) {
        const auto index = static_cast<std::size_t>(i);
        if (chosen->names[index].EqualsNoCase(Chaine::FromUtf8(exercise)) ||
            std::to_string(chosen->numbers[index]) == exercise) {
            // A folder with a single exercise restores it whole, as the wizard does.
            if (engine.HasSeveralExercices(Chaine())) data.SetExercice(i);
            return kExitOk;
        }
    }
    return Failed(Chaine::FromUtf8("Aucun exercice « " + exercise + " » pour ce dossier dans la sauvegarde."));
}

// A destination other users can change while the run goes: said, and asked about.
int confirmWritableByOthers(const CommandLine& args, ERestoreEngine& engine, std::vector<Chaine>& warnings) {
    const Chaine warning = engine.WritableByOthersWarning(Chaine());
    if (warning.IsEmpty()) return kExitOk;
    warnings.push_back(warning);
    if (args.Has("yes") && !args.Has("json")) Console::Err(warning);
    return confirm(args, warning + "\n" + Chaine(kWritableQuestion));
}

// The destination checks of the wizard's destination page.
int checkDestination(const CommandLine& args, ERestoreEngine& engine, ERestoreData& data,
                     std::vector<Chaine>& warnings) {
    Chaine destination;
    if (args.Has("dest")) {
        if (!HostPaths::ToWindows(args.Value("dest"), destination))
            return FailedUtf8(HostPaths::Refusal("Répertoire de destination invalide", args.Value("dest")));
    } else {
        engine.ProposeDestination(destination, SpecialZAVPath::Get(6, 0));
    }
    data.SetDestinationPath(destination);
    if (!engine.IsDestinationFree(Chaine())) return Failed(Chaine(kNotEmpty));
    if (const int code = confirmWritableByOthers(args, engine, warnings); code != kExitOk) return code;
    CCryptPassword folderPassword;
    const int existing = engine.CheckExistingFolder(Chaine(), folderPassword);
    if (existing == 0) return kExitOk;
    if (const int code = confirm(args, Chaine(kFolderExists)); code != kExitOk) return code;
    if (existing != 2 || !folderPassword.Exists()) return kExitOk;
    // An existing protected folder is only replaced by someone who knows its password.
    std::string typed;
    Chaine error;
    const Passwords::Result got = Passwords::Obtain(args, Chaine(kProtectedFolder) + " ", false, typed, error);
    if (got == Passwords::kFailed) return Failed(error);
    if (got == Passwords::kNone) return Failed(Chaine(kProtectedFolder));
    if (!folderPassword.Check(Chaine::FromUtf8(typed))) return Failed(Chaine(kWrongPassword));
    return kExitOk;
}

// The configuration choice of the restore type page.
int chooseConfiguration(const CommandLine& args, ArchiveSession& session) {
    const int content = session.Content();
    if (content != kFoldersAndCommon && content != kCommonOnly && content != kConfigOnly)
        return Failed(Chaine::FromUtf8("La sauvegarde ne contient pas de données de configuration."));
    session.Data().SetRestoreType(content == kConfigOnly ? 2 : 1);
    if (session.Engine().ConfigurationExists())
        if (const int code = confirm(args, Chaine(kConfigExists)); code != kExitOk) return code;
    return kExitOk;
}

void releaseHostData() {
    if (auto* app = dynamic_cast<ZAVSaveRestoreApp*>(AfxGetApp())) app->ReleaseOpenData();
}

// What the engine did with an interrupted earlier restore of the destination, told on
// standard error (and in the JSON object).
void tellRecovery(ERestoreEngine& engine, std::vector<Chaine>& recovered) {
    const Chaine message = engine.RecoveryMessage();
    if (message.IsEmpty()) return;
    for (const Chaine& known : recovered)
        if (known == message) return;
    Console::Err(message);
    recovered.push_back(message);
}

void writeJson(int resultCode, const std::string& shownMessage, ArchiveSession& session,
               const std::vector<Chaine>& recovered) {
    JsonWriter json;
    json.Key("resultCode")
        .Number(resultCode)
        .Key("message")
        .String(shownMessage)
        .Key("destination")
        .String(HostPaths::ToPosix(session.Data().DestinationPath()));
    if (!session.Warnings().empty()) {
        json.Key("warnings").BeginArray();
        for (const Chaine& text : session.Warnings()) json.String(Console::Shown(text));
        json.EndArray();
    }
    if (!recovered.empty()) {
        json.Key("recovered").BeginArray();
        for (const Chaine& text : recovered) json.String(Console::Shown(text));
        json.EndArray();
    }
    Console::OutUtf8(json.Text());
}

// Ctrl-C cancels the extraction; once it is over the files are being put in place and
// that is completed, as the wizard refuses its cancel then. A system going down
// (SIGTERM, SIGHUP) still rolls back as long as no file has been moved.
void takeInterrupt(ERestoreEngine& engine) {
    const Interrupt::Kind kind = Interrupt::TakeKind();
    if (kind == Interrupt::kShutdown) {
        engine.CancelBeforeCommit();
    } else if (kind == Interrupt::kInterrupt) {
        if (engine.GetThreadState() == ERestoreEngine::eThreadFinishing)
            Console::Err(Chaine(kFinishingNotCancelled));
        else
            engine.QueryCancel();
    }
}

// Starts the engine and waits for its end, as the progress page does.
int runRestore(const CommandLine& args, ArchiveSession& session, std::vector<Chaine>& recovered) {
    ERestoreEngine& engine = session.Engine();
    const bool configuration = session.Data().RestoreType() != 0;
    if (Interrupt::Take()) {
        Console::Err(Chaine(kUserAbort));
        return kExitCancelled;
    }
    if (configuration) releaseHostData();
    if (engine.Start()) {
        while (!session.Sink().Ended()) {
            Interrupt::Wait(200);
            takeInterrupt(engine);
        }
        if (configuration) releaseHostData();
        engine.Start();  // the automatic Next: the run has ended
    }
    engine.WaitForThread();
    // The restored settings files come back with the archive's modes: those that can hold
    // a secret are owner-only again.
    if (configuration) XmlSettings::KeepSecretFilesPrivate();
    session.Sink().Finish();
    tellRecovery(engine, recovered);
    const bool succeeded = engine.ResultCode() == ERestoreEngine::eResultSuccess;
    const Chaine message = succeeded ? Chaine(kRestored) : engine.ResultMessage();
    if (args.Has("json")) {
        writeJson(engine.ResultCode(), Console::Shown(message), session, recovered);
    } else if (succeeded) {
        Console::Out(message);
        Console::OutUtf8(HostPaths::ToPosix(session.Data().DestinationPath()));
    }
    if (succeeded) return kExitOk;
    if (!args.Has("json")) Console::Err(message);
    // A cancel during the finalisation is answered without a question.
    const bool cancelled = session.Sink().WantCancel() || engine.ResultMessage() == Chaine(kUserAbort);
    return cancelled ? kExitCancelled : kExitFailed;
}

}  // namespace

int RunInspect(CommandLine& args, ZavApplication&) {
    if (!args.Check({"password-file", "json"}, 1, 1)) return UsageError(args.Error());
    ArchiveSession session;
    if (const int code = session.Read(args, args.Words()[1]); code != kExitOk) return code;
    std::vector<FolderView> folders;
    if (hasFolders(session.Content())) {
        if (const int code = session.Analyse(args); code != kExitOk) return code;
        folders = foldersOf(session.Engine(), session.Data());
    }
    const std::vector<Chaine> parts = configurationParts(session.Engine().ArchiveEntries());
    if (args.Has("json")) {
        JsonWriter json;
        json.Key("content")
            .Number(session.Content())
            .Key("meaning")
            .String(std::string(contentMeaning(session.Content())))
            .Key("protected")
            .Bool(session.Data().IsProtected())
            .Key("folders")
            .BeginArray();
        for (const FolderView& f : folders) {
            json.BeginObject()
                .Key("key")
                .String(f.key)
                .Key("directory")
                .String(f.zipDirectory)
                .Key("exercises")
                .BeginArray();
            for (int i = 0; i < f.names.GetSize(); ++i) {
                const auto index = static_cast<std::size_t>(i);
                json.BeginObject()
                    .Key("number")
                    .Number(f.numbers[index])
                    .Key("name")
                    .String(f.names[index])
                    .EndObject();
            }
            json.EndArray().EndObject();
        }
        json.EndArray().Key("configuration").BeginArray();
        for (const Chaine& part : parts) json.String(part);
        json.EndArray();
        Console::OutUtf8(json.Text());
        return kExitOk;
    }
    Console::OutUtf8("Contenu : " + std::to_string(session.Content()) + " (" + contentMeaning(session.Content()) + ")");
    Console::OutUtf8(std::string("Protégée par un mot de passe : ") + (session.Data().IsProtected() ? "oui" : "non"));
    for (const FolderView& f : folders) {
        std::string exercises;
        for (int i = 0; i < f.names.GetSize(); ++i)
            exercises += (i ? ", " : "") + f.names[static_cast<std::size_t>(i)].ToUtf8();
        // The archive's directory with this system's separators (the JSON keeps the archive's form).
        std::string directory = f.zipDirectory.ToUtf8();
        std::replace(directory.begin(), directory.end(), '\\', '/');
        Console::OutUtf8("Dossier « " + f.key.ToUtf8() + " » : " + directory + " ; exercices : " + exercises);
    }
    std::string configuration;
    for (const Chaine& part : parts) configuration += (configuration.empty() ? "" : ", ") + part.ToUtf8();
    Console::OutUtf8("Configuration : " + (configuration.empty() ? std::string("aucune") : configuration));
    return kExitOk;
}

namespace {

// The wizard's pages up to the run; an exit code.
int checkRestore(CommandLine& args, ArchiveSession& session) {
    if (const int code = session.Read(args, args.Words()[1]); code != kExitOk) return code;
    session.Data().SetRaisons(Chaine::FromUtf8(args.Value("reason")));
    if (args.Has("config")) return chooseConfiguration(args, session);
    if (!hasFolders(session.Content())) return Failed(Chaine::FromUtf8("La sauvegarde ne contient aucun dossier."));
    session.Data().SetRestoreType(0);
    if (const int code = session.Analyse(args); code != kExitOk) return code;
    if (const int code = chooseFolder(args, session.Engine(), session.Data()); code != kExitOk) return code;
    return checkDestination(args, session.Engine(), session.Data(), session.Warnings());
}

}  // namespace

int RunRestore(CommandLine& args, ZavApplication&) {
    if (!args.Check({"folder", "config", "exercise", "dest", "password-file", "reason", "yes", "json"}, 1, 1))
        return UsageError(args.Error());
    if (args.Has("folder") == args.Has("config")) return UsageError("choisissez --folder CLÉ ou --config");
    if (args.Has("config") && (args.Has("exercise") || args.Has("dest")))
        return UsageError("--exercise et --dest ne valent que pour la restauration d'un dossier");
    // From here on Ctrl-C is a cancel request: one made during the checks stops before the run.
    Interrupt::Install();
    // Restores interrupted earlier (a kill, a power loss) are completed or rolled back first;
    // for one that cannot be, the person chooses on the terminal (with --yes, --json or
    // without a terminal: the journal is set aside and no file of the folder changes).
    const bool mayAsk = !args.Has("yes") && !args.Has("json") && Console::IsInteractive();
    const ERestoreEngine::WayOutQuestion ask = [mayAsk](const Chaine& situation) {
        if (!mayAsk) return static_cast<int>(ERestoreEngine::eSetJournalAside);
        return Console::AskChoice(situation + "\n" + Chaine(kJournalQuestion), 3, ERestoreEngine::eSetJournalAside);
    };
    std::vector<Chaine> recovered;
    for (const Chaine& message : ERestoreEngine::RecoverInterruptedRestores(ask)) {
        Console::Err(message);
        recovered.push_back(message);
    }
    ArchiveSession session;
    const int code = checkRestore(args, session);
    tellRecovery(session.Engine(), recovered);
    if (code == kExitOk) return runRestore(args, session, recovered);
    // A refused restore still answers with its JSON object.
    if (args.Has("json")) writeJson(ERestoreEngine::eResultFailed, Console::LastError(), session, recovered);
    return code;
}
