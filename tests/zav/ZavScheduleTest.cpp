// zav schedule: the systemd user units (checked by systemd-analyze), the crontab
// line, the run the units carry (in a clean environment, as systemd starts it), its
// outcome record, and the overdue marks of zav folders.
#include "ZavTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace zavcli;
namespace fs = std::filesystem;

namespace {

// The error_code overload turns a directory that does not exist into an empty list, so a test can
// count units before any was written. The order is the directory's own, so callers take an element
// by index only after checking the count.
std::vector<std::string> FilesNamed(const std::string& directory, const std::string& suffix) {
    std::vector<std::string> found;
    std::error_code ignored;
    for (const auto& item : fs::directory_iterator(directory, ignored)) {
        const std::string name = item.path().filename().string();
        // The size test comes first because the subtraction is unsigned and would wrap on a
        // shorter name. For "a.timer" and ".timer" it compares from position 7 - 6 = 1. A name
        // that is nothing but the suffix does not count.
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            found.push_back(item.path().string());
    }
    return found;
}

// ExecStart's words: double-quoted arguments with \" and \\ escapes.
std::vector<std::string> ExecStart(const std::string& service) {
    // The newline in the search ties the key to the start of a line. It also makes the searched
    // text 11 characters long, the offset used below.
    const std::size_t at = service.find("\nExecStart=");
    std::vector<std::string> words;
    if (at == std::string::npos) return words;
    // The end of the line is searched from at + 1, as the newline at position at is the one before
    // the key. The length is that end minus at + 11.
    const std::string line = service.substr(at + 11, service.find('\n', at + 1) - at - 11);
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '"') continue;
        std::string word;
        // A backslash is dropped and the character after it taken as it is, so "a\"b" gives a"b
        // without ending the word early. The loop stops on the closing quote, which the outer loop
        // then steps over; text outside quotes is skipped.
        for (++i; i < line.size() && line[i] != '"'; ++i) word += line[i] == '\\' ? line[++i] : line[i];
        words.push_back(word);
    }
    return words;
}

// Single quotes make the shell take every word literally, dollar signs and spaces included. The
// words must hold no single quote themselves. The leading space lets the result follow directly on
// other shell text.
std::string Quoted(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& w : words) text += " '" + w + "'";
    return text;
}

// Gives each test its own installation, unit directory and crontab. Env() has to be passed to the
// schedule commands, as it is what leads them to these instead of the user's own.
class ZavSchedule : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test starts on an
        // installation that does not answer.
        ASSERT_EQ(box.Run({"folders"}).status, 0);
        fs::create_directories(runtime);
        // The XDG rules want the runtime directory to be open to its owner alone.
        chmod(runtime.c_str(), 0700);
        fs::create_directories(out);
        // The script behaves as crontab does in the two uses needed: -l prints the table, or exits
        // 1 when there is none yet, and any other call replaces the whole table with its standard
        // input.
        WriteFile(crontab,
                  "#!/bin/sh\n"
                  "if [ \"$1\" = -l ]; then cat \"" +
                      box.Path("crontab.txt") +
                      "\" 2>/dev/null || exit 1;\n"
                      "else cat > \"" +
                      box.Path("crontab.txt") + "\"; fi\n");
        chmod(crontab.c_str(), 0755);
    }

    // No user manager answers there; the crontab is the test's stand-in.
    std::map<std::string, std::string> Env() const {
        // The bus address names a socket that nothing creates, and bin comes first in PATH so that
        // the script above is found before a real crontab.
        return {{"XDG_RUNTIME_DIR", runtime},
                {"XDG_CONFIG_HOME", box.Path("config")},
                {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + runtime + "/none"},
                {"PATH", box.Path("bin") + ":/usr/bin:/bin"}};
    }
    std::string Units() const { return box.Path("config/systemd/user"); }

    // Must stay the first member: the three paths below are initialised from it, and members are
    // initialised in the order of their declaration.
    Sandbox box;
    const std::string runtime = box.Path("runtime");
    const std::string out = box.Path("out");
    const std::string crontab = box.Path("bin/crontab");
};

