// zav backup as an unlucky user meets it: killed at any moment with an earlier
// archive at the destination, a file rewritten during the backup, names and file
// types Windows cannot hold, long paths, a full disk under the folder's marker,
// more files than the open-file limit, and the layout of a complete archive.
#include "ZavTestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace zavcli;

namespace {

// Text that deflate cannot shorten much, so that a backup takes a while.
std::string NoisyText(std::size_t size, unsigned seed) {
    std::string text(size, ' ');
    for (char& c : text) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>('A' + (seed >> 16) % 26);
    }
    return text;
}

// The temporary archives a run leaves beside the destination.
std::vector<std::string> Leftovers(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        if (entry.path().filename().string().find(".zav-tmp-") != std::string::npos)
            names.push_back(entry.path().filename().string());
    return names;
}

bool ArchiveTestsWhole(const std::string& archive) {
    int status = 0;
    Shell("unzip -tq '" + archive + "' >/dev/null 2>&1", &status);
    return status == 0;
}

}  // namespace

// Killed (kill -9) or terminated (SIGTERM) at several points, a backup leaves the
// earlier archive as it was or a complete, checked new one; no temporary archive
// survives the next run.
TEST(ZavBackupSafety, AKillNeverCostsTheEarlierArchive) {
    Sandbox box;
    ASSERT_EQ(box.Run({"folders"}).status, 0);
    for (int i = 0; i < 16; ++i)
        WriteFile(box.DriveC("ZAV/Dossiers/Durand/Gros" + std::to_string(i) + ".btr"), NoisyText(3 << 20, i + 1));
    const std::string archive = box.Path("out/A.zip");
    WriteFile(box.Path("out/.keep"), "");
    ASSERT_EQ(box.Run({"backup", "--folder", "Martin", "--out", archive}).status, 0);
    const std::string earlier = ReadFile(archive);

    struct Point {
        const char* waitFor;  // a text of the progress on standard error, or "" for at once
        int delayMs;
        int signal;
    };
    const std::vector<Point> points = {
        {"", 30, SIGKILL},
        {"", 150, SIGKILL},
        {"Sauvegarde du fichier", 0, SIGKILL},
        {"Finalisation", 0, SIGKILL},
        {"Finalisation", 40, SIGKILL},
        {"Sauvegarde du fichier", 0, SIGTERM},
        {"Finalisation", 0, SIGTERM},
        {"Sauvegarde du fichier", 0, SIGHUP},
    };
    for (const Point& point : points) {
        const std::string out = box.Path("kill.out"), err = box.Path("kill.err");
        WriteFile(err, "");
        const pid_t pid = box.Spawn({"backup", "--folder", "Durand", "--out", archive, "--yes"}, out, err);
        ASSERT_GT(pid, 0);
        if (*point.waitFor) {
            EXPECT_TRUE(WaitForText(err, point.waitFor)) << point.waitFor;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(point.delayMs));
        kill(pid, point.signal);
        const int status = WaitFor(pid);
        const std::string what = std::string(point.waitFor) + "+" + std::to_string(point.delayMs) + "ms signal " +
                                 std::to_string(point.signal) + " exit " + std::to_string(status);

        ASSERT_TRUE(Exists(archive)) << what;
        const std::string now = ReadFile(archive);
        if (now != earlier) {
            // Replaced: only by a complete archive that reads back.
            EXPECT_TRUE(ArchiveTestsWhole(archive)) << what;
            EXPECT_TRUE(Contains(ZipEntries(archive), "Dossiers/Durand/Gros15.btr")) << what;
        }
        if (point.signal != SIGKILL) {
            // A terminated run cleans up after itself.
            EXPECT_TRUE(status == 3 || status == 0) << what << ReadFile(err);
            EXPECT_EQ(Leftovers(box.Path("out")), std::vector<std::string>{}) << what;
        }
        // The next run to the same destination removes what a killed one left.
        ASSERT_EQ(box.Run({"backup", "--folder", "Martin", "--out", archive, "--yes"}).status, 0) << what;
        EXPECT_EQ(Leftovers(box.Path("out")), std::vector<std::string>{}) << what;
        EXPECT_TRUE(ArchiveTestsWhole(archive));
        WriteFile(archive, earlier);
    }
}

