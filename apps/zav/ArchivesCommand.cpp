// zav archives and zav prune: the backups of a folder (or the complete backups) a
// directory holds, recognised from their content, and the removal of those a
// retention policy does not keep.
#include "ArchivesCommand.h"

#include "BackupCatalog.h"
#include "CommandLine.h"
#include "Commands.h"
#include "Console.h"
#include "ExitCode.h"
#include "FolderLookup.h"
#include "HostPaths.h"
#include "JsonWriter.h"
#include "Passwords.h"
#include "OnlineAccount.h"
#include "OnlineCatalog.h"
#include "OnlineSettings.h"
#include "Retention.h"
#include "ZavApplication.h"

#include "host/utility/SpecialZAVPath.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace ArchivesCommand {

std::string DefaultDirectory() { return HostPaths::ToPosix(SpecialZAVPath::Get(21, 0)); }

// The registered folders are filled in for both kinds of target. With --all the short-circuit
// skips the lookup, so target.folder keeps its default and error stays untouched; false can only
// come from a --folder that is not found.
bool Target(const CommandLine& args, CatalogTarget& target, Chaine& error) {
    target.installation = FolderLookup::Registered();
    target.complete = args.Has("all");
    return target.complete || FolderLookup::Find(args.Value("folder"), target.folder, error);
}

std::string TypeName(const CatalogedBackup& backup) { return backup.complete ? "complète" : "dossier"; }

}  // namespace ArchivesCommand

namespace {

using ArchivesCommand::TypeName;

// Makes --dir absolute against the current directory and folds '.' and '..' by text alone, without
// reading the disk: from /srv, old/../zips gives /srv/zips. The error_code overload keeps a
// failure from throwing; the path is then empty.
std::string directoryOf(const CommandLine& args) {
    if (!args.Has("dir")) return ArchivesCommand::DefaultDirectory();
    std::error_code ignored;
    return std::filesystem::absolute(args.Value("dir"), ignored).lexically_normal().string();
}

// The target, the directory and the password of a listing; an exit code.
int prepare(const CommandLine& args, CatalogTarget& target, std::string& password) {
    // Equality of the two flags covers both bad cases at once, neither given or both. Usage errors
    // come first, so no folder is looked up and no password is read for such a command line.
    if (args.Has("all") == args.Has("folder")) return UsageError("choisissez --all ou --folder");
    if (args.Has("online") && args.Has("dir")) return UsageError("choisissez --dir ou --online");
    if (Chaine notReady; args.Has("online") && !OnlineAccount::Ready(notReady)) return Failed(notReady);
    Chaine error;
    if (!ArchivesCommand::Target(args, target, error)) return Failed(error);
    // Only kFailed stops here. An empty password may go on: the local catalog then lists a
    // protected backup as uncertain when its marker cannot be read.
    if (Passwords::FromOptions(args, password, error) == Passwords::kFailed) return Failed(error);
    return kExitOk;
}

// Writes into an object the caller has opened and will close, which lets RunPrune add its own keys
// after these.
void writeBackup(JsonWriter& json, const CatalogedBackup& backup) {
    json.Key("path")
        .String(backup.path)
        .Key("time")
        .String(BackupCatalog::UtcTime(backup.time))
        .Key("size")
        .Number(static_cast<std::int64_t>(backup.size))
        .Key("protected")
        .Bool(backup.isProtected)
        .Key("certain")
        .Bool(backup.certain)
        .Key("comment")
        .String(backup.comment)
        .Key("type")
        .String(std::string(backup.complete ? "complete" : "folder"));
}

std::string backupLine(const CatalogedBackup& backup) {
    std::string line = BackupCatalog::LocalTime(backup.time) + "  " + TypeName(backup) + "  " +
                       std::to_string(backup.size) + " octets  " + (backup.isProtected ? "protégée" : "non protégée") +
                       "  " + backup.path;
    if (!backup.comment.empty()) line += "  « " + backup.comment + " »";
    if (!backup.certain) line += "  (attribution incertaine)";
    return Console::PrintableLine(line);
}

// A count option's value, 1 to 100000; false when it is not one.
bool countOption(const CommandLine& args, const char* name, int& value) {
    // An absent option is no error: value keeps what the policy already held.
    if (!args.Has(name)) return true;
    const std::string text = args.Value(name);
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    // 12x stops at the x and is refused; 0 and 100001 are out of range. A number too big for long
    // comes back from strtol as LONG_MAX or LONG_MIN, which the range refuses too, so the
    // narrowing below loses nothing.
    if (text.empty() || *end != '\0' || number < 1 || number > 100000) return false;
    value = static_cast<int>(number);
    return true;
}

int policyOf(const CommandLine& args, RetentionPolicy& policy) {
    const bool byPeriod = args.Has("keep-daily") || args.Has("keep-weekly") || args.Has("keep-monthly");
    // Refuses both no rule at all and --keep-last mixed with a period rule; the three period
    // options may be combined.
    if (args.Has("keep-last") == byPeriod)
        return UsageError("choisissez --keep-last N, ou --keep-daily, --keep-weekly et --keep-monthly");
    // Each name is paired with the address of its policy field, so a valid count is written
    // straight into policy. A bad one returns at once, when earlier fields may already be set.
    for (const auto& [name, value] : {std::pair<const char*, int*>{"keep-last", &policy.keepLast},
                                      {"keep-daily", &policy.keepDaily},
                                      {"keep-weekly", &policy.keepWeekly},
                                      {"keep-monthly", &policy.keepMonthly}})
        if (!countOption(args, name, *value))
            return UsageError(std::string("--") + name + " attend un nombre de 1 à 100000");
    return kExitOk;
}

}  // namespace

