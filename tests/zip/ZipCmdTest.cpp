/*
 * Runs the zip command on small trees in temporary directories and checks its result code, the
 * archive, the callbacks and what is left on disk. A typical case writes a tree, builds a ZipJob
 * for it, changes a few fields, calls dzip() and reads the archive back with EUnzipCmd, or with
 * Python, unzip or 7z as an independent reader. The tree must exist before the ZipJob is built,
 * because its item list is taken from the disk at that moment. Naming and progress callbacks find
 * their state through a user pointer, while the message callback goes through g_messages, which a
 * test sets and clears around the run.
 */
#include "host/utility/EUnzipCmd.h"
#include "host/utility/EZipCmd.h"
#include "platform/Win32.h"

#include "ZipTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

using namespace ziptest;
namespace fs = std::filesystem;

namespace {

// The ten exclusion patterns of a backup, written the way the archive step writes them.
const char* const kBackupExclusions =
    "\"*.old\" \"*.lst\" \"*.lck\" \"*.bak\" \"*.zip\" \"*.new\" \"*.bt_\"\"*.exe\"\"*.dll\"\"*.ocx\"";

// Item list of a tree: the root directory and everything below it, quoted,
// directories ending with a backslash (the form the saved-file list builds).
std::string ItemList(const std::string& root) {
    // The root comes first and ends with a backslash inside its quotes. A tree src holding a.btr
    // gives two items, "...\src\" and "...\src\a.btr".
    std::string list = "\"" + ToWin(root).Str() + "\\\"";
    for (const std::string& name : ListTree(root)) {
        std::string posix = root + "/" + name;
        // ListTree marks a directory with a trailing slash. It is taken off before the path is
        // converted and comes back as a backslash before the closing quote.
        const bool dir = posix.back() == '/';
        if (dir) posix.pop_back();
        list += " \"" + ToWin(posix).Str() + (dir ? "\\\"" : "\"");
    }
    return list;
}

// Names entries like the archive step: the root, a slash, the path below base.
struct Naming {
    Chaine base;  // Windows path of the saved directory
    Chaine root;  // e.g. "Dossiers\Société"
    // Compared with the entry count, to show that the callback runs once per entry.
    int calls = 0;
};

// Builds the entry name from the source path. With base ...\src and root D, the item
// ...\src\ZAV.1\a.btr gives D/ZAV.1/a.btr: the cut starts at the base length plus one to skip the
// separator. The base itself is no longer than base once its trailing separator is gone, so it
// gets the root alone. No slash is added for directories here, yet the archive lists them with
// one, so the command adds it.
int NameBelowBase(EZipNameRecord* record, void* user) {
    auto* naming = static_cast<Naming*>(user);
    ++naming->calls;
    Chaine source(record->sourcePath);
    source.RemoveTrailingSeparators();
    Chaine name = naming->root;
    if (source.Length() > naming->base.Length()) name += Chaine("\\") + source.Mid(naming->base.Length() + 1);
    name.Replace('\\', '/');
    std::strncpy(record->name, name.c_str(), sizeof record->name - 1);
    return 0;
}

// Records the reports in the order they arrive. A threshold of -1 lets the run go on to its end.
struct Progress {
    std::vector<std::pair<std::string, int>> files;
    std::vector<int> overall;
    int stopFileAt = -1;  // answer "stop" once a file reaches this percentage
    int stopOverallAt = -1;
};

// A nonzero return asks the command to stop. With stopFileAt at 30, a report of 29 returns 0 and
// one of 30 or more returns 1; the test for >= 0 keeps the default -1 from stopping at once.
int OnFile(const char* name, int percent, void* user) {
    auto* p = static_cast<Progress*>(user);
    p->files.emplace_back(name, percent);
    return p->stopFileAt >= 0 && percent >= p->stopFileAt;
}

int OnOverall(const char*, int percent, void* user) {
    auto* p = static_cast<Progress*>(user);
    p->overall.push_back(percent);
    return p->stopOverallAt >= 0 && percent >= p->stopOverallAt;
}

struct Messages {
    std::vector<std::pair<int, std::intptr_t>> seen;
};
// OnMessage gets no user pointer, so the test's collector is reached through this global. It
// points at a local of the running test and must be null again before that local goes away.
Messages* g_messages = nullptr;

// Keeps the message number and its second value, which carries a result code: 9 with the end
// message of a stopped run, 12 with a skipped item.
int OnMessage(int number, std::intptr_t, std::intptr_t v2, std::intptr_t, std::intptr_t, std::intptr_t, EZipCmd*) {
    if (g_messages != nullptr) g_messages->seen.emplace_back(number, v2);
    return 0;
}

std::set<std::string> EntryNames(const Chaine& archive, const char* password = nullptr) {
    EUnzipCmd unzip(archive, nullptr, nullptr);
    if (password != nullptr) {
        unzip.decryptFlag = 1;
        unzip.password = password;
    }
    // The qualifier is needed: inside this function the plain name finds this overload first and
    // hides the one in ziptest.
    return ziptest::EntryNames(unzip);
}

// A command set up as a backup sets it up, minus what each test changes.
struct ZipJob {
    EZipCmd cmd;
    std::string items;
    Chaine archive;
    Naming naming;
    Chaine comment, password;

