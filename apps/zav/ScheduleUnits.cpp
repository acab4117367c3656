/*
 * Turns a schedule into something the machine starts by itself: a systemd user service with its
 * timer, or one tagged line of the user's crontab. For systemd, WriteUnits builds both texts and
 * puts them in place, and EnableTimer then has the manager load and start the timer; RemoveUnits
 * undoes both steps. For cron, CronLine builds the line and SetCronLine merges it into the
 * existing table. Either way the entries are found again by the name from ScheduleStore::UnitBase,
 * and nothing is kept in memory between calls.
 */
#include "ScheduleUnits.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace ScheduleUnits {

namespace {

const char* const kSystemdDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

std::string twoDigits(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

// Runs a program found on PATH with input on its standard input; its exit status
// (-1 when it cannot run), its standard output in output. Standard error is kept
// in output too when mergeErrors is set, else discarded.
int runProgram(const std::vector<std::string>& argv, const std::string& input, std::string& output,
               bool mergeErrors = false) {
    // in carries the input to the child, out brings its output back. Close-on-exec drops these
    // descriptors in the started program, while the copies dup2 makes stay open.
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return -1;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(mergeErrors ? out[1] : null, STDERR_FILENO);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when execvp fails; _exit skips the exit handlers and stdio buffers
        // inherited from the parent.
        _exit(127);
    }
    close(in[0]);
    // While the parent holds this end, the read loop below can never see end of file.
    close(out[1]);
    // A program that exits without reading its input must not end zav with SIGPIPE.
    void (*previous)(int) = signal(SIGPIPE, SIG_IGN);
    if (pid > 0 && !input.empty()) (void)!write(in[1], input.data(), input.size());
    signal(SIGPIPE, previous);
    // Gives the child its end of file; a program that reads its input to the end would otherwise
    // wait forever.
    close(in[1]);
    output.clear();
    char buffer[4096];
    // An interrupted read is tried again. After a failed fork no writer is left, so the loop ends
    // at once and that case shares the cleanup.
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR);)
        if (n > 0) output.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    if (pid < 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    // A program killed by a signal has no exit status and counts as -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int run(const std::vector<std::string>& argv) {
    std::string ignored;
    return runProgram(argv, "", ignored);
}

std::string unitPath(const std::string& base, const char* suffix) { return UnitDirectory() + "/" + base + suffix; }

// Writes beside the target, then renames over it: a reader finds the old file or the whole new
// one, and a failed write leaves the old one in place.
bool writeText(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".tmp";
    return ScheduleStore::WriteNewFile(temporary, text, 0644) && std::rename(temporary.c_str(), path.c_str()) == 0;
}

// sh quoting, and crontab's own: '%' ends the command unless escaped.
std::string quoteForCron(const std::string& argument) {
    // A single quote closes the quoting, adds an escaped quote and opens it again: it's becomes
    // 'it'\''s'.
    std::string quoted = "'";
    for (const char c : argument) {
        if (c == '\'')
            quoted += "'\\''";
        else if (c == '%')
            quoted += "\\%";
        else
            quoted += c;
    }
    return quoted + "'";
}

bool hasLineBreak(const std::vector<std::string>& command) {
    for (const std::string& a : command)
        if (a.find_first_of("\r\n") != std::string::npos) return true;
    return false;
}

// Both an empty table and a failed read return an empty text; only readable tells them apart.
std::string currentCrontab(bool& readable) {
    std::string text;
    const int status = runProgram({"crontab", "-l"}, "", text);
    // crontab -l answers 1 for a user without a crontab yet.
    readable = status == 0 || (status == 1 && text.empty());
    return status == 0 ? text : std::string();
}

}  // namespace

std::string UserName() {
    const passwd* entry = getpwuid(geteuid());
    return entry ? entry->pw_name : std::to_string(geteuid());
}