// The steps build on each other: the units written first are verified, then their command is run,
// then its outcome is listed and the schedule removed. A step moved or dropped changes the file
// counts of those after it.
TEST_F(ZavSchedule, UnitsAreValidOwnToTheInstallationAndTheirRunBacksUpAndPrunes) {
    const Result set = box.Run({"schedule", "set", "--folder", "Durand", "--at", "02:30", "--days", "lun,ven", "--keep",
                                "1", "--out-dir", out},
                               Env());
    ASSERT_EQ(set.status, 0) << set.err;
    // Set succeeds although no user manager answers, and prints the commands the user has to type
    // to start the timer.
    EXPECT_NE(set.out.find("systemctl --user enable --now zav-"), std::string::npos) << set.out;
    EXPECT_NE(set.out.find("loginctl enable-linger"), std::string::npos) << set.out;
    const std::vector<std::string> timers = FilesNamed(Units(), ".timer"), services = FilesNamed(Units(), ".service");
    ASSERT_EQ(timers.size(), 1u);
    ASSERT_EQ(services.size(), 1u);
    const std::string timer = ReadFile(timers[0]), service = ReadFile(services[0]);
    // The French day names of the command line become the English ones systemd reads.
    // Persistent=true makes systemd catch up a run missed while the machine was off.
    EXPECT_NE(timer.find("OnCalendar=Mon,Fri *-*-* 02:30:00\n"), std::string::npos) << timer;
    EXPECT_NE(timer.find("Persistent=true\n"), std::string::npos) << timer;
    // Status 4 is how a run with warnings ends; without this line systemd would count such a run
    // as failed.
    EXPECT_NE(service.find("SuccessExitStatus=4\n"), std::string::npos) << service;
    // A missing tool is a failure and not a skip, but not a fatal one, so the rest of the test
    // still runs.
    if (Shell("command -v systemd-analyze").empty()) {
        ADD_FAILURE() << "systemd-analyze is missing";
    } else {
        int status = -1;
        const std::string said =
            Shell("XDG_RUNTIME_DIR='" + runtime + "' XDG_CONFIG_HOME='" + box.Path("config") +
                      "' systemd-analyze --user verify '" + timers[0] + "' '" + services[0] + "' 2>&1",
                  &status);
        EXPECT_EQ(status, 0) << said;
    }

    // Another installation with the same folders gets units of its own.
    Sandbox other;
    ASSERT_EQ(other.Run({"folders"}).status, 0);
    // Both installations write into the same unit directory here. If the unit names did not depend
    // on the installation, the second set would overwrite the first and the count would stay at 1.
    std::map<std::string, std::string> env = Env();
    ASSERT_EQ(other.Run({"schedule", "set", "--folder", "Durand", "--at", "02:30", "--daily"}, env).status, 0);
    EXPECT_EQ(FilesNamed(Units(), ".timer").size(), 2u);

    // The service's command in a clean environment, as systemd starts it: the older
    // backup of the folder is pruned, another folder's stays.
    // Made a day earlier (libfaketime), so that its time is clearly the older.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // AddressSanitizer refuses to start when another library is preloaded ahead of it, so its link
    // order check is switched off. Options already in the environment are kept in front.
    ASSERT_EQ(box.Run({"backup", "--folder", "Durand", "--out", out + "/old.zip"},
                      {{"LD_PRELOAD", "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"},
                       {"FAKETIME", "-1d"},
                       {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}})
                  .status,
              0);
    ASSERT_EQ(box.Run({"backup", "--folder", "Martin", "--out", out + "/martin.zip"}).status, 0);
    const std::vector<std::string> command = ExecStart(service);
    // Checked before use because env without a command just prints its variables and exits 0,
    // which would pass for a successful run.
    ASSERT_GE(command.size(), 5u) << service;
    int status = -1;
    // Starting from / with only HOME and PATH set makes the command fail if it relies on a
    // relative path or on a variable of the shell that made the schedule.
    const std::string ran = Shell(
        "cd / && env -i HOME='" + box.Path("home") + "' PATH=/usr/bin:/bin" + Quoted(command) + " </dev/null 2>&1",
        &status);
    ASSERT_EQ(status, 0) << ran;
    std::set<std::string> names;
    for (const auto& item : fs::directory_iterator(out)) names.insert(item.path().filename().string());
    // The run adds one archive to old.zip and martin.zip, which makes three, and --keep 1 then
    // removes old.zip. Retention counts per folder, so Martin's single backup is not touched.
    EXPECT_EQ(names.size(), 2u) << ran;
    EXPECT_TRUE(names.count("martin.zip"));
    EXPECT_FALSE(names.count("old.zip"));

    // The command ran without the variables of Env(), yet the list run with them finds its outcome
    // and the archive it wrote.
    const Result list = box.Run({"schedule", "list", "--json"}, Env());
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_NE(list.out.find("\"when\":\"lun, ven à 02:30\""), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("\"result\":\"succès\""), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("\"archive\":\"" + out + "/Appli-DURAND SA-"), std::string::npos) << list.out;

    const Result removed = box.Run({"schedule", "remove", "--folder", "Durand"}, Env());
    ASSERT_EQ(removed.status, 0) << removed.err;
    // The timer left is the other installation's. A second remove finds nothing of this one and
    // says so with status 1.
    EXPECT_EQ(FilesNamed(Units(), ".timer").size(), 1u);
    EXPECT_EQ(box.Run({"schedule", "remove", "--folder", "Durand"}, Env()).status, 1);
}