    ZipJob(const TempDir& dir, const std::string& srcName, const char* root) {
        // Reads the tree from the disk now, so files written after the constructor are not in the
        // list.
        items = ItemList(dir.Posix(srcName));
        // The archive lies beside the source directory, not in it, so it cannot turn up in its own
        // item list.
        archive = dir.Win("out.zip");
        naming.base = dir.Win(srcName);
        naming.root = root;
        cmd.operation = EZipCmd::eZipAddItems;
        // The command is given the value of the member here, once. A test that wants another
        // destination sets archive and then cmd.archivePath again.
        cmd.archivePath = archive;
        cmd.itemList = items.c_str();
        cmd.level = 9;
        cmd.excludeFlag = 1;
        cmd.excludeList = kBackupExclusions;
        cmd.bufferSize = 131072;
        cmd.nameProc = NameBelowBase;
        // This is the address of a member, so a copied or moved ZipJob would still name entries
        // through the old object. The tests build each job in place.
        cmd.nameData = &naming;
    }
    void SetComment(const Chaine& text) {
        // The text goes into a member first, so that what the command is given lives as long as
        // the command and not just as long as the caller's temporary.
        comment = text;
        cmd.commentFlag = 1;
        cmd.comment = comment;
    }
    void SetPassword(const Chaine& text) {
        password = text;
        cmd.encryptFlag = 1;
        cmd.password = password;
    }
};

}  // namespace

