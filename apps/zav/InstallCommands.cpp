// zav init, zav folder create, zav folders, zav log.
#include "CommandLine.h"
#include "Commands.h"
#include "Console.h"
#include "ExitCode.h"
#include "FolderLookup.h"
#include "HostPaths.h"
#include "JsonWriter.h"
#include "Passwords.h"
#include "ScheduleCommand.h"
#include "ZavApplication.h"

#include "host/eventlog/EEventLog.h"
#include "host/folders/EFolder.h"
#include "host/installation/Installation.h"
#include "host/utility/FileTests.h"

#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/stat.h>

namespace {

// "YYYYMMDD" as "YYYY-MM-DD"; empty stays empty.
std::string shownDate(const Chaine& yyyymmdd) {
    const std::string d = yyyymmdd.Str();
    // Only the length is tested: "20240131" becomes "2024-01-31", and a text of any other length
    // is returned unchanged.
    return d.size() == 8 ? d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2) : d;
}

}  // namespace

int RunInit(CommandLine& args, ZavApplication& app) {
    if (!args.Check({"demo"}, 1, 0)) return UsageError(args.Error());
    // The resolved root is the one both created and shown, whatever was given for --root.
    const std::string root = ZavApplication::ResolveRoot(args.Value("root"));
    Chaine error;
    if (!app.CreateInstallation(root, args.Has("demo"), &error)) return Failed(error);
    Console::OutUtf8("Installation créée : " + root);
    return kExitOk;
}

int RunFolderCreate(CommandLine& args, ZavApplication&) {
    if (!args.Check({"company", "software", "exercises", "password-file", "password"}, 2, 1))
        return UsageError(args.Error());
    // An empty company name is refused like a missing option.
    if (args.Value("company").empty()) {
        Console::ErrUtf8("zav : l'option --company est obligatoire (zav --help)");
        return kExitUsage;
    }
    Installation::NewFolder folder;
    folder.company = Chaine::FromUtf8(args.Value("company"));
    folder.software = Chaine::FromUtf8(args.Value("software", "COMPTA"));
    const std::string exercises = args.Value("exercises", "2");
    char* end = nullptr;
    const long count = std::strtol(exercises.c_str(), &end, 10);
    // The whole text must be a number: "12x" stops at 'x' and is refused. A number too large for
    // long comes back as LONG_MAX or LONG_MIN, and the range test catches both.
    if (exercises.empty() || *end != '\0' || count < 1 || count > 99) {
        Console::ErrUtf8("zav : --exercises attend un nombre de 1 à 99");
        return kExitUsage;
    }
    // Exercises are numbered from 0, so --exercises 3 gives 0, 1 and 2. The list is cleared first
    // so that only these remain.
    folder.exercises.clear();
    for (int n = 0; n < count; ++n) folder.exercises.push_back(n);
    // Words 0 and 1 are the command itself; Check has made sure that the one operand follows them.
    const std::string directory = args.Words()[2];
    if (!HostPaths::ToWindows(directory, folder.directory))
        return FailedUtf8(HostPaths::Refusal("Chemin de dossier invalide", directory));

    std::string password;
    Chaine error;
    // Only kFailed stops the command; without a password the text stays empty and the creation
    // goes on. This comes after the checks of the command line, so a wrong option or path is
    // reported first.
    if (Passwords::Optional(args, password, error) == Passwords::kFailed) return Failed(error);
    folder.password = Chaine::FromUtf8(password);

    const Chaine marker = Installation::Current()->CreateFolder(folder, &error);
    // An empty marker path is how CreateFolder reports failure, with the reason in error.
    if (marker.IsEmpty()) return Failed(error);
    // The new folder is opened from its marker to read the key shown in the message.
    EFolder created(marker);
    Console::OutUtf8("Dossier créé : " + HostPaths::ToPosix(marker) + " (clé " + std::to_string(created.GetZAVKey()) +
                     ")");
    return kExitOk;
}