TEST_F(ZavSchedule, CronReplacesTheUnitsAndKeepsTheOtherLines) {
    // Stands for a line the user wrote; it has to survive both the set and the remove unchanged.
    WriteFile(box.Path("crontab.txt"), "0 5 * * * /usr/bin/true # mine\n");
    ASSERT_EQ(box.Run({"schedule", "set", "--all", "--at", "03:15", "--daily"}, Env()).status, 0);
    // The first set makes a timer, so that the same schedule set again with --cron has something
    // to replace.
    EXPECT_EQ(FilesNamed(Units(), ".timer").size(), 1u);
    const Result set = box.Run({"schedule", "set", "--all", "--at", "03:15", "--days", "dim", "--cron"}, Env());
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_TRUE(FilesNamed(Units(), ".timer").empty());  // never both
    const std::string table = ReadFile(box.Path("crontab.txt"));
    // rfind with position 0 can match only at the start, so this asks that the table begin with
    // the user's line.
    EXPECT_EQ(table.rfind("0 5 * * * /usr/bin/true # mine\n", 0), 0u) << table;
    // Minute 15, hour 3, any day of any month, weekday 0: "dim" at 03:15 in crontab terms.
    EXPECT_NE(table.find("\n15 3 * * 0 '"), std::string::npos) << table;
    EXPECT_NE(table.find("'schedule' 'run' '--all'"), std::string::npos) << table;

    ASSERT_EQ(box.Run({"schedule", "remove", "--all"}, Env()).status, 0);
    EXPECT_EQ(ReadFile(box.Path("crontab.txt")), "0 5 * * * /usr/bin/true # mine\n");
}