TEST(ZipCmd, RoundTripKeepsTreeAccentedNamesCommentAndData) {
    TempDir dir;
    const std::string src = dir.Posix("Société");
    WriteFile(src + "/Infos.btr", SampleData(100000, 1));
    WriteFile(src + "/ZAV.1/Écritures.btr", SampleData(30000, 2));
    WriteFile(src + "/ZAV.1/vide.txt", "");
    // An empty directory comes back from extraction only if directories have entries of their own.
    fs::create_directories(src + "/Archives/Vide");

    ZipJob job(dir, "Société", "Dossiers\\Soci\xE9t\xE9");
    job.SetComment("Sauvegarde de la soci\xE9t\xE9 Durand");
    ASSERT_EQ(job.cmd.dzip(), 0);
    // Four directories (the root, Archives, Archives/Vide and ZAV.1) and three files make 7. The
    // parent "Dossiers" exists only inside the names and gets no entry.
    EXPECT_EQ(job.cmd.EntryCount(), 7);
    EXPECT_EQ(job.naming.calls, 7);

    const std::string root = "Dossiers/Soci\xE9t\xE9/";
    // The literal is split after \xC9 because c is a hex digit and would be read as part of the
    // escape. Names come back in Windows-1252 here, although the archive stores UTF-8.
    EXPECT_EQ(EntryNames(job.archive), (std::set<std::string>{root, root + "Archives/", root + "Archives/Vide/",
                                                              root + "Infos.btr", root + "ZAV.1/",
                                                              root + "ZAV.1/\xC9"
                                                                     "critures.btr",
                                                              root + "ZAV.1/vide.txt"}));

    // Names are stored in UTF-8 with the UTF-8 flag; the comment comes back.
    EXPECT_EQ(RunPython("import sys, zipfile\n"
                        "z = zipfile.ZipFile(sys.argv[1])\n"
                        "i = z.getinfo('Dossiers/Société/ZAV.1/Écritures.btr')\n"
                        "assert i.flag_bits & 0x800, 'no UTF-8 flag'\n"
                        "assert i.compress_type == zipfile.ZIP_DEFLATED\n"
                        "assert z.comment.decode('utf-8') == 'Sauvegarde de la société Durand', z.comment\n",
                        {dir.Posix("out.zip")}),
              0);
    EUnzipCmd reader(job.archive, nullptr, nullptr);
    ASSERT_EQ(reader.Test(), 0);
    EXPECT_EQ(reader.Comment(), Chaine("Sauvegarde de la soci\xE9t\xE9 Durand"));

    // Other tools accept it.
    std::string output;
    EXPECT_EQ(RunShell("unzip -t " + Quote(dir.Posix("out.zip")), &output), 0) << output;
    EXPECT_EQ(RunShell("7z t " + Quote(dir.Posix("out.zip")), &output), 0) << output;

    // Extracted again, the tree and the data are the same.
    EUnzipCmd unzip(job.archive, dir.Win("back"), "*");
    unzip.recurse = 1;
    ASSERT_EQ(unzip.Extract(), 0) << unzip.FailedEntry().Str();
    // The entry names carry the root, so the extracted tree lies under Dossiers/Société and is
    // compared from there.
    const std::string back = dir.Posix("back/Dossiers/Société");
    EXPECT_EQ(ListTree(back), ListTree(src));
    for (const char* file : {"/Infos.btr", "/ZAV.1/Écritures.btr", "/ZAV.1/vide.txt"})
        EXPECT_EQ(ReadFile(back + file), ReadFile(src + file)) << file;
}

TEST(ZipCmd, LevelNineCompressesHarderThanLevelOne) {
    TempDir dir;
    WriteFile(dir.Posix("src/data.btr"), SampleData(400000, 3));
    std::map<int, std::uint64_t> sizes;
    // Both runs write the same out.zip, the second replacing the first, so the size is noted
    // inside the loop.
    for (const int level : {1, 9}) {
        ZipJob job(dir, "src", "D");
        job.cmd.level = level;
        ASSERT_EQ(job.cmd.dzip(), 0);
        EUnzipCmd unzip(job.archive, nullptr, nullptr);
        EUnzipEntryInfo info{};
        // Entry 0 is the root directory D/, so the single file is entry 1. Method 8 is Deflate.
        ASSERT_EQ(unzip.GetEntryInfo(1, info), 0);
        ASSERT_STREQ(info.name, "D/data.btr");
        EXPECT_EQ(info.method, 8u);
        EXPECT_EQ(info.size, 400000u);
        sizes[level] = info.compressedSize;
    }
    EXPECT_LT(sizes[9], sizes[1]);
}

TEST(ZipCmd, LeavesOutTheTenExcludedKindsIgnoringCase) {
    TempDir dir;
    // From *.bt_ on, the patterns follow one another without a space, so g.bt_, h.EXE, i.dll and
    // j.ocx check that quotes alone separate them. The second row holds near misses: x.news must
    // not match *.new, and old has no dot.
    for (const char* name : {"a.old", "b.LST", "c.lck", "d.bak", "e.Zip", "f.new", "g.bt_", "h.EXE", "i.dll", "j.ocx",
                             "Infos.btr", "bak.txt", "x.news", "y.bt", "old"})
        WriteFile(dir.Posix(std::string("src/") + name), "x");
    WriteFile(dir.Posix("src/Archive.old/k.btr"), "a directory's name is not a file's");
    ZipJob job(dir, "src", "D");
    ASSERT_EQ(job.cmd.dzip(), 0);
    EXPECT_EQ(EntryNames(job.archive), (std::set<std::string>{"D/", "D/Infos.btr", "D/bak.txt", "D/x.news", "D/y.bt",
                                                              "D/old", "D/Archive.old/", "D/Archive.old/k.btr"}));
}