int RunFolders(CommandLine& args, ZavApplication&) {
    if (!args.Check({"json"}, 1, 0)) return UsageError(args.Error());
    const std::vector<FolderEntry> folders = FolderLookup::Registered();
    if (args.Has("json")) {
        JsonWriter json;
        json.Key("folders").BeginArray();
        for (const FolderEntry& f : folders) {
            // The key is written as a string because it has 64 bits, and many JSON readers keep
            // numbers as doubles, exact only up to 2^53.
            json.BeginObject()
                .Key("company")
                .String(f.company)
                .Key("software")
                .String(f.software)
                .Key("directory")
                .String(HostPaths::ToPosix(f.directory))
                .Key("key")
                .String(std::to_string(f.key))
                .Key("lastBackup")
                .String(shownDate(f.lastBackup))
                .Key("exists")
                .Bool(f.exists);
            const int age = BackupAgeDays(f.lastBackup);
            json.Key("lastBackupAgeDays");
            // A negative age means there is no age to give, so the member is null rather than a
            // misleading number.
            if (age < 0)
                json.Null();
            else
                json.Number(age);
            json.Key("overdue").Bool(IsBackupOverdue(f));
            // These members go into the folder's object, so the call must come before EndObject.
            WriteScheduleMembers(json, std::to_string(f.key));
            json.EndObject();
        }
        json.EndArray();
        Console::OutUtf8(json.Text());
        return kExitOk;
    }
    // An empty list is not a failure: the status is still kExitOk, and the JSON form above gives
    // an empty array.
    if (folders.empty()) Console::OutUtf8("Aucun dossier inscrit.");
    for (const FolderEntry& f : folders) {
        // Columns are separated by tabs: company, software, directory, key and backup state, then
        // one more only when the marker file is absent.
        std::string line = f.company.ToUtf8() + "\t" + f.software.ToUtf8() + "\t" + HostPaths::ToPosix(f.directory) +
                           "\tclé " + std::to_string(f.key) + "\t";
        line += f.lastBackup.IsEmpty() ? std::string("jamais sauvegardé") : "sauvegardé le " + shownDate(f.lastBackup);
        // The comparison is strict: with 7 days allowed, an age of 7 is not late and an age of 8
        // is.
        if (BackupAgeDays(f.lastBackup) > ScheduleAllowedAgeDays(std::to_string(f.key))) line += " (en retard)";
        if (!f.exists) line += "\t(fichier du dossier absent)";
        Console::OutUtf8(line);
    }
    return kExitOk;
}

int RunLog(CommandLine& args, ZavApplication&) {
    // --folder takes the place of the path operand, so Check expects no operand with it and
    // exactly one without it. Words()[1] below is read only in the second case.
    const bool byFolder = args.Has("folder");
    if (!args.Check({"folder", "json"}, 1, byFolder ? 0 : 1)) return UsageError(args.Error());
    Chaine logPath;
    Chaine error;
    if (byFolder) {
        FolderEntry folder;
        if (FolderLookup::Find(args.Value("folder"), folder, error)) {
            logPath = Chaine::JoinPath(folder.directory, "EventLog.btr");
        } else {
            // A directory that is not registered (a restored copy, say) still has its log.
            Chaine directory;
            // When this fallback fails too, error still holds the reason given by Find, and that
            // is what the person sees.
            if (!HostPaths::ToWindows(args.Value("folder"), directory) ||
                !IsFileExist(Chaine::JoinPath(directory, "EventLog.btr")))
                return Failed(error);
            logPath = Chaine::JoinPath(directory, "EventLog.btr");
        }
    } else if (!HostPaths::ToWindows(args.Words()[1], logPath)) {
        return FailedUtf8(HostPaths::Refusal("Chemin invalide", args.Words()[1]));
    }
    // stat needs the POSIX form, while EEventLog takes the Windows one. A directory or a FIFO is
    // refused before it is opened, since opening a FIFO to read can block. A path that stat cannot
    // find passes here and is left to ReadEvents.
    const std::string posixLog = HostPaths::ToPosix(logPath);
    struct stat info {};
    if (stat(posixLog.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        return FailedUtf8("Le journal des événements n'est pas un fichier ordinaire : " + posixLog);
    PTableau<EEventLog::Event> events;
    if (!EEventLog(logPath).ReadEvents(events))
        return Failed(Chaine::FromUtf8("Journal des événements illisible : " + HostPaths::ToPosix(logPath)));
    if (args.Has("json")) {
        JsonWriter json;
        json.Key("log").String(HostPaths::ToPosix(logPath)).Key("events").BeginArray();
        for (int i = 0; i < events.GetSize(); ++i) {
            const EEventLog::Event& e = events[static_cast<std::size_t>(i)];
            json.BeginObject()
                .Key("date")
                .String(e.date)
                .Key("time")
                .String(e.time)
                .Key("code")
                .String(e.code)
                .Key("text1")
                .String(e.text1)
                .Key("text2")
                .String(e.text2)
                .EndObject();
        }
        json.EndArray();
        Console::OutUtf8(json.Text());
        return kExitOk;
    }
    for (int i = 0; i < events.GetSize(); ++i) {
        const EEventLog::Event& e = events[static_cast<std::size_t>(i)];
        // One line per event: a line break of a text (a restore's reason) is written escaped.
        Console::OutUtf8(Console::PrintableLine(Console::Shown(e.date + " " + e.time + "  " + e.code + "  " + e.text1 +
                                                               (e.text2.IsEmpty() ? "" : "  ") + e.text2)));
    }
    return kExitOk;
}
