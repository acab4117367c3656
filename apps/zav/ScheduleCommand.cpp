// zav schedule set|list|remove|run: backups that happen by themselves. set writes
// a systemd user timer and service (or a crontab line) whose command is zav schedule
// run with the schedule's options; run backs up without a terminal, prunes after a
// good backup, notifies failures and warnings, and records its outcome.
#include "ArchivesCommand.h"
#include "BackupOutcome.h"
#include "CommandLine.h"
#include "Commands.h"
#include "Console.h"
#include "ExitCode.h"
#include "FolderLookup.h"
#include "HostPaths.h"
#include "JsonWriter.h"
#include "Notify.h"
#include "OnlineAccount.h"
#include "Passwords.h"
#include "Retention.h"
#include "ScheduleCommand.h"
#include "ScheduleStore.h"
#include "ScheduleUnits.h"
#include "ZavApplication.h"

#include "host/folders/FolderOperationLock.h"
#include "host/installation/Installation.h"
#include "host/installation/RuntimeSettings.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Units, crontab lines and stored schedules are used later from another working directory, so
// relative paths are resolved when they are given. The ".." parts are folded as text, without
// following links: "../b" typed in /home/u/a becomes "/home/u/b".
std::string absolute(const std::string& path) {
    std::error_code ignored;
    return fs::absolute(path, ignored).lexically_normal().string();
}

// The /proc link gives the full path of the running executable, however it was typed or found
// through PATH, so a timer or cron can start the same binary. The result is empty when the link
// cannot be read.
std::string selfPath() {
    std::error_code ignored;
    return fs::read_symlink("/proc/self/exe", ignored).string();
}

// The schedule's identity and label from --folder or --all; an exit code.
int identify(const CommandLine& args, Schedule& schedule, CatalogTarget& target) {
    // The two values are equal when both options or neither were given, so this one test demands
    // exactly one of them.
    if (args.Has("all") == args.Has("folder")) return UsageError("choisissez --all ou --folder");
    Chaine error;
    if (!ArchivesCommand::Target(args, target, error)) return Failed(error);
    if (target.complete) {
        // The id names the schedule's files, its run lock and its units. set, remove and run all
        // come through here, so the same option leads to the same id each time. schedule.folder
        // stays empty in this branch, which is how runCommand later knows to write --all.
        schedule.id = "complete";
        schedule.label = "tous les dossiers";
    } else {
        // The id comes from the folder's key, while the directory is what goes back on the run's
        // command line. The label serves only for messages and listings.
        schedule.id = std::to_string(target.folder.key);
        schedule.folder = HostPaths::ToPosix(target.folder.directory);
        schedule.label = target.folder.company.ToUtf8();
    }
    return kExitOk;
}

// A password file a schedule may name: the user's own regular file, mode 0600 or
// stricter, so that nobody else reads or replaces the secret.
bool checkPasswordFile(const std::string& path, std::string& error) {
    struct stat info {};
    // lstat does not follow links, so a symbolic link is refused even when it points to a suitable
    // file. The mask 077 covers all the group and other bits: 0600 and 0400 give 0 and pass, 0640
    // leaves 040 and is refused.
    if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() ||
        (info.st_mode & 077) != 0) {
        error = "Le fichier de mot de passe « " + path +
                " » doit être un fichier ordinaire de l'utilisateur, lisible par lui seul (chmod 600).";
        return false;
    }
    return true;
}

// --keep N; an exit code.
int keepOption(const CommandLine& args, int& keep) {
    // Without the option, keep holds the caller's 0, which means that no retention is applied
    // after the backup.
    if (!args.Has("keep")) return kExitOk;
    const std::string text = args.Value("keep");
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // end must have reached the end of the text, so "12x" is refused although strtol reads 12 from
    // it. A number too large for long comes back as LONG_MAX and fails the upper bound, so the
    // narrowing to int below cannot lose anything.
    if (text.empty() || *end != '\0' || value < 1 || value > 10000)
        return UsageError("--keep attend un nombre de 1 à 10000");
    keep = static_cast<int>(value);
    return kExitOk;
}