TEST(ZipCmd, NamesDefaultToThePathWhenTheCallbackGivesNone) {
    TempDir dir;
    WriteFile(dir.Posix("src/a.txt"), "a");
    ZipJob job(dir, "src", "");
    // Leaves record->name as it was, which makes the command fall back on the source path. The
    // root given to the job plays no part, since NameBelowBase is replaced.
    job.cmd.nameProc = [](EZipNameRecord* record, void*) {
        EXPECT_EQ(record->flags & 1u, 1u);
        return 0;
    };
    ASSERT_EQ(job.cmd.dzip(), 0);
    std::string expected = dir.Posix("src/a.txt").substr(1);  // without the leading '/' of Z:\ .
    EXPECT_EQ(EntryNames(job.archive).count(expected), 1u);
}

TEST(ZipCmd, PasswordEncryptsEveryFileWithAes) {
    TempDir dir;
    WriteFile(dir.Posix("src/Infos.btr"), SampleData(50000, 4));
    WriteFile(dir.Posix("src/ZAV.1/a.btr"), SampleData(5000, 5));
    ZipJob job(dir, "src", "Dossiers\\Durand");
    job.SetPassword(
        "S\xE9"
        "curit\xE9"
        "42");
    ASSERT_EQ(job.cmd.dzip(), 0);

    EUnzipCmd list(job.archive, nullptr, nullptr);
    int count = 0;
    ASSERT_EQ(list.Count(count), 0);
    // The directories Dossiers/Durand/ and its ZAV.1/, plus the two files.
    ASSERT_EQ(count, 4);
    for (int i = 0; i < count; ++i) {
        EUnzipEntryInfo info{};
        ASSERT_EQ(list.GetEntryInfo(i, info), 0);
        // Files must be encrypted and directories must not be, so the two flags are always
        // opposite.
        EXPECT_EQ(info.encrypted != 0, info.isDirectory == 0) << info.name;
    }

    struct Case {
        const char* password;
        int result;
    };
    // The right password gives 0, none at all gives 49 and a wrong one 44, so a caller can tell a
    // missing password from a bad one. The wrong one differs from the right one in its accents and
    // its capital.
    for (const Case c : {Case{"S\xE9"
                              "curit\xE9"
                              "42",
                              0},
                         Case{nullptr, 49}, Case{"securite42", 44}}) {
        EUnzipCmd test(job.archive, nullptr, nullptr);
        test.decryptFlag = c.password != nullptr;
        test.password = c.password;
        EXPECT_EQ(test.Test(), c.result) << (c.password ? c.password : "(none)");
    }
    EUnzipCmd unzip(job.archive, dir.Win("back"), "*");
    unzip.recurse = 1;
    unzip.decryptFlag = 1;
    unzip.password =
        "S\xE9"
        "curit\xE9"
        "42";
    ASSERT_EQ(unzip.Extract(), 0);
    EXPECT_EQ(ReadFile(dir.Posix("back/Dossiers/Durand/ZAV.1/a.btr")), SampleData(5000, 5));

    std::string output;
    // The shell gets the password in UTF-8, while the commands above take it as Windows-1252
    // bytes; 7z must still open the archive.
    EXPECT_EQ(RunShell("7z t -p" + Quote("Sécurité42") + " " + Quote(dir.Posix("out.zip")), &output), 0) << output;
    EXPECT_NE(RunShell("7z t -pwrong " + Quote(dir.Posix("out.zip")), &output), 0) << output;
}