// A backup that fails on a file another program holds keeps the earlier archive.
TEST(ZavBackupSafety, AFailedLockPhaseKeepsTheEarlierArchive) {
    Sandbox box;
    ASSERT_EQ(box.Run({"backup", "--folder", "Durand", "--out", "A.zip"}).status, 0);
    const std::string earlier = ReadFile(box.Path("A.zip"));
    const int fd = open(box.DriveC("ZAV/Dossiers/Durand/Infos.btr").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    const Result r = box.Run({"backup", "--folder", "Durand", "--out", "A.zip", "--yes"});
    close(fd);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(ReadFile(box.Path("A.zip")), earlier);
    EXPECT_EQ(Leftovers(box.Dir()), std::vector<std::string>{});
}

// A program that rewrites and appends to a file under its write lock (as databases
// do) while the backup runs: the stored entry is one whole state of the file.
TEST(ZavBackupSafety, AFileWrittenDuringTheBackupIsStoredInOneState) {
    Sandbox box;
    ASSERT_EQ(box.Run({"folders"}).status, 0);
    for (int i = 0; i < 8; ++i)
        WriteFile(box.DriveC("ZAV/Dossiers/Durand/Autre" + std::to_string(i) + ".btr"), NoisyText(2 << 20, i + 7));
    const std::string journal = box.DriveC("ZAV/Dossiers/Durand/Journal.btr");
    const std::string states = box.Path("states.log");
    WriteFile(journal, std::string(3 << 20, 'a'));
    WriteFile(states, "");

    // The writer: each state is a run of one letter; a rewrite changes the letter,
    // an append adds letters of the next one. Every state is logged after its write.
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        std::string state(3 << 20, 'a');
        const int log = open(states.c_str(), O_WRONLY | O_APPEND);
        for (unsigned n = 1;; ++n) {
            const int fd = open(journal.c_str(), O_RDWR);
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            if (fd < 0 || fcntl(fd, F_SETLKW, &lock) != 0) _exit(1);
            const char letter = static_cast<char>('a' + n % 26);
            if (n % 2 == 0) {
                state.assign((2 << 20) + (n % 7) * 65536, letter);
                if (ftruncate(fd, 0) != 0) _exit(1);
                for (std::size_t done = 0; done < state.size(); done += 65536)
                    if (pwrite(fd, state.data() + done, std::min<std::size_t>(65536, state.size() - done),
                               static_cast<off_t>(done)) < 0)
                        _exit(1);
            } else {
                const std::string more(1 << 20, letter);
                if (pwrite(fd, more.data(), more.size(), static_cast<off_t>(state.size())) < 0) _exit(1);
                state += more;
            }
            const std::string line = std::to_string(std::hash<std::string>{}(state)) + "\n";
            if (write(log, line.data(), line.size()) < 0) _exit(1);
            close(fd);  // drops the lock
            // A pause long beside a write, even on a loaded machine: the backup's few
            // tries to take the file then find it free, as a person's program would leave it.
            usleep(50000);
        }
    }
    // Two states written before the backup starts: the writer is then known to be at
    // work, whatever the backup's speed, and blocked on the file while the backup holds it.
    for (int tries = 0; tries < 1000; ++tries) {
        const std::string logged = ReadFile(states);
        if (std::count(logged.begin(), logged.end(), '\n') >= 2) break;
        usleep(10000);
    }
    const Result r = box.Run({"backup", "--folder", "Durand", "--out", "w.zip"});
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
    ASSERT_EQ(r.status, 0) << r.err;

    const std::string stored = Shell("unzip -p '" + box.Path("w.zip") + "' Dossiers/Durand/Journal.btr");
    std::set<std::string> known{std::to_string(std::hash<std::string>{}(std::string(3 << 20, 'a')))};
    std::istringstream lines(ReadFile(states));
    for (std::string line; std::getline(lines, line);) known.insert(line);
    EXPECT_GT(known.size(), 2u);  // the writer did run around the backup
    EXPECT_TRUE(known.count(std::to_string(std::hash<std::string>{}(stored))))
        << "stored " << stored.size() << " bytes, not a state the writer left";
}