int RunArchives(CommandLine& args, ZavApplication&) {
    if (!args.Check({"folder", "all", "dir", "online", "password-file", "json"}, 1, 0)) return UsageError(args.Error());
    CatalogTarget target;
    std::string password;
    if (const int code = prepare(args, target, password); code != kExitOk) return code;
    // Online, this text is only for display: OnlineCatalog::List does not receive it.
    const std::string directory = args.Has("online") ? OnlineSettings::Current().site.ToUtf8() : directoryOf(args);
    std::vector<CatalogedBackup> backups;
    std::string error;
    const bool listed = args.Has("online") ? OnlineCatalog::List(target, password, backups, error)
                                           : BackupCatalog::List(directory, target, password, backups, error);
    if (!listed) return FailedUtf8(error);
    if (args.Has("json")) {
        JsonWriter json;
        json.Key("directory").String(directory).Key("archives").BeginArray();
        for (const CatalogedBackup& backup : backups) {
            json.BeginObject();
            writeBackup(json, backup);
            json.EndObject();
        }
        json.EndArray();
        Console::OutUtf8(json.Text());
        return kExitOk;
    }
    if (backups.empty()) Console::OutUtf8("Aucune sauvegarde dans « " + directory + " ».");
    for (const CatalogedBackup& backup : backups) Console::OutUtf8(backupLine(backup));
    return kExitOk;
}

int RunPrune(CommandLine& args, ZavApplication&) {
    if (!args.Check({"folder", "all", "dir", "online", "password-file", "json", "dry-run", "keep-last", "keep-daily",
                     "keep-weekly", "keep-monthly"},
                    1, 0))
        return UsageError(args.Error());
    RetentionPolicy policy;
    // The policy is checked before the target and the password, so a bad count ends the command
    // before any archive is opened.
    if (const int code = policyOf(args, policy); code != kExitOk) return code;
    CatalogTarget target;
    std::string password;
    if (const int code = prepare(args, target, password); code != kExitOk) return code;
    const bool online = args.Has("online");
    const std::string directory = online ? OnlineSettings::Current().site.ToUtf8() : directoryOf(args);
    const bool dryRun = args.Has("dry-run");
    std::vector<Retention::Decision> decisions;
    std::string error;
    bool pruned = false;
    // The local branch lists and prunes in one call; online, the list is made here and the
    // soundness test and removal are passed as functions. If that listing fails, decisions stays
    // empty and pruned false, which leads to the plain error below.
    if (!online) {
        pruned = Retention::Prune(directory, target, password, policy, dryRun, decisions, error);
    } else if (std::vector<CatalogedBackup> backups; OnlineCatalog::List(target, password, backups, error)) {
        pruned = Retention::PruneListed(
            backups, policy, dryRun, [&](const CatalogedBackup& b) { return OnlineCatalog::IsSound(b, password); },
            OnlineCatalog::Remove, decisions, error);
        // Nothing to prune online is a success, whatever PruneListed answered for an empty list.
        if (backups.empty()) pruned = true;
    }
    // With no decision to show, the error alone is the result. A failure that comes with decisions
    // goes on, so the report is still printed before the error at the end.
    if (decisions.empty() && !pruned) return FailedUtf8(error);
    if (args.Has("json")) {
        JsonWriter json;
        json.Key("directory").String(directory).Key("dryRun").Bool(dryRun).Key("succeeded").Bool(pruned);
        json.Key("archives").BeginArray();
        for (const Retention::Decision& d : decisions) {
            json.BeginObject();
            writeBackup(json, d.backup);
            // kept comes from the reason and removed from its own flag, so a reader of the JSON
            // must not deduce one from the other.
            json.Key("kept")
                .Bool(d.reason != Retention::kRemoved)
                .Key("removed")
                .Bool(d.removed)
                .Key("reason")
                .String(Retention::ReasonText(d.reason));
            if (!d.error.empty()) json.Key("error").String(d.error);
            json.EndObject();
        }
        json.EndArray();
        Console::OutUtf8(json.Text());
    } else {
        if (decisions.empty()) Console::OutUtf8("Aucune sauvegarde dans « " + directory + " ».");
        for (const Retention::Decision& d : decisions) {
            std::string what = Retention::ReasonText(d.reason);
            // Only the text form is reworded for a dry run; in JSON the reason stays as it is and
            // the dryRun key tells the difference.
            if (d.reason == Retention::kRemoved && dryRun) what = "à supprimer (--dry-run)";
            Console::OutUtf8(Console::PrintableLine(d.backup.path + " : " + what));
        }
    }
    if (!pruned) return FailedUtf8(error);
    return kExitOk;
}