TEST(ZipCmd, EmptyPasswordMeansNoEncryption) {
    TempDir dir;
    WriteFile(dir.Posix("src/a.btr"), "data");
    ZipJob job(dir, "src", "D");
    // SetPassword still sets encryptFlag to 1, so the command has to look at the password itself
    // and ignore the flag when it is empty.
    job.SetPassword("");
    ASSERT_EQ(job.cmd.dzip(), 0);
    EUnzipCmd unzip(job.archive, nullptr, nullptr);
    EUnzipEntryInfo info{};
    ASSERT_EQ(unzip.GetEntryInfo(1, info), 0);
    EXPECT_EQ(info.encrypted, 0u);
}

TEST(ZipCmd, ReportsProgressAsTheDataGoesThrough) {
    TempDir dir;
    WriteFile(dir.Posix("src/big.btr"), SampleData(3 << 20, 6));
    WriteFile(dir.Posix("src/small.btr"), SampleData(1000, 7));
    ZipJob job(dir, "src", "D");
    Progress progress;
    job.cmd.fileProgress = OnFile;
    job.cmd.fileProgressData = &progress;
    job.cmd.overallProgress = OnOverall;
    job.cmd.overallProgressData = &progress;
    ASSERT_EQ(job.cmd.dzip(), 0);

    std::map<std::string, std::vector<int>> perFile;
    // Grouping by name keeps the order of the reports within each file, which the sorted check
    // below relies on.
    for (const auto& [name, percent] : progress.files) perFile[name].push_back(percent);
    const std::vector<int>& big = perFile["D/big.btr"];
    ASSERT_GE(big.size(), 10u) << "several reports inside one large file";
    EXPECT_EQ(big.front(), 0);
    EXPECT_EQ(big.back(), 100);
    EXPECT_TRUE(std::is_sorted(big.begin(), big.end()));
    EXPECT_EQ(perFile["D/small.btr"].back(), 100);

    ASSERT_FALSE(progress.overall.empty());
    EXPECT_TRUE(std::is_sorted(progress.overall.begin(), progress.overall.end()));
    EXPECT_EQ(progress.overall.back(), 100);
    // The overall 100 may come once, at the very end. The next check wants at least ten values
    // strictly between 0 and 90, so a bar that jumps from start to finish fails.
    EXPECT_EQ(std::count(progress.overall.begin(), progress.overall.end(), 100), 1);
    EXPECT_GE(std::count_if(progress.overall.begin(), progress.overall.end(), [](int p) { return p > 0 && p < 90; }),
              10);
}

TEST(ZipCmd, AStopFromEitherCallbackEndsWithNineAndLeavesNoArchive) {
    for (const bool byFile : {true, false}) {
        TempDir dir;
        WriteFile(dir.Posix("src/big.btr"), SampleData(3 << 20, 8));
        // Four bytes against the 3 MiB of big.btr, so 30 percent of the whole is reached inside
        // big.btr as well.
        WriteFile(dir.Posix("src/z.btr"), "last");
        ZipJob job(dir, "src", "D");
        Progress progress;
        (byFile ? progress.stopFileAt : progress.stopOverallAt) = 30;
        job.cmd.fileProgress = OnFile;
        job.cmd.fileProgressData = &progress;
        job.cmd.overallProgress = OnOverall;
        job.cmd.overallProgressData = &progress;
        Messages messages;
        g_messages = &messages;
        job.cmd.messageProc = OnMessage;
        EXPECT_EQ(job.cmd.dzip(), 9);
        g_messages = nullptr;
        // Neither out.zip nor a temporary archive may remain.
        EXPECT_EQ(ListTree(dir.Posix()), (std::vector<std::string>{"src/", "src/big.btr", "src/z.btr"}));
        EXPECT_LT(progress.files.back().second, 100) << "stopped inside the large file";
        EXPECT_EQ(messages.seen, (std::vector<std::pair<int, std::intptr_t>>{{EZipCmd::eMsgEnd, 9}}));
    }
}