// Names Windows cannot hold, case twins, special files and links at the folder's
// top: each is reported (text and --json, and in the event log), nothing hangs,
// no link is followed, and the rest is saved.
TEST(ZavBackupSafety, EveryEntryLeftOutIsReportedAndNothingHangs) {
    Sandbox box;
    ASSERT_EQ(box.Run({"folders"}).status, 0);
    const std::string folder = box.DriveC("ZAV/Dossiers/Durand");
    const std::vector<std::string> names = {
        "\xE6\x97\xA5\xE6\x9C\xAC.btr",
        "\xCE\xB1\xCE\xB2.btr",
        "\xF0\x9F\x98\x80.btr",
        "a:b.btr",
        "a*b.btr",
        "a?b.btr",
        "a\"b.btr",
        "a<b.btr",
        "a>b.btr",
        "a|b.btr",
        "a\\b.btr",
        "a\tb.btr",
        "a\nb.btr",
        "infos.btr",  // a case twin of Infos.btr
    };
    for (const std::string& name : names) WriteFile(folder + "/" + name, "x");
    ASSERT_EQ(mkfifo((folder + "/tube").c_str(), 0644), 0);  // at the top: the description scan meets it
    std::filesystem::create_symlink("/etc/passwd", folder + "/passwd.btr");
    std::filesystem::create_directory_symlink("/etc", folder + "/etc");
    std::filesystem::create_symlink(folder + "/gone", folder + "/dangling");
    WriteFile(folder + "/bad\xFF.btr", "x");

    const std::string out = box.Path("n.out"), err = box.Path("n.err");
    const pid_t pid = box.Spawn({"backup", "--folder", "Durand", "--out", "n.zip", "--json"}, out, err);
    int status = -1;
    for (int i = 0; i < 600 && status < 0; ++i) {
        int raw = 0;
        if (waitpid(pid, &raw, WNOHANG) == pid)
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (status < 0) {
        kill(pid, SIGKILL);
        WaitFor(pid);
        FAIL() << "the backup hangs";
    }
    // Standing with entries left out: the warnings' own exit status, the warnings still listed.
    ASSERT_EQ(status, 4) << ReadFile(err);
    const std::string json = ReadFile(out);
    const std::size_t leftOut = names.size() + 5;
    std::size_t reasons = 0;
    for (std::size_t at = json.find("\"reason\""); at != std::string::npos; at = json.find("\"reason\"", at + 1))
        ++reasons;
    EXPECT_EQ(reasons, leftOut) << json;
    for (const char* shown : {"tube", "passwd.btr", "etc", "dangling", "infos.btr", "\xE6\x97\xA5\xE6\x9C\xAC.btr"})
        EXPECT_NE(json.find(std::string("/Durand/") + shown + "\""), std::string::npos) << shown << json;

    const auto entries = ZipEntries(box.Path("n.zip"));
    EXPECT_TRUE(Contains(entries, "Dossiers/Durand/Infos.btr"));
    for (const std::string& entry : entries) {
        EXPECT_EQ(entry.find("passwd"), std::string::npos);
        EXPECT_EQ(entry.find("Durand/etc"), std::string::npos);
        EXPECT_EQ(entry.find("tube"), std::string::npos);
    }
    const std::string log = box.Run({"log", "--folder", "Durand"}).out;
    // The event's text is the one other programs read: what was left out is said elsewhere.
    EXPECT_EQ(log.find("non sauvegard"), std::string::npos) << log;
    EXPECT_NE(log.find("SAV  Dossier " + box.Path("n.zip") + " Machine "), std::string::npos) << log;

    const Result text = box.Run({"backup", "--folder", "Durand", "--out", "n.zip", "--yes"});
    EXPECT_EQ(text.status, 4);
    EXPECT_NE(text.err.find("Attention : " + std::to_string(leftOut) + " fichiers"), std::string::npos) << text.err;
    EXPECT_NE(text.err.find("/Durand/tube : Fichier spécial"), std::string::npos) << text.err;
    // One "path : reason" line each: a line break or tab of a name is written escaped.
    EXPECT_NE(text.err.find("/Durand/a\\u000Ab.btr : "), std::string::npos) << text.err;
    EXPECT_NE(text.err.find("/Durand/a\\u0009b.btr : "), std::string::npos) << text.err;
    // A name that is not UTF-8 text keeps its POSIX path, the byte shown as U+FFFD.
    EXPECT_NE(text.err.find("/Durand/bad\xEF\xBF\xBD.btr : "), std::string::npos) << text.err;
    const std::size_t title = text.err.find("Attention : ");
    std::size_t lines = 0;
    for (std::size_t at = text.err.find('\n', title); at != std::string::npos && at + 1 < text.err.size();
         at = text.err.find('\n', at + 1)) {
        if (text.err.compare(at + 1, 1, "/") != 0) continue;
        ++lines;
        EXPECT_NE(text.err.find(" : ", at + 1), std::string::npos);
        EXPECT_LT(text.err.find(" : ", at + 1), text.err.find('\n', at + 1)) << text.err.substr(at + 1, 80);
    }
    EXPECT_EQ(lines, leftOut) << text.err;
}

// Names of 255 bytes, entry names of 255 to 300 characters: stored under their
// own names and restored.
TEST(ZavBackupSafety, LongNamesAreStoredAndRestored) {
    Sandbox box;
    ASSERT_EQ(box.Run({"folders"}).status, 0);
    const std::string folder = box.DriveC("ZAV/Dossiers/Durand");
    const std::string longName = std::string(251, 'n') + ".btr";  // 255 bytes
    const std::string deep = std::string(120, 'd') + "/" + std::string(120, 'e');
    std::vector<std::string> relatives = {longName, deep + "/" + std::string(40, 'f') + ".btr"};
    for (int extra : {0, 20, 45}) relatives.push_back(deep + "/" + std::string(10 + extra, 'g') + ".btr");
    for (const std::string& relative : relatives) WriteFile(folder + "/" + relative, relative);

    ASSERT_EQ(box.Run({"backup", "--folder", "Durand", "--out", "long.zip"}).status, 0);
    const auto entries = ZipEntries(box.Path("long.zip"));
    std::size_t longest = 0;
    for (const std::string& relative : relatives) {
        EXPECT_TRUE(Contains(entries, "Dossiers/Durand/" + relative)) << relative.size();
        longest = std::max(longest, ("Dossiers/Durand/" + relative).size());
    }
    EXPECT_GE(longest, 300u);
    for (const std::string& entry : entries) EXPECT_EQ(entry.rfind("Dossiers/Durand/", 0), 0u) << entry;

    // Another tool reads every name back.
    Shell("unzip -q '" + box.Path("long.zip") + "' -d '" + box.Path("unzipped") + "'");
    for (const std::string& relative : relatives)
        EXPECT_EQ(ReadFile(box.Path("unzipped/Dossiers/Durand/" + relative)), relative) << relative.size();

    // Restored by zav itself, the 255-byte name too: its staged copy takes a shorter name
    // of the run, since "<name>.new" is longer than the file system allows.
    auto const expectRestored = [&](const Result& restored) {
        ASSERT_EQ(restored.status, 0) << restored.err;
        for (const std::string& relative : relatives)
            EXPECT_EQ(ReadFile(box.Path("copie/" + relative)), relative) << relative.size();
        for (const std::string& name : Files(box.Path("copie")))
            EXPECT_FALSE(name.size() > 4 && name.compare(name.size() - 4, 4, ".new") == 0) << name;
    };
    expectRestored(box.Run({"restore", "long.zip", "--folder", "DURAND SA", "--dest", "copie"}));

    // Again over that copy, which now holds an old 255-byte database file and the user's
    // set-aside copy of it: the old file takes the set-aside name, the older copy is kept
    // under a short numbered name of the run (".1.bt_" would be too long).
    const std::string old = std::string(251, 'o');
    WriteFile(box.Path("copie/" + old + ".btr"), "ancien");
    WriteFile(box.Path("copie/" + old + ".bt_"), "à garder");
    expectRestored(box.Run({"restore", "long.zip", "--folder", "DURAND SA", "--dest", "copie", "--yes"}));
    EXPECT_FALSE(std::filesystem::exists(box.Path("copie/" + old + ".btr")));
    EXPECT_EQ(ReadFile(box.Path("copie/" + old + ".bt_")), "ancien");
    int setAside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(box.Path("copie"))) {
        const std::string name = entry.path().filename().string();
        if (name != old + ".bt_" && name.size() > 4 && name.compare(name.size() - 4, 4, ".bt_") == 0) {
            EXPECT_LE(name.size(), 255u);
            EXPECT_EQ(name.rfind(std::string(200, 'o'), 0), 0u) << name;
            EXPECT_EQ(ReadFile(entry.path().string()), "à garder");
            ++setAside;
        }
    }
    EXPECT_EQ(setAside, 1);
}