// The run command a unit or crontab line carries.
std::vector<std::string> runCommand(const Schedule& schedule) {
    // The result is a list of separate arguments, not a shell line; quoting is left to WriteUnits
    // and CronLine. The root is written out because the job starts without the options of the
    // present command. Each option added below must also be accepted by scheduleRun's Check, or
    // the scheduled runs end in a usage error.
    std::vector<std::string> command = {selfPath(), "--root", Installation::Current()->Root(), "schedule", "run"};
    if (schedule.folder.empty())
        command.push_back("--all");
    else
        command.insert(command.end(), {"--folder", schedule.folder});
    // Options with no value set are left out, so the run applies its own defaults: no pruning
    // without --keep, and the default archive directory, looked up at run time, without --out-dir.
    if (schedule.keep > 0) command.insert(command.end(), {"--keep", std::to_string(schedule.keep)});
    if (schedule.online) command.push_back("--online");
    if (!schedule.passwordFile.empty()) command.insert(command.end(), {"--password-file", schedule.passwordFile});
    if (!schedule.outDir.empty()) command.insert(command.end(), {"--out-dir", schedule.outDir});
    return command;
}

// The options of set, checked; an exit code.
int scheduleOptions(const CommandLine& args, Schedule& schedule) {
    // ParseTime fills hour and minute directly in the schedule. A refused value ends the command
    // before anything is saved or installed.
    if (!args.Has("at") || !ScheduleStore::ParseTime(args.Value("at"), schedule.hour, schedule.minute))
        return UsageError("--at HH:MM est obligatoire (par exemple --at 02:30)");
    // As in identify, equality means both or neither. With --daily the list of days stays empty,
    // and an empty list stands for every day throughout the store.
    if (args.Has("daily") == args.Has("days")) return UsageError("choisissez --daily ou --days lun,mar,...");
    if (args.Has("days") && !ScheduleStore::ParseDays(args.Value("days"), schedule.days))
        return UsageError("--days attend des jours parmi lun,mar,mer,jeu,ven,sam,dim");
    if (const int code = keepOption(args, schedule.keep); code != kExitOk) return code;
    schedule.online = args.Has("online");
    schedule.cron = args.Has("cron");
    std::string error;
    if (args.Has("password-file")) {
        // The path is made absolute before the check, so the file examined is the one whose name
        // is recorded. The schedule keeps only this path, never the password.
        schedule.passwordFile = absolute(args.Value("password-file"));
        if (!checkPasswordFile(schedule.passwordFile, error)) return FailedUtf8(error);
    }
    if (args.Has("out-dir")) {
        schedule.outDir = absolute(args.Value("out-dir"));
        std::error_code ignored;
        if (!fs::is_directory(schedule.outDir, ignored))
            return FailedUtf8("Le répertoire « " + schedule.outDir + " » n'existe pas.");
    }
    // Readiness of the online account is tested now, while someone is at the terminal to read the
    // reason, rather than at the first unattended run.
    if (Chaine notReady; schedule.online && !OnlineAccount::Ready(notReady)) return Failed(notReady);
    return kExitOk;
}

// Puts the schedule in the systemd user units, out of the crontab; says how it runs.
int installUnits(const Schedule& schedule) {
    const std::string base = ScheduleStore::UnitBase(schedule.id);
    std::string error;
    // An earlier set with --cron may have left a line for this schedule. It goes first, and a
    // failure stops here before units are written, so the backup is not started by both
    // mechanisms. An empty line passed to SetCronLine takes the entry out.
    if (ScheduleUnits::HasCronLine(base) && !ScheduleUnits::SetCronLine(base, "", error)) return FailedUtf8(error);
    if (!ScheduleUnits::WriteUnits(schedule, runCommand(schedule), error)) return FailedUtf8(error);
    Console::OutUtf8("Unités écrites : " + ScheduleUnits::UnitDirectory() + "/" + base + ".timer et .service");
    const std::string enable = "systemctl --user daemon-reload && systemctl --user enable --now " + base + ".timer";
    // With no user manager to talk to, for instance outside a login session, the units are already
    // on disk and only their activation is missing. That counts as success: the user gets the
    // command to type, and scheduleSet goes on to confirm the schedule.
    if (!ScheduleUnits::UserManagerAnswers()) {
        Console::OutUtf8(
            "Aucun gestionnaire systemd de l'utilisateur ne répond : la planification n'est pas "
            "activée. Pour l'activer dans une session de l'utilisateur : " +
            enable);
    } else if (!ScheduleUnits::EnableTimer(base, error)) {
        return FailedUtf8("La planification n'a pas pu être activée (" + enable + ") : " + error);
    } else {
        Console::OutUtf8("Planification activée (" + base + ".timer).");
    }
    // Without lingering, systemd stops the user's manager after the last session closes, and its
    // timers with it. This is a notice only and does not change the exit code.
    if (!ScheduleUnits::LingerOn())
        Console::OutUtf8(
            "Le maintien de session (lingering) est désactivé : les sauvegardes n'ont lieu que "
            "pendant une session ouverte de l'utilisateur. Pour qu'elles aient lieu sans session : "
            "loginctl enable-linger " +
            ScheduleUnits::UserName());
    return kExitOk;
}