std::string UnitDirectory() {
    // A relative value is ignored and the default under HOME applies.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && fs::path(config).is_absolute())
        return (fs::path(config) / "systemd" / "user").string();
    const char* home = std::getenv("HOME");
    return (fs::path(home ? home : "") / ".config" / "systemd" / "user").string();
}

// Inside the quotes, systemd still expands % specifiers and $ variables, so both are doubled,
// while a quote or backslash gets a backslash: a"b%$ becomes "a\"b%%$$". Control characters make
// it return false.
bool QuoteForSystemd(const std::string& argument, std::string& quoted) {
    quoted = "\"";
    for (const char c : argument) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
        if (c == '\\' || c == '"') quoted += '\\';
        if (c == '%') quoted += '%';
        if (c == '$') quoted += '$';
        quoted += c;
    }
    quoted += "\"";
    return true;
}

std::string ServiceText(const Schedule& schedule, const std::vector<std::string>& command) {
    std::string exec;
    for (const std::string& argument : command) {
        std::string quoted;
        QuoteForSystemd(argument, quoted);
        exec += (exec.empty() ? "" : " ") + quoted;
    }
    return "[Unit]\n"
           "Description=Sauvegarde planifiée zav : " +
           schedule.label +
           "\n"
           "\n"
           "[Service]\n"
           "Type=oneshot\n"
           "ExecStart=" +
           exec +
           "\n"
           // A backup that stands with warnings is a good backup.
           "SuccessExitStatus=4\n"
           "Nice=10\n"
           "IOSchedulingClass=idle\n";
}

// Days 1 and 3 at 2:30 give "Mon,Wed *-*-* 02:30:00"; with no days the prefix is left out, which
// systemd reads as every day. Days must lie in 1 to 7, since day - 1 indexes the name table.
std::string TimerText(const Schedule& schedule) {
    std::string days;
    for (const int day : schedule.days) days += (days.empty() ? "" : ",") + std::string(kSystemdDays[day - 1]);
    return "[Unit]\n"
           "Description=Planification de la sauvegarde zav : " +
           schedule.label +
           "\n"
           "\n"
           "[Timer]\n"
           "OnCalendar=" +
           (days.empty() ? "" : days + " ") + "*-*-* " + twoDigits(schedule.hour) + ":" + twoDigits(schedule.minute) +
           ":00\n"
           // A run missed while the machine was off happens at the next start.
           "Persistent=true\n"
           "Unit=" +
           ScheduleStore::UnitBase(schedule.id) +
           ".service\n"
           "\n"
           "[Install]\n"
           "WantedBy=timers.target\n";
}

bool WriteUnits(const Schedule& schedule, const std::vector<std::string>& command, std::string& error) {
    // A line break would end the directive and let the rest be read as another one.
    if (hasLineBreak(command) || schedule.label.find_first_of("\r\n") != std::string::npos) {
        error = "Un chemin de la planification contient un saut de ligne.";
        return false;
    }
    // A failure here is not lost: the writes below then fail and report the directory.
    std::error_code ignored;
    fs::create_directories(UnitDirectory(), ignored);
    const std::string base = ScheduleStore::UnitBase(schedule.id);
    if (writeText(unitPath(base, ".service"), ServiceText(schedule, command)) &&
        writeText(unitPath(base, ".timer"), TimerText(schedule)))
        return true;
    error = "Les unités ne peuvent pas être écrites dans « " + UnitDirectory() + " ».";
    return false;
}

bool RemoveUnits(const Schedule& schedule) {
    const std::string base = ScheduleStore::UnitBase(schedule.id);
    std::error_code ignored;
    if (!fs::exists(unitPath(base, ".timer"), ignored) && !fs::exists(unitPath(base, ".service"), ignored))
        return false;
    // Must come before the files go: systemctl reads the timer's [Install] section to undo the
    // enabling, and --now also stops the running timer.
    if (UserManagerAnswers()) run({"systemctl", "--user", "disable", "--now", base + ".timer"});
    fs::remove(unitPath(base, ".timer"), ignored);
    fs::remove(unitPath(base, ".service"), ignored);
    // Makes the manager forget the units whose files have just been removed.
    if (UserManagerAnswers()) run({"systemctl", "--user", "daemon-reload"});
    return true;
}