TEST_F(ZavSchedule, APasswordFileMustBeTheUsersAlone) {
    WriteFile(box.Path("pw"), "secret\n");
    chmod(box.Path("pw").c_str(), 0644);
    // The link shows that the check follows it to the file: the loose mode of the target has to be
    // refused through either name.
    fs::create_symlink(box.Path("pw"), box.Path("pw-link"));
    for (const std::string& file : {box.Path("pw"), box.Path("pw-link")}) {
        const Result r = box.Run(
            {"schedule", "set", "--folder", "Durand", "--at", "01:00", "--daily", "--password-file", file}, Env());
        EXPECT_EQ(r.status, 1) << file;
        EXPECT_NE(r.err.find("chmod 600"), std::string::npos) << r.err;
    }
    chmod(box.Path("pw").c_str(), 0600);
    ASSERT_EQ(box.Run({"schedule", "set", "--folder", "Durand", "--at", "01:00", "--daily", "--password-file",
                       box.Path("pw")},
                      Env())
                  .status,
              0);
    const std::vector<std::string> services = FilesNamed(Units(), ".service");
    ASSERT_EQ(services.size(), 1u);
    const std::string service = ReadFile(services[0]);
    // The unit may carry the path of the password file but not its content.
    EXPECT_EQ(service.find("secret"), std::string::npos);
    EXPECT_NE(service.find("\"--password-file\" \"" + box.Path("pw") + "\""), std::string::npos) << service;
}

// A protected schedule: the run encrypts with the password file and its retention
// reads the protected backups' markers with it, so older ones are pruned.
TEST_F(ZavSchedule, AProtectedRunEncryptsAndPrunesItsProtectedBackups) {
    WriteFile(box.Path("pw"), "secret\n");
    chmod(box.Path("pw").c_str(), 0600);
    const char* asan = std::getenv("ASAN_OPTIONS");
    ASSERT_EQ(box.Run({"backup", "--folder", "Durand", "--out", out + "/old.zip", "--password-file", box.Path("pw")},
                      {{"LD_PRELOAD", "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"},
                       {"FAKETIME", "-1d"},
                       {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}})
                  .status,
              0);
    // The run is called directly, without a schedule set before: everything it needs is in its
    // arguments.
    const Result r = box.Run(
        {"schedule", "run", "--folder", "Durand", "--out-dir", out, "--keep", "1", "--password-file", box.Path("pw")},
        Env());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> left = FilesNamed(out, ".zip");
    // The old archive and the new one make two. With --keep 1, one is left, and it must not be
    // old.zip.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].find("old.zip"), std::string::npos);
    WriteFile(box.Path("wrong"), "wrong\n");
    // The wrong password has to fail, as an archive that was not encrypted would give no reason to
    // refuse it; the right one then shows that the archive is readable.
    EXPECT_EQ(box.Run({"verify", left[0], "--password-file", box.Path("wrong")}).status, 1) << "not encrypted";
    EXPECT_EQ(box.Run({"verify", left[0], "--password-file", box.Path("pw")}).status, 0);
}

TEST_F(ZavSchedule, ARunRecordsWarningsAndFailuresAndNeverOverlaps) {
    // A named pipe is no regular file. With one in the folder the backup still ends, but with
    // warnings and status 4.
    ASSERT_EQ(mkfifo(box.DriveC("ZAV/Dossiers/Durand/tube").c_str(), 0644), 0);
    std::vector<std::string> run = {"schedule", "run", "--folder", "Durand", "--out-dir", out};
    Result r = box.Run(run, Env());
    EXPECT_EQ(r.status, 4) << r.err;
    // The failure and the warnings are notified; without a session bus that is said.
    EXPECT_NE(r.err.find("Notification non envoyée"), std::string::npos) << r.err;
    // The schedule is set after the run, and the list still shows that run's outcome: the record
    // belongs to what is backed up, not to the units.
    ASSERT_EQ(box.Run({"schedule", "set", "--folder", "Durand", "--at", "01:00", "--daily"}, Env()).status, 0);
    Result list = box.Run({"schedule", "list", "--json"}, Env());
    EXPECT_NE(list.out.find("\"result\":\"avertissements\",\"status\":4"), std::string::npos) << list.out;
    const Result folders = box.Run({"folders", "--json"});
    EXPECT_NE(folders.out.find("\"schedule\":\"tous les jours à 01:00\",\"lastScheduledRun\":{\"time\":"),
              std::string::npos)
        << folders.out;
    EXPECT_NE(folders.out.find("\"result\":\"avertissements\""), std::string::npos) << folders.out;
    EXPECT_NE(list.out.find("\"notification\":\"notification non envoyée"), std::string::npos) << list.out;

    // The output directory does not exist, so this run fails outright. Its outcome has to be
    // recorded too, in place of the warnings.
    r = box.Run({"schedule", "run", "--folder", "Durand", "--out-dir", box.Path("missing")}, Env());
    EXPECT_EQ(r.status, 1);
    list = box.Run({"schedule", "list"}, Env());
    EXPECT_NE(list.out.find("échec"), std::string::npos) << list.out;

    // A run of the same schedule under way: refused, nothing written.
    const std::vector<std::string> locks = FilesNamed(box.Root() + "/Planifications", ".lck");
    // The lock file stays after the runs above, which is how the test finds it without knowing its
    // name. One file shows that they all shared the same lock.
    ASSERT_EQ(locks.size(), 1u);
    // The test holds the lock itself, as a run under way would. Closing the descriptor releases
    // it.
    const int fd = open(locks[0].c_str(), O_RDWR);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    r = box.Run(run, Env());
    close(fd);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("déjà en cours"), std::string::npos) << r.err;
}