// Puts the schedule in the user's crontab, out of the systemd units.
int installCron(const Schedule& schedule) {
    const std::string base = ScheduleStore::UnitBase(schedule.id);
    std::string line, error;
    if (!ScheduleUnits::CronLine(schedule, runCommand(schedule), line))
        return FailedUtf8("Un chemin de la planification contient un saut de ligne.");
    // The crontab line is put in place before the units are removed. If the crontab cannot be
    // changed, the function returns with the units of an earlier set still there, so the schedule
    // does not lose its only trigger.
    if (!ScheduleUnits::SetCronLine(base, line, error)) return FailedUtf8(error);
    ScheduleUnits::RemoveUnits(schedule);
    Console::OutUtf8("Planification ajoutée à la table crontab de l'utilisateur (" + base + ").");
    return kExitOk;
}

// Identity and options are both checked before the first write, so a refused command line changes
// nothing. Running set again for the same folder replaces the earlier schedule, since the id, and
// with it the file, unit and crontab names, is the same.
int scheduleSet(CommandLine& args) {
    if (!args.Check({"folder", "all", "at", "daily", "days", "keep", "online", "password-file", "out-dir", "cron"}, 2,
                    0))
        return UsageError(args.Error());
    Schedule schedule;
    CatalogTarget target;
    if (const int code = identify(args, schedule, target); code != kExitOk) return code;
    if (const int code = scheduleOptions(args, schedule); code != kExitOk) return code;
    std::string error;
    if (!ScheduleStore::Save(schedule, error)) return FailedUtf8(error);
    const int code = schedule.cron ? installCron(schedule) : installUnits(schedule);
    if (code != kExitOk) return code;
    Console::OutUtf8("Planification enregistrée : " + schedule.label + ", " + ScheduleStore::Describe(schedule) + ".");
    return kExitOk;
}

// Clears both mechanisms whatever the stored schedule says, so units or a crontab line are found
// even when the .ini file is gone or unreadable. It is an error only when neither a trigger nor a
// stored schedule existed.
int scheduleRemove(CommandLine& args) {
    if (!args.Check({"folder", "all"}, 2, 0)) return UsageError(args.Error());
    Schedule schedule;
    CatalogTarget target;
    if (const int code = identify(args, schedule, target); code != kExitOk) return code;
    const std::string base = ScheduleStore::UnitBase(schedule.id);
    Schedule stored;
    // Has to be read before ScheduleStore::Remove deletes the file. Only the yes or no matters;
    // the loaded content is not used.
    const bool known = ScheduleStore::Load(schedule.id, stored);
    bool removed = ScheduleUnits::RemoveUnits(schedule);
    std::string error;
    if (ScheduleUnits::HasCronLine(base)) {
        // A failure returns before the stored schedule is deleted, so it still appears in the list
        // and remove can be tried again.
        if (!ScheduleUnits::SetCronLine(base, "", error)) return FailedUtf8(error);
        removed = true;
    }
    ScheduleStore::Remove(schedule.id);
    if (!removed && !known) return FailedUtf8("Aucune planification pour « " + schedule.label + " ».");
    Console::OutUtf8("Planification supprimée : " + schedule.label + ".");
    return kExitOk;
}

// Writes one object as a value, so the caller must have written its key just before. The time is
// given in UTC here, whereas the text listing shows local time.
void writeOutcome(JsonWriter& json, const ScheduleOutcome& o) {
    json.BeginObject()
        .Key("time")
        .String(BackupCatalog::UtcTime(o.time))
        .Key("result")
        .String(o.result)
        .Key("status")
        .Number(o.status)
        .Key("message")
        .String(o.message)
        .Key("archive")
        .String(o.archive)
        .Key("notification")
        .String(o.notification)
        .EndObject();
}