TEST(ZipCmd, DestinationsThatCannotBeWritten) {
    TempDir dir;
    WriteFile(dir.Posix("src/a.btr"), "data");
    WriteFile(dir.Posix("plain"), "not a directory");
    WriteFile(dir.Posix("locked.zip"), "old content");
    // Renaming over a file needs write permission on its directory, not on the file, so mode 0444
    // by itself would not prevent a replacement; the command has to refuse it.
    chmod(dir.Posix("locked.zip").c_str(), 0444);
    struct Case {
        const char* archive;
        int result;
    };
    // In turn: no such directory, a plain file where a directory is needed, a read-only archive,
    // and a destination that is itself a directory.
    for (const Case c :
         {Case{"missing/out.zip", 15}, Case{"plain/out.zip", 15}, Case{"locked.zip", 15}, Case{"src", 15}}) {
        ZipJob job(dir, "src", "D");
        job.archive = dir.Win(c.archive);
        job.cmd.archivePath = job.archive;
        EXPECT_EQ(job.cmd.dzip(), c.result) << c.archive;
    }
    EXPECT_EQ(ReadFile(dir.Posix("locked.zip")), "old content");
    EXPECT_EQ(ListTree(dir.Posix()), (std::vector<std::string>{"locked.zip", "plain", "src/", "src/a.btr"}));

    // An archive another program holds open without sharing is not replaced under it.
    WriteFile(dir.Posix("held.zip"), "held content");
    // Share mode 0 denies other opens for as long as the handle lives.
    HANDLE const holder = CreateFileA(dir.Win("held.zip"), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    ZipJob job(dir, "src", "D");
    job.archive = dir.Win("held.zip");
    job.cmd.archivePath = job.archive;
    EXPECT_EQ(job.cmd.dzip(), 15);
    CloseHandle(holder);
    EXPECT_EQ(ReadFile(dir.Posix("held.zip")), "held content");
    // The same job succeeds once the handle is closed, which shows that the handle was the
    // obstacle and that a failed command can be run again.
    EXPECT_EQ(job.cmd.dzip(), 0);
}

TEST(ZipCmd, AWriteFailureEndsWithFourteenAndLeavesNoArchive) {
    TempDir dir;
    WriteFile(dir.Posix("src/big.btr"), SampleData(1 << 20, 9) + std::string(1 << 20, 'x'));
    std::string random;
    // A multiplicative sequence: the product wraps at 32 bits and its top byte is kept, giving 0,
    // 158, 60 for i = 0, 1, 2. The archive has to outgrow the 256 KiB limit set below, or no write
    // would fail.
    for (unsigned i = 0; i < (1u << 20); ++i) random += static_cast<char>((i * 2654435761u) >> 24);
    WriteFile(dir.Posix("src/random.bin"), random);
    WriteFile(dir.Posix("out.zip"), "the earlier archive");
    // A file-size limit stands for a full disk: writes past it fail with EFBIG.
    const pid_t child = fork();
    // The limit is set in a child process because it applies to the whole process and would also
    // hit the later tests.
    if (child == 0) {
        // By default SIGXFSZ kills the process; when it is ignored, the write returns an error
        // that the command can report.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{256 * 1024, 256 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        ZipJob job(dir, "src", "D");
        // _exit hands the result over as the exit status and runs no destructors or exit handlers,
        // which belong to the parent's copy of the test.
        _exit(job.cmd.dzip());
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 14);
    EXPECT_EQ(ListTree(dir.Posix()), (std::vector<std::string>{"out.zip", "src/", "src/big.btr", "src/random.bin"}));
    EXPECT_EQ(ReadFile(dir.Posix("out.zip")), "the earlier archive");
}

// The check sees the complete new archive beside the destination, before it
// replaces anything; a refusal keeps the earlier archive and leaves nothing behind.
TEST(ZipCmd, TheCheckDecidesWhetherTheNewArchiveReplacesTheEarlierOne) {
    TempDir dir;
    WriteFile(dir.Posix("src/a.btr"), SampleData(300000, 3));
    WriteFile(dir.Posix("out.zip"), "the earlier archive");
    struct Check {
        int answer;
        std::string seen;
        bool readable = false;
        // Opens the temporary archive with a full test while dzip() is still waiting for the
        // answer, so it must already be complete and readable. It is static so that it can serve
        // as a plain callback.
        static int Run(char const* temporary, void* data) {
            auto* check = static_cast<Check*>(data);
            check->seen = temporary;
            EUnzipCmd unzip(temporary, nullptr, nullptr);
            unzip.operation = EUnzipCmd::eUnzipTest;
            check->readable = unzip.dunzip() == EUnzipCmd::eOk;
            return check->answer;
        }
    };
    // The refusal comes first, while out.zip still holds the earlier text; in the other order the
    // new archive would already have replaced it.
    for (const int answer : {1, 0}) {
        ZipJob job(dir, "src", "D");
        Check check{answer, {}};
        job.cmd.checkProc = &Check::Run;
        job.cmd.checkData = &check;
        // Any refusal is reported as 3; the callback's own value, 1 here, is not passed on.
        EXPECT_EQ(job.cmd.dzip(), answer == 0 ? 0 : 3);
        EXPECT_TRUE(check.readable);
        // rfind from position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(check.seen.rfind(dir.Win("out.zip.zav-tmp-").Str(), 0), 0u) << check.seen;
        EXPECT_EQ(ListTree(dir.Posix()), (std::vector<std::string>{"out.zip", "src/", "src/a.btr"}));
        if (answer != 0) {
            EXPECT_EQ(ReadFile(dir.Posix("out.zip")), "the earlier archive");
        }
    }
    EXPECT_EQ(ReadFile(dir.Posix("out.zip")).compare(0, 2, "PK"), 0);
}

// A run removes the temporary archives that killed runs of its user left beside its
// destination (they start with a ZIP signature from their creation on), and never
// one that a live run holds, another user's file, or a file of that name that is
// not an archive.
TEST(ZipCmd, StaleTemporaryArchivesGoLiveOnesStay) {
    TempDir dir;
    const std::string zipStart("PK\x03\x04", 4);
    WriteFile(dir.Posix("src/a.btr"), "data");
    WriteFile(dir.Posix("out.zip.zav-tmp-AAAAAA"), zipStart + "left by a killed run");
    WriteFile(dir.Posix("out.zip.zav-tmp-EEEEEE"), zipStart);  // killed right after its creation
    WriteFile(dir.Posix("out.zip.zav-tmp-BBBBBB"), zipStart + "a live run");
    WriteFile(dir.Posix("out.zip.zav-tmp-NOTZIP"), "the user's own notes");
    // Creating a file as another user needs root, so that part is left out otherwise. The
    // directory is opened to all with mode 01777 so that nobody can write in it.
    const bool asRoot = geteuid() == 0;
    if (asRoot) {  // another local user plants archives of that name in a shared directory
        chmod(dir.Posix().c_str(), 01777);
        ASSERT_EQ(RunShell("setpriv --reuid=nobody --regid=nogroup --clear-groups sh -c " +
                           Quote("printf 'PK\\003\\004other' > " + Quote(dir.Posix("out.zip.zav-tmp-OTHER1")))),
                  0);
    }
    WriteFile(dir.Posix("other.zip.zav-tmp-CCCCCC"), "another destination's");
    // Seven characters after the prefix, where the temporary names have six.
    WriteFile(dir.Posix("out.zip.zav-tmp-toolong"), "not of the pattern");
    const pid_t live = fork();
    if (live == 0) {
        const int fd = open(dir.Posix("out.zip.zav-tmp-BBBBBB").c_str(), O_RDONLY);
        // The lock lives in another process and lasts until that process is killed. A shared lock
        // is enough to make an exclusive request fail.
        flock(fd, LOCK_SH);
        pause();
        _exit(0);
    }
    for (int i = 0; i < 200; ++i) {  // until the holder holds
        const int probe = open(dir.Posix("out.zip.zav-tmp-BBBBBB").c_str(), O_RDONLY);
        // Being refused the exclusive lock means that the child has its own. If the probe does get
        // it, close() releases it so that the child can proceed. The wait ends after about a
        // second, 200 times 5 ms.
        const bool held = flock(probe, LOCK_EX | LOCK_NB) != 0;
        close(probe);
        if (held) break;
        usleep(5000);
    }
    ZipJob job(dir, "src", "D");
    EXPECT_EQ(job.cmd.dzip(), 0);
    // Killed only after dzip() has returned, so the lock was held during the whole run.
    kill(live, SIGKILL);
    waitpid(live, nullptr, 0);
    std::vector<std::string> kept{"other.zip.zav-tmp-CCCCCC", "out.zip", "out.zip.zav-tmp-BBBBBB",
                                  "out.zip.zav-tmp-NOTZIP"};
    // ListTree's order puts capitals before small letters, so this name goes between NOTZIP and
    // toolong.
    if (asRoot) kept.push_back("out.zip.zav-tmp-OTHER1");
    kept.insert(kept.end(), {"out.zip.zav-tmp-toolong", "src/", "src/a.btr"});
    EXPECT_EQ(ListTree(dir.Posix()), kept);
    if (asRoot) {
        EXPECT_EQ(ReadFile(dir.Posix("out.zip.zav-tmp-OTHER1")), zipStart + "other");
    }
}

TEST(ZipCmd, BadRecordsAndEmptyListsAreRefused) {
    TempDir dir;
    WriteFile(dir.Posix("src/a.btr"), "data");
    // A named string, because the table below keeps a bare pointer into it.
    const std::string missingOnly = "\"" + dir.Win("nothing.btr").Str() + "\"";
    struct Case {
        const char* what;
        int operation;
        int level;
        bool noArchive;
        // Null keeps the job's own list.
        const char* items;
        int result;
    };
    // Faults in the record itself give 16; a valid record whose items are all missing gives 12.
    const Case cases[] = {
        {"unknown operation", 3, 9, false, nullptr, 16},
        {"no archive", EZipCmd::eZipAddItems, 9, true, nullptr, 16},
        {"bad level", EZipCmd::eZipAddItems, 10, false, nullptr, 16},
        {"only missing items", EZipCmd::eZipAddItems, 9, false, missingOnly.c_str(), 12},
    };
    for (const Case& c : cases) {
        ZipJob job(dir, "src", "D");
        job.cmd.operation = c.operation;
        job.cmd.level = c.level;
        if (c.noArchive) job.cmd.archivePath = nullptr;
        if (c.items != nullptr) job.cmd.itemList = c.items;
        EXPECT_EQ(job.cmd.dzip(), c.result) << c.what;
    }
    EXPECT_FALSE(Exists(dir.Posix("out.zip")));
}

TEST(ZipCmd, ReplacesAnExistingArchiveAndSkipsVanishedItems) {
    TempDir dir;
    WriteFile(dir.Posix("src/a.btr"), "data");
    WriteFile(dir.Posix("out.zip"), "an older file that is not even an archive");
    ZipJob job(dir, "src", "D");
    job.items += " \"" + dir.Win("src").Str() + "\\gone.btr\"";
    // Appending may move the string's storage, so the pointer must be taken again.
    job.cmd.itemList = job.items.c_str();
    Messages messages;
    g_messages = &messages;
    job.cmd.messageProc = OnMessage;
    EXPECT_EQ(job.cmd.dzip(), 0);
    g_messages = nullptr;
    // One missing item is reported with code 12 while the run still returns 0. The exact
    // comparison also shows that a successful run sends no end message.
    EXPECT_EQ(messages.seen, (std::vector<std::pair<int, std::intptr_t>>{{EZipCmd::eMsgSkipped, 12}}));
    EXPECT_EQ(EntryNames(job.archive), (std::set<std::string>{"D/", "D/a.btr"}));
}