TEST_F(ZavSchedule, FoldersSayTheLastBackupsAgeAndWhetherItIsOverdue) {
    Result r = box.Run({"folders", "--json"});
    // A folder never backed up has no age, and counts as overdue.
    EXPECT_NE(r.out.find("\"lastBackupAgeDays\":null,\"overdue\":true"), std::string::npos) << r.out;
    ASSERT_EQ(box.Run({"backup", "--folder", "Durand", "--out", out + "/d.zip"}).status, 0);
    r = box.Run({"folders", "--json"});
    EXPECT_NE(r.out.find("\"company\":\"DURAND SA\""), std::string::npos);
    const std::string durand = r.out.substr(r.out.find("\"company\":\"DURAND SA\""));
    // Both searches must land on the same spot: the expected text has to stand at the first age
    // after Durand's name, so a match further on, in another folder, does not pass.
    EXPECT_EQ(durand.find("\"lastBackupAgeDays\":0,\"overdue\":false"), durand.find("\"lastBackupAgeDays\"")) << r.out;

    // A backup some days ago (libfaketime), against the folder's schedule or the 7 days without one.
    struct Case {
        const char* ago;
        std::vector<std::string> schedule;
        const char* expected;
    };
    // Without a schedule 3 days are within the limit of 7 and 8 are past it. A daily schedule
    // makes 2 days late, while a weekly one leaves 5 days in time, even when a Monday lies among
    // them.
    const std::vector<Case> cases = {
        {"-3d", {}, "\"lastBackupAgeDays\":3,\"overdue\":false"},
        {"-8d", {}, "\"lastBackupAgeDays\":8,\"overdue\":true"},
        {"-2d", {"--daily"}, "\"lastBackupAgeDays\":2,\"overdue\":true"},
        {"-5d", {"--days", "lun"}, "\"lastBackupAgeDays\":5,\"overdue\":false"},
    };
    const char* asan = std::getenv("ASAN_OPTIONS");
    for (const Case& c : cases) {
        // The same archive is written again each time, hence --yes. The age has to follow the
        // backup made last, even when its date is earlier than that of the one before: 3 days are
        // expected right after a backup of today.
        ASSERT_EQ(box.Run({"backup", "--folder", "Durand", "--out", out + "/d.zip", "--yes"},
                          {{"LD_PRELOAD", "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"},
                           {"FAKETIME", c.ago},
                           {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}})
                      .status,
                  0);
        // The status is not checked, as in the first rounds there is no schedule to remove and the
        // command exits 1.
        box.Run({"schedule", "remove", "--folder", "Durand"}, Env());
        if (!c.schedule.empty()) {
            std::vector<std::string> set = {"schedule", "set", "--folder", "Durand", "--at", "02:00"};
            set.insert(set.end(), c.schedule.begin(), c.schedule.end());
            ASSERT_EQ(box.Run(set, Env()).status, 0);
        }
        r = box.Run({"folders", "--json"});
        const std::string shown = r.out.substr(r.out.find("\"company\":\"DURAND SA\""));
        EXPECT_EQ(shown.find(c.expected), shown.find("\"lastBackupAgeDays\"")) << c.ago << " " << r.out;
        const std::string text = box.Run({"folders"}).out;
        const std::string durandLine =
            text.substr(text.find("DURAND SA"), text.find('\n', text.find("DURAND SA")) - text.find("DURAND SA"));
        // Compares two booleans, so the mark has to be there when the case is overdue and absent
        // when it is not.
        EXPECT_EQ(durandLine.find("(en retard)") != std::string::npos,
                  std::string(c.expected).find("true") != std::string::npos)
            << durandLine;
    }
}

}  // namespace