// Reads everything from the store and asks systemd only for the next run. The JSON and text forms
// show the same schedules, but absent values differ: JSON keeps each member with an empty string
// or null, while the text line leaves the part out or says "jamais exécutée".
int scheduleList(CommandLine& args) {
    if (!args.Check({"json"}, 2, 0)) return UsageError(args.Error());
    const std::vector<Schedule> schedules = ScheduleStore::All();
    // The user manager is asked once for the whole list, and not at all when there is nothing to
    // list. When it does not answer, the next run is left blank instead of querying it for each
    // timer.
    const bool manager = !schedules.empty() && ScheduleUnits::UserManagerAnswers();
    if (args.Has("json")) {
        JsonWriter json;
        json.Key("schedules").BeginArray();
        for (const Schedule& s : schedules) {
            const std::string base = ScheduleStore::UnitBase(s.id);
            json.BeginObject()
                .Key("id")
                .String(s.id)
                .Key("folder")
                .String(s.folder)
                .Key("label")
                .String(s.label)
                .Key("when")
                .String(ScheduleStore::Describe(s))
                .Key("keep")
                .Number(s.keep)
                .Key("online")
                .Bool(s.online)
                .Key("passwordFile")
                .String(s.passwordFile)
                .Key("outDir")
                .String(s.outDir.empty() ? ArchivesCommand::DefaultDirectory() : s.outDir)
                .Key("kind")
                .String(std::string(s.cron ? "cron" : "systemd"))
                .Key("unit")
                .String(base)
                .Key("nextRun")
                .String(!s.cron && manager ? ScheduleUnits::NextRun(base) : std::string());
            json.Key("lastRun");
            if (ScheduleOutcome o; ScheduleStore::LoadOutcome(s.id, o))
                writeOutcome(json, o);
            else
                json.Null();
            json.EndObject();
        }
        json.EndArray();
        Console::OutUtf8(json.Text());
        return kExitOk;
    }
    if (schedules.empty()) Console::OutUtf8("Aucune planification.");
    for (const Schedule& s : schedules) {
        const std::string base = ScheduleStore::UnitBase(s.id);
        std::string line =
            s.label + "  " + ScheduleStore::Describe(s) + "  " + (s.cron ? "crontab" : "systemd " + base + ".timer");
        if (s.keep > 0) line += "  garde " + std::to_string(s.keep);
        if (!s.cron && manager)
            if (const std::string next = ScheduleUnits::NextRun(base); !next.empty()) line += "  prochaine : " + next;
        // The last outcome is kept apart from the schedule, so a schedule newly set again for a
        // folder can already show an earlier run here.
        if (ScheduleOutcome o; ScheduleStore::LoadOutcome(s.id, o))
            line += "  dernière : " + BackupCatalog::LocalTime(o.time) + " " + o.result + " — " + o.message +
                    (o.archive.empty() ? "" : " (" + o.archive + ")");
        else
            line += "  jamais exécutée";
        // The line mixes in company names, paths and stored messages, so it goes through
        // PrintableLine before it reaches the terminal.
        Console::OutUtf8(Console::PrintableLine(line));
    }
    return kExitOk;
}