bool UserManagerAnswers() { return run({"systemctl", "--user", "show-environment"}) == 0; }

// The reload comes first so that the manager knows freshly written units. runProgram clears output
// on each call, so error holds only the words of the command that failed.
bool EnableTimer(const std::string& base, std::string& error) {
    std::string output;
    if (runProgram({"systemctl", "--user", "daemon-reload"}, "", output, true) == 0 &&
        runProgram({"systemctl", "--user", "enable", "--now", base + ".timer"}, "", output, true) == 0)
        return true;
    error = output;
    while (!error.empty() && (error.back() == '\n' || error.back() == ' ')) error.pop_back();
    return false;
}

std::string NextRun(const std::string& base) {
    std::string output;
    if (runProgram({"systemctl", "--user", "show", base + ".timer", "--property=NextElapseUSecRealtime", "--value"}, "",
                   output) != 0)
        return "";
    while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) output.pop_back();
    return output;
}

// systemd-logind keeps one file per lingering user here, named after the login.
bool LingerOn() {
    std::error_code ignored;
    return fs::exists("/var/lib/systemd/linger/" + UserName(), ignored);
}

bool CronLine(const Schedule& schedule, const std::vector<std::string>& command, std::string& line) {
    if (hasLineBreak(command)) return false;
    std::string days = "*";
    if (!schedule.days.empty()) {
        days.clear();
        // Cron counts Sunday as 0, so 7 % 7 gives 0 and 1 to 6 stay as they are: days 1 and 7 at
        // 2:30 start the line with "30 2 * * 1,0".
        for (const int day : schedule.days) days += (days.empty() ? "" : ",") + std::to_string(day % 7);
    }
    line = std::to_string(schedule.minute) + " " + std::to_string(schedule.hour) + " * * " + days + " ";
    for (std::size_t i = 0; i < command.size(); ++i) line += (i ? " " : "") + quoteForCron(command[i]);
    // The shell cron starts takes this as a comment, so the tag doesn't reach the command;
    // SetCronLine and HasCronLine look for it.
    line += " # " + ScheduleStore::UnitBase(schedule.id);
    return true;
}

bool SetCronLine(const std::string& base, const std::string& line, std::string& error) {
    bool readable = false;
    const std::string current = currentCrontab(readable);
    // Stopping here protects the user's other lines: crontab - replaces the whole table, and
    // current is empty after a failed read.
    if (!readable) {
        error = "La table crontab de l'utilisateur ne peut pas être lue (crontab -l).";
        return false;
    }
    std::istringstream lines(current);
    std::string kept;
    // Compared with the end of each line, so a base that is merely the beginning of a longer one
    // doesn't match.
    const std::string tag = " # " + base;
    for (std::string existing; std::getline(lines, existing);)
        if (existing.size() < tag.size() || existing.compare(existing.size() - tag.size(), tag.size(), tag) != 0)
            kept += existing + "\n";
    if (!line.empty()) kept += line + "\n";
    // Nothing changed, for example when removing a line that isn't there, so crontab isn't run
    // again.
    if (kept == current) return true;
    std::string output;
    if (runProgram({"crontab", "-"}, kept, output, true) == 0) return true;
    error = "La table crontab de l'utilisateur ne peut pas être écrite (crontab -) : " + output;
    return false;
}

bool HasCronLine(const std::string& base) {
    bool readable = false;
    const std::string current = currentCrontab(readable);
    // The line break ties the match to the end of a line. An unreadable table gives an empty text,
    // hence false.
    return current.find(" # " + base + "\n") != std::string::npos;
}

}  // namespace ScheduleUnits