namespace {

// Text that compresses badly, so that a backup of it takes a while.
std::string Noise(std::size_t size, unsigned seed) {
    // The same seed gives the same bytes on every run. The multiplication wraps, which is well
    // defined for unsigned, and the byte is taken from bit 16 up because the low bits of such a
    // generator repeat after a short cycle.
    std::string text(size, '\0');
    for (char& c : text) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 16);
    }
    return text;
}

// The scheduled run waits for a folder operation of the installation; while its
// backup runs, a manual backup of the same folder is refused, never both writing.
TEST_F(ZavSchedule, ARunWaitsForAFolderOperationAndKeepsAManualBackupOut) {
    // Twelve files of 3 MiB, each from its own seed, make 36 MiB, enough for the archive phase to
    // be caught while it lasts.
    for (int i = 0; i < 12; ++i)
        WriteFile(box.DriveC("ZAV/Dossiers/Durand/Gros" + std::to_string(i) + ".btr"), Noise(3 << 20, i));
    // O_CLOEXEC keeps this descriptor, and the lock that goes with it, out of the program spawned
    // below.
    const int operation = open((box.Root() + "/Operation.lck").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_EQ(flock(operation, LOCK_EX), 0);
    const std::string outPath = box.Path("run.out"), errPath = box.Path("run.err");
    const pid_t pid = box.Spawn({"schedule", "run", "--folder", "Durand", "--out-dir", out}, outPath, errPath, Env());
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    int status = 0;
    // With WNOHANG, waitpid gives 0 while the child lives and its pid once it has ended. Together
    // with the next check this shows a run that is waiting, not one that gave up or began to save.
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the run did not wait for the folder operation";
    EXPECT_EQ(ReadFile(errPath).find("Sauvegarde du fichier"), std::string::npos);
    flock(operation, LOCK_UN);
    close(operation);

    ASSERT_TRUE(WaitForText(errPath, "Sauvegarde du fichier")) << ReadFile(errPath);
    // Stopping the process, instead of counting on its slowness, makes the overlap certain on a
    // fast machine too. SIGCONT has to come before WaitFor, which would otherwise wait for a
    // process that stands still.
    kill(pid, SIGSTOP);  // the run stands still in its archive phase, the folder's files held
    const Result manual = box.Run({"backup", "--folder", "Durand", "--out", box.Path("manual.zip")});
    kill(pid, SIGCONT);
    EXPECT_EQ(WaitFor(pid), 0) << ReadFile(errPath);
    // The manual backup came back while the run was stopped, so it refuses at once where the
    // scheduled run waits, and it leaves no archive behind.
    EXPECT_EQ(manual.status, 1) << manual.err;
    EXPECT_NE(manual.err.find("accès exclusif"), std::string::npos) << manual.err;
    EXPECT_FALSE(Exists(box.Path("manual.zip")));
}

}  // namespace