// "<application>-<company>-YYYYMMDD-HHMM.zip" (or "<publisher>-..." for all): the
// dialog's name with the time, so that two runs of one day keep both backups.
std::string archiveName(const CatalogTarget& target) {
    // Local time to the minute: a run on 31 January 2025 at 02:30 gives the stamp "20250131-0230",
    // 13 characters, well within the buffer. Two names made in the same minute for the same target
    // are identical.
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M", &parts);
    const std::string prefix = target.complete
                                   ? RuntimeSettings::PublisherShortName().ToUtf8()
                                   : RuntimeSettings::ApplicationName().ToUtf8() + "-" + target.folder.company.ToUtf8();
    std::string name = prefix + "-" + stamp + ".zip";
    // Company names may hold characters that would split the path or that Windows file systems
    // refuse; "A/B" becomes "A_B". Going byte by byte does not damage accented letters, because
    // every byte of a multibyte UTF-8 character is 128 or more and matches none of these.
    for (char& c : name)
        if (c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|')
            c = '_';
    return name;
}

// Holds the schedule's run lock ("<id>.lck"): two runs of one schedule never overlap.
class RunLock {
public:
    explicit RunLock(const std::string& id) {
        std::error_code ignored;
        fs::create_directories(ScheduleStore::Directory(), ignored);
        // The file is only something to lock; its content is not used and it is never deleted. The
        // lock belongs to the open descriptor, so the kernel drops it even if the process dies,
        // and a leftover .lck file does not block later runs. O_CLOEXEC keeps it from passing to
        // programs started during the run.
        fd_ = open((ScheduleStore::Directory() + "/" + id + ".lck").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                   0600);
        // LOCK_NB makes a second run give up at once instead of queuing behind the first and
        // backing up again straight after it.
        if (fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~RunLock() {
        if (fd_ >= 0) close(fd_);
    }
    // A copy would hold the same descriptor, and the first of the two destroyed would close it and
    // release the lock while the other still counted on it.
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;
    bool Held() const { return fd_ >= 0; }

private:
    // The locked descriptor, or -1 when there is no lock, whether the file could not be opened or
    // another run holds it.
    int fd_ = -1;
};

// zav backup's command line for the run.
bool backupArgs(const CommandLine& args, const CatalogTarget& target, const std::string& out, CommandLine& backup) {
    // The words take the form of a real command line, program name first, so the scheduled backup
    // goes through the same parser as one typed by hand.
    std::vector<std::string> words = {"zav", "backup", "--out", out, "--yes"};
    if (target.complete)
        words.push_back("--all");
    else
        words.insert(words.end(), {"--folder", HostPaths::ToPosix(target.folder.directory)});
    if (args.Has("online")) words.push_back("--online");
    if (args.Has("password-file")) words.insert(words.end(), {"--password-file", args.Value("password-file")});
    std::vector<const char*> argv;
    // The pointers refer to the strings in words, so that list has to be complete before this
    // loop: a later insertion could move the strings and leave argv dangling.
    for (const std::string& w : words) argv.push_back(w.c_str());
    return backup.Parse(static_cast<int>(argv.size()), argv.data());
}

// The retention after a good backup; what it did, for the outcome's message.
std::string prune(const CommandLine& args, const CatalogTarget& target, const std::string& directory, int keep) {
    std::string password, error;
    // An unreadable password file gives up on retention before any backup is looked at. The text
    // returned joins the outcome's message, and the run keeps the status of its backup.
    if (args.Has("password-file") &&
        !Passwords::ReadFirstLine(args.Value("password-file"), Passwords::kMaxPasswordLength, password, error))
        return "rétention non appliquée : " + error;
    RetentionPolicy policy;
    // Only keepLast is set; the daily, weekly and monthly counts stay 0, so with --keep 7 the
    // policy itself asks for the seven newest.
    policy.keepLast = keep;
    std::vector<Retention::Decision> decisions;
    // Restores wait while backups are removed.
    FolderOperationLock operation;
    // The false is dryRun, so files really are removed. On failure some may already be gone, which
    // is why the count is taken from the decisions and reported along with the error.
    const bool pruned = Retention::Prune(directory, target, password, policy, false, decisions, error);
    int removed = 0;
    for (const Retention::Decision& d : decisions) removed += d.removed ? 1 : 0;
    std::string said = std::to_string(removed) + " ancienne(s) sauvegarde(s) supprimée(s)";
    return pruned ? said : said + " ; " + error;
}

// The command started by the timer or crontab line, and usable by hand with the same options. It
// works from its arguments alone and does not read the stored schedule. Returns before the backup,
// for bad options or a run already under way, leave the previously recorded outcome untouched.
int scheduleRun(CommandLine& args) {
    if (!args.Check({"folder", "all", "keep", "online", "password-file", "out-dir", "notify"}, 2, 0))
        return UsageError(args.Error());
    // No question is ever asked: the run has no terminal, whatever started it.
    if (const int null = open("/dev/null", O_RDONLY | O_CLOEXEC); null >= 0) {
        // The copy made by dup2 does not carry O_CLOEXEC, so programs started by the run also get
        // /dev/null as input and see end of file at once.
        dup2(null, STDIN_FILENO);
        close(null);
    }
    Schedule schedule;
    CatalogTarget target;
    if (const int code = identify(args, schedule, target); code != kExitOk) return code;
    int keep = 0;
    if (const int code = keepOption(args, keep); code != kExitOk) return code;
    // Needs the id from identify, and stays locked until the function returns, so the backup, the
    // pruning and the recorded outcome all belong to one run at a time.
    RunLock running(schedule.id);
    if (!running.Held()) return FailedUtf8("Une sauvegarde planifiée de « " + schedule.label + " » est déjà en cours.");
    const std::string directory =
        args.Has("out-dir") ? absolute(args.Value("out-dir")) : ArchivesCommand::DefaultDirectory();

    // A folder operation (creation, repair, copy) under way ends first. The lock is
    // let go before the backup, whose own file locks wait for any operation and keep
    // a manual backup of the same files out while it runs.
    { FolderOperationLock operation; }
    CommandLine backup;
    BackupOutcome outcome;
    // Stays a failure when the backup's command line cannot be parsed, so such a run is still
    // recorded and notified.
    int status = kExitFailed;
    if (backupArgs(args, target, directory + "/" + archiveName(target), backup))
        status = RunBackupWithOutcome(backup, outcome);
    // A failure may leave no message in the outcome; the last error shown on the console then
    // explains it in the record.
    if (outcome.message.empty()) outcome.message = Console::LastError();

    ScheduleOutcome record;
    record.status = status;
    record.result = status == kExitOk ? "succès" : status == kExitWarnings ? "avertissements" : "échec";
    record.message = outcome.message;
    if (status == kExitWarnings) record.message += " (" + std::to_string(outcome.warnings) + " avertissement(s))";
    // The archive is named only when the backup is usable, with or without warnings, so a failed
    // run does not point to a file in the record or the notification.
    record.archive = status == kExitOk || status == kExitWarnings ? outcome.archive : std::string();
    // Old backups are removed only after a new one has succeeded, so repeated failures never use
    // up the existing ones. With two warnings and one removal the message ends in "(2
    // avertissement(s)) ; 1 ancienne(s) sauvegarde(s) supprimée(s)".
    if (keep > 0 && (status == kExitOk || status == kExitWarnings))
        record.message += " ; " + prune(args, target, directory, keep);
    // Comes after pruning so that the notification carries the full message, and before saving so
    // that its own result is recorded too. A plain success is notified only with --notify.
    if (status != kExitOk || args.Has("notify"))
        record.notification = Notify::BackupOutcome(schedule.label, status, record.message, record.archive);
    // The time recorded is the end of the run, not its start.
    record.time = static_cast<std::int64_t>(std::time(nullptr));
    if (!ScheduleStore::SaveOutcome(schedule.id, record))
        Console::ErrUtf8("Le résultat de la sauvegarde planifiée ne peut pas être enregistré dans « " +
                         ScheduleStore::Directory() + " ».");
    return status;
}

}  // namespace

// The first word is the command itself and the second selects the action. run is the form that
// runCommand writes into units and crontab lines.
int RunSchedule(CommandLine& args, ZavApplication&) {
    const std::vector<std::string>& words = args.Words();
    const std::string sub = words.size() > 1 ? words[1] : "";
    if (sub == "set") return scheduleSet(args);
    if (sub == "list") return scheduleList(args);
    if (sub == "remove") return scheduleRemove(args);
    if (sub == "run") return scheduleRun(args);
    return UsageError("zav schedule set|list|remove");
}

// A daily schedule allows 1 day; one set for lun and jeu allows 4, the stretch from Thursday to
// Monday. A stored schedule that cannot be read counts as none and gives 7.
int ScheduleAllowedAgeDays(const std::string& id) {
    Schedule schedule;
    return ScheduleStore::Load(id, schedule) ? ScheduleStore::LongestGapDays(schedule) : 7;
}

// Adds two members to an object the caller has already opened. They are looked up separately, so
// after a schedule is removed "schedule" is null while "lastScheduledRun" can still show its last
// outcome.
void WriteScheduleMembers(JsonWriter& json, const std::string& id) {
    Schedule schedule;
    json.Key("schedule");
    if (ScheduleStore::Load(id, schedule))
        json.String(ScheduleStore::Describe(schedule));
    else
        json.Null();
    json.Key("lastScheduledRun");
    if (ScheduleOutcome outcome; ScheduleStore::LoadOutcome(id, outcome))
        writeOutcome(json, outcome);
    else
        json.Null();
}