// A full disk under the folder: the marker is rewritten through a temporary file,
// so it stays whole, and the backup says it could not be updated.
TEST(ZavBackupSafety, AFullDiskLeavesTheMarkerWholeAndIsReported) {
    Sandbox box;
    ASSERT_EQ(box.Run({"folders"}).status, 0);
    const std::string folder = box.DriveC("ZAV/Dossiers/Durand");
    const std::string copy = box.Path("durand-copy");
    std::filesystem::copy(folder, copy, std::filesystem::copy_options::recursive);
    if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=4m") != 0) GTEST_SKIP() << "mounting a tmpfs is not permitted";
    struct Unmount {
        std::string path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{folder};
    std::filesystem::copy(copy, folder, std::filesystem::copy_options::recursive);
    const std::string marker = folder + "/Durand.cpt";
    const std::string before = ReadFile(marker);
    ASSERT_FALSE(before.empty());
    // Fill the disk.
    {
        const int fd = open((folder + "/plein.old").c_str(), O_WRONLY | O_CREAT, 0644);
        const std::string block(4096, 'z');
        while (write(fd, block.data(), block.size()) > 0) {}
        close(fd);
    }
    const Result r = box.Run({"backup", "--folder", "Durand", "--out", "full.zip"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.err.find("la date de dernière sauvegarde n'a pas pu être enregistrée"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Durand.cpt"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(marker), before);
    EXPECT_TRUE(ArchiveTestsWhole(box.Path("full.zip")));
}

// More files than the process may hold open: the message says so, with the numbers.
TEST(ZavBackupSafety, TooManyFilesForTheOpenFileLimitIsSaid) {
    Sandbox box;
    ASSERT_EQ(box.Run({"folders"}).status, 0);
    for (int i = 0; i < 120; ++i) WriteFile(box.DriveC("ZAV/Dossiers/Durand/Table" + std::to_string(i) + ".btr"), "x");
    const Result r = box.Run({"backup", "--folder", "Durand", "--out", "many.zip"}, {{kOpenFileLimit, "100"}});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("n'en permet que 100"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("ulimit -n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("accès exclusif"), std::string::npos) << r.err;
    EXPECT_FALSE(Exists(box.Path("many.zip")));
}

// A complete archive holds the folders under Dossiers/ and the shared data's own
// subdirectories at its top, and nothing else.
TEST(ZavBackupSafety, ACompleteArchiveHoldsOnlyTheLayoutAtItsTop) {
    Sandbox box;
    ASSERT_EQ(box.Run({"backup", "--all", "--out", "all.zip"}).status, 0);
    std::set<std::string> top;
    for (const std::string& entry : ZipEntries(box.Path("all.zip"))) {
        const std::size_t slash = entry.find('/');
        top.insert(slash == std::string::npos ? entry : entry.substr(0, slash + 1));
    }
    // The shared data directory (C:\ZAV\Partage) of the demonstration installation
    // holds Common and Config.
    EXPECT_EQ(top, (std::set<std::string>{"Common/", "Config/", "Dossiers/"}));
}

// A restore over the folder while its backup runs meets the files the backup holds:
// it is refused, and the backup stores the folder as it was.
TEST(ZavBackupSafety, ARestoreDuringTheBackupIsRefused) {
    Sandbox box;
    ASSERT_EQ(box.Run({"folders"}).status, 0);
    const std::string folder = box.DriveC("ZAV/Dossiers/Durand");
    WriteFile(folder + "/Table.btr", "before");
    ASSERT_EQ(box.Run({"backup", "--folder", "Durand", "--out", "before.zip"}).status, 0);
    WriteFile(folder + "/Table.btr", "now");
    for (int i = 0; i < 16; ++i) WriteFile(folder + "/Gros" + std::to_string(i) + ".btr", NoisyText(3 << 20, i + 3));

    const std::string out = box.Path("b.out"), err = box.Path("b.err");
    const pid_t pid = box.Spawn({"backup", "--folder", "Durand", "--out", "during.zip"}, out, err);
    ASSERT_TRUE(WaitForText(err, "Sauvegarde du fichier"));
    kill(pid, SIGSTOP);  // the backup stands still in its archive phase, its files held
    const Result restore = box.Run({"restore", "before.zip", "--folder", "DURAND SA", "--dest", folder, "--yes"});
    kill(pid, SIGCONT);
    const int backup = WaitFor(pid);
    EXPECT_NE(restore.status, 0) << restore.out << restore.err;
    EXPECT_EQ(backup, 0) << ReadFile(err);
    EXPECT_EQ(ReadFile(folder + "/Table.btr"), "now");
    EXPECT_EQ(Shell("unzip -p '" + box.Path("during.zip") + "' Dossiers/Durand/Table.btr"), "now");
}

// A folder's event log that cannot take the event: the backup stands and says which
// log lacks it, in the text and in --json.
TEST(ZavBackupSafety, AnEventLogThatCannotBeWrittenIsSaid) {
    Sandbox box;
    const std::string log = box.DriveC("ZAV/Dossiers/Durand/EventLog.btr");
    WriteFile(log, std::string(4096, 'x'));  // damaged: not a database any more
    const Result text = box.Run({"backup", "--folder", "Durand", "--out", "n.zip", "--yes"});
    EXPECT_EQ(text.status, 4) << text.err;
    EXPECT_NE(text.err.find("Attention : La sauvegarde a été créée, mais elle n'a pas pu être inscrite dans le journal "
                            "des événements " +
                            log + "."),
              std::string::npos)
        << text.err;
    const Result json = box.Run({"backup", "--folder", "Durand", "--out", "n.zip", "--yes", "--json"});
    EXPECT_EQ(json.status, 4) << json.err;
    EXPECT_NE(json.out.find("\"succeeded\":true"), std::string::npos) << json.out;
    EXPECT_NE(
        json.out.find("\"eventLogsNotWritten\":[{\"path\":\"" + log + "\",\"message\":\"La sauvegarde a été créée"),
        std::string::npos)
        << json.out;
}
