/*
 * Checks the list of files chosen for a backup, from selection to the entry in the event log.
 * AddFile fills a sorted list without duplicates, LockFiles then opens and holds the files,
 * UnlockFiles or UnlockFile lets them go, and UpdateEventLog finally records the backup in the
 * event logs that were released. LockFiles either holds what it can find or fails, names the file
 * in the way and keeps nothing. The tests observe this from outside with LockHolder, which tries
 * to take the same file and reports through Held whether it succeeded.
 */
#include "backup/ESavedFiles.h"

#include "BackupTestSupport.h"
#include "fixtures/InstallationFixture.h"
#include "host/eventlog/EEventLog.h"
#include "host/folders/FolderOperationLock.h"
#include "platform/Win32.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <unistd.h>

using backuptest::LockHolder;
using zavtest::InstallationFixture;

namespace {

// Gives each test a work directory under two spellings: dir for the calls being tested, posixDir
// for the test's own access to the disk. Both must denote the same place, or the tests would lock
// one file and probe another.
class BackupSavedFiles : public ::testing::Test {
protected:
    void SetUp() override {
        backuptest::InstallStrings();
        ASSERT_TRUE(inst.Ok()) << inst.Error().Str();
        dir = inst.Special(21) + "\\Work";
        posixDir = inst.Posix(dir);
    }
    Chaine Path(char const* name) const { return dir + "\\" + name; }
    std::string Posix(char const* name) const {
        std::string path = posixDir + "/" + name;
        for (char& c : path)
            if (c == '\\') c = '/';
        return path;
    }
    // Creates the file on disk and returns the spelling AddFile expects. The name may include a
    // subdirectory.
    Chaine Touch(char const* name, std::string const& content = "data") {
        InstallationFixture::WriteFile(Posix(name), content);
        return Path(name);
    }

    InstallationFixture inst;
    Chaine dir;
    std::string posixDir;
};

TEST_F(BackupSavedFiles, EntriesAreUniqueIgnoringCaseAndSortedByBytes) {
    ESavedFiles files;
    EXPECT_TRUE(files.AddFile("C:\\D\\a.btr", "a.btr", "R"));
    Chaine const listAfterFirst = files.GetFullPathsList();
    // A refused duplicate must also leave the built path list untouched, which the comparison
    // below verifies.
    EXPECT_FALSE(files.AddFile("C:\\D\\a.btr", "a.btr", "R"));
    EXPECT_FALSE(files.AddFile("c:\\d\\A.BTR", "A.BTR", "R"));
    EXPECT_EQ(files.GetFullPathsList(), listAfterFirst);

    // Duplicates are found wherever they would sort (not only next to their twin).
    EXPECT_TRUE(files.AddFile("C:\\D\\B.btr", "", ""));
    EXPECT_TRUE(files.AddFile("C:\\D\\Z.btr", "", ""));
    EXPECT_TRUE(files.AddFile("C:\\D\\_x", "", ""));
    // In byte order this path would go last, since c (0x63) follows C (0x43), yet its twin B.btr
    // stands first. Looking only at the neighbours of the insertion point would miss it.
    EXPECT_FALSE(files.AddFile("c:\\d\\b.BTR", "", ""));
    // The .ewn extension is refused in any case, even though no c.EWN is listed; an empty path is
    // refused too.
    EXPECT_FALSE(files.AddFile("C:\\D\\b.ewn", "", ""));
    EXPECT_FALSE(files.AddFile("C:\\D\\c.EWN", "", ""));
    EXPECT_FALSE(files.AddFile("", "x", "y"));

    PUniqueT<EFileBackup> const& list = files.FilesList();
    std::vector<std::string> paths;
    for (EFileBackup const& entry : list) paths.push_back(entry.PathAbs().Str());
    // Byte order puts B (0x42) before Z (0x5A), _ (0x5F) and a (0x61); an order ignoring case
    // would start with a.btr.
    EXPECT_EQ(paths, (std::vector<std::string>{"C:\\D\\B.btr", "C:\\D\\Z.btr", "C:\\D\\_x", "C:\\D\\a.btr"}));
    EXPECT_EQ(list[3].Root(), "R");
    // Fatal, because the next line dereferences the result. The search ignores case but returns
    // the entry as it was first spelled.
    ASSERT_NE(files.FindPath("c:\\D\\z.BTR"), nullptr);
    EXPECT_EQ(files.FindPath("c:\\D\\z.BTR")->PathAbs(), "C:\\D\\Z.btr");
    EXPECT_EQ(files.FindPath("C:\\D\\nothing"), nullptr);

    // A copy changes on its own.
    ESavedFiles copy(files);
    EXPECT_TRUE(copy.AddFile("C:\\D\\new.btr", "", ""));
    EXPECT_EQ(copy.FilesList().GetSize(), 5);
    EXPECT_EQ(files.FilesList().GetSize(), 4);
    EXPECT_EQ(files.FindPath("C:\\D\\new.btr"), nullptr);
    // Succeeds only if the copy did not leave the path in duplicate bookkeeping shared with the
    // original.
    EXPECT_TRUE(files.AddFile("C:\\D\\new.btr", "", ""));
}

TEST_F(BackupSavedFiles, FullPathsListQuotesFilesAndMarksDirectories) {
    Touch("Folder\\Infos.btr");
    ESavedFiles files;
    Chaine const folder = Path("Folder");
    ASSERT_TRUE(files.AddFile(folder, "", "Dossiers\\Folder"));
    ASSERT_TRUE(files.AddFile(folder + "\\Infos.btr", "Infos.btr", "Dossiers\\Folder"));
    ASSERT_TRUE(files.AddFile(Path("missing.btr"), "missing.btr", ""));
    // Items are quoted and separated by one space. An existing file is written as it is; the
    // directory gets a final backslash, and so does the path that is not on disk.
    Chaine const expected = "\"" + folder + "\\\" \"" + folder + "\\Infos.btr\" \"" + Path("missing.btr") + "\\\"";
    EXPECT_EQ(files.GetFullPathsList(), expected);

    PTableau<Chaine> configuration, folders;
    files.GetListRepSauvegardes(configuration, folders);
    EXPECT_TRUE(configuration.IsEmpty());
    ASSERT_EQ(folders.GetSize(), 1);
    EXPECT_EQ(folders[0], folder);

    // Reset forgets the entries and directories, not the item list already built.
    files.Reset();
    EXPECT_TRUE(files.FilesList().IsEmpty());
    // The folders array still holds an item from the first call, so finding it empty shows that
    // the call replaces the content of its output arrays.
    files.GetListRepSauvegardes(configuration, folders);
    EXPECT_TRUE(folders.IsEmpty());
    EXPECT_EQ(files.GetFullPathsList(), expected);
}

TEST_F(BackupSavedFiles, OnlyFilesDirectlyInASpecialDirectoryMakeAConfigurationDirectory) {
    Chaine const shared = inst.Special(3);
    ESavedFiles files;
    // Lies one level below the special directory, so it does not count as being directly in it.
    files.AddFile(shared + "\\Config\\app.ini", "Config\\app.ini", "");
    PTableau<Chaine> configuration, folders;
    files.GetListRepSauvegardes(configuration, folders);
    EXPECT_TRUE(configuration.IsEmpty());

    files.AddFile(shared + "\\top.ini", "top.ini", "");
    // A second file in the same directory must not add that directory twice.
    files.AddFile(shared + "\\other.ini", "other.ini", "");
    files.GetListRepSauvegardes(configuration, folders);
    ASSERT_EQ(configuration.GetSize(), 1);
    EXPECT_TRUE(configuration[0].EqualsNoCase(shared));
}

TEST_F(BackupSavedFiles, FindLikeSearchesInSortedOrder) {
    ESavedFiles files;
    files.AddFile("C:\\D\\c.Btr", "", "");
    files.AddFile("C:\\D\\a.txt", "", "");
    files.AddFile("C:\\D\\B.btr", "", "");
    // Sorted, the list is B.btr, a.txt, c.Btr. Both .btr files match whatever their case, and the
    // lowest index wins although c.Btr was added first.
    int const found = files.FindLike(".bTR");
    ASSERT_EQ(found, 0);
    EXPECT_EQ(files.FilesList()[0].PathAbs(), "C:\\D\\B.btr");
    EXPECT_EQ(files.FindLike("nothing"), -1);
}

TEST_F(BackupSavedFiles, DirectoriesAndNeverLockedFilesAreNotOpened) {
    Chaine const old = Touch("x.old");
    // Takes the file beforehand: had LockFiles tried to open x.old, it would have failed.
    LockHolder holder(Posix("x.old"));
    ASSERT_TRUE(holder.Held());
    ESavedFiles files;
    files.AddFile(dir, "", "");
    files.AddFile(old, "x.old", "");
    // Starts non-empty to show that a successful call clears it.
    Chaine locked = "before";
    EXPECT_TRUE(files.LockFiles(locked));
    EXPECT_TRUE(locked.IsEmpty());
}

TEST_F(BackupSavedFiles, EveryFileStaysHeldUntilReleased) {
    Chaine const data = Touch("data.btr");
    Chaine const readme = Touch("readme.txt");
    ESavedFiles files;
    files.AddFile(data, "data.btr", "");
    files.AddFile(readme, "readme.txt", "");
    Chaine locked;
    ASSERT_TRUE(files.LockFiles(locked));

    // The temporary tries to take the file and lets go at the end of the statement, so these
    // probes do not disturb the later steps.
    EXPECT_FALSE(LockHolder(Posix("data.btr")).Held());
    EXPECT_FALSE(LockHolder(Posix("readme.txt")).Held());
    EXPECT_GE(files.HeldDescriptor(readme), 0);
    // Unlike FindPath, this lookup respects case.
    EXPECT_EQ(files.HeldDescriptor(Chaine(readme).MakeUpper()), -1);  // only as listed

    // Copies share the held handles: releasing through one releases them all.
    ESavedFiles copy(files);
    // The later UnlockFile on the original returns false because nothing is left for it to
    // release.
    copy.UnlockFiles();
    EXPECT_TRUE(LockHolder(Posix("data.btr")).Held());
    EXPECT_TRUE(LockHolder(Posix("readme.txt")).Held());
    EXPECT_FALSE(files.UnlockFile(data));
}

// Gone since the selection: skipped (the archive step names it), the rest held.
TEST_F(BackupSavedFiles, AFileGoneSinceTheSelectionIsSkipped) {
    Touch("data.btr");
    Touch("gone.txt");
    ESavedFiles files;
    files.AddFile(Path("data.btr"), "data.btr", "");
    files.AddFile(Path("gone.txt"), "gone.txt", "");
    // Must come after AddFile and before LockFiles to reproduce a file vanishing between the two.
    ASSERT_EQ(::unlink(Posix("gone.txt").c_str()), 0);
    Chaine locked;
    EXPECT_TRUE(files.LockFiles(locked));
    EXPECT_TRUE(locked.IsEmpty());
    EXPECT_FALSE(LockHolder(Posix("data.btr")).Held());
    files.UnlockFiles();
}

// A list long enough to be opened on several threads keeps the rules of one taken file
// after the other: a file gone is passed over, one held elsewhere is waited for and then
// named, and after that failure nothing of the list stays held.
TEST_F(BackupSavedFiles, AManyFileListIsHeldByTheSameRules) {
    constexpr int kFiles = 1500;
    ESavedFiles files;
    for (int i = 0; i < kFiles; ++i) {
        // Starting at 10000 keeps the numbers five digits wide, so byte order equals numeric order
        // and f11200 is entry 1200 of the list.
        std::string const name = "many\\f" + std::to_string(10000 + i) + ".txt";
        ASSERT_TRUE(files.AddFile(Touch(name.c_str()), name.c_str(), ""));
    }
    ASSERT_EQ(::unlink(Posix("many\\f10007.txt").c_str()), 0);
    Chaine locked;
    {
        // Lives only in this block: its end frees the file so that the second LockFiles can
        // succeed.
        LockHolder holder(Posix("many\\f11200.txt"));
        ASSERT_TRUE(holder.Held());
        auto const start = std::chrono::steady_clock::now();
        EXPECT_FALSE(files.LockFiles(locked));
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1450));
        EXPECT_EQ(locked, Path("many\\f11200.txt"));
        EXPECT_EQ(files.GetLockError(), 32);
        // Samples the first file, the one just before the failure and the last one. The file in
        // the way is left out, as holder still has it.
        for (char const* name : {"many\\f10000.txt", "many\\f11199.txt", "many\\f11499.txt"})
            EXPECT_TRUE(LockHolder(Posix(name)).Held()) << name;
    }
    // The same object can be used again after a failure, without Reset or adding the files anew.
    ASSERT_TRUE(files.LockFiles(locked));
    int held = 0;
    // Each comparison adds 0 or 1, giving 1499 of 1500: the deleted file keeps its place in the
    // list but has no descriptor.
    for (std::size_t i = 0; i < files.Count(); ++i) held += files.HeldDescriptorAt(i) >= 0;
    EXPECT_EQ(held, kFiles - 1);
    EXPECT_EQ(files.HeldDescriptor(Path("many\\f10007.txt")), -1);
    EXPECT_FALSE(LockHolder(Posix("many\\f11499.txt")).Held());
    files.UnlockFiles();
    EXPECT_TRUE(LockHolder(Posix("many\\f11499.txt")).Held());
}

// The restore's own journal of a pending run is never listed; a user's file of that
// name (any case), or another .jnl, is listed as any file.
TEST_F(BackupSavedFiles, OnlyALiveRestoreJournalIsLeftOut) {
    // One file to create and whether AddFile should accept it.
    struct Case {
        char const* name;
        char const* content;
        bool listed;
    };
    // A file is left out when both conditions hold: the name is ZavRestore.jnl in any case, and
    // the content begins with ZAVRESTORE followed by a tab. The fourth row lacks the tab and the
    // last has another name, so both are listed.
    Case const cases[] = {
        {"ZavRestore.jnl", "ZAVRESTORE\t1\trun\nS\tInfos.btr\n", false},
        {"sub\\ZAVRESTORE.JNL", "ZAVRESTORE\t", false},
        {"notes\\ZavRestore.jnl", "mes notes de restauration", true},
        {"short\\ZavRestore.jnl", "ZAVRESTORE", true},
        {"other.jnl", "ZAVRESTORE 1", true},
        {"journal.txt", "ZAVRESTORE\t1\t", true},
    };
    ESavedFiles files;
    for (Case const& c : cases) {
        Touch(c.name, c.content);
        EXPECT_EQ(files.AddFile(Path(c.name), c.name, ""), c.listed) << c.name;
        EXPECT_EQ(files.FindPath(Path(c.name)) != nullptr, c.listed) << c.name;
    }
    // Leaving the journal out is silent.
    EXPECT_TRUE(files.Warnings().IsEmpty());
}

TEST_F(BackupSavedFiles, UnlockFileReleasesOneFile) {
    Chaine const data = Touch("one.btr");
    ESavedFiles files;
    files.AddFile(data, "one.btr", "");
    Chaine locked;
    ASSERT_TRUE(files.LockFiles(locked));
    EXPECT_TRUE(files.UnlockFile(data));
    EXPECT_TRUE(LockHolder(Posix("one.btr")).Held());
    // A second release finds nothing held and says so.
    EXPECT_FALSE(files.UnlockFile(data));
}

TEST_F(BackupSavedFiles, AFileHeldElsewhereFailsAfterFourAttempts) {
    Chaine const first = Touch("a.btr");
    Chaine const held = Touch("b.txt");
    LockHolder holder(Posix("b.txt"));
    ASSERT_TRUE(holder.Held());
    ESavedFiles files;
    // a.btr sorts before b.txt, so it comes first in the list and shows whether a later failure
    // gives back earlier files.
    files.AddFile(first, "a.btr", "");
    files.AddFile(held, "b.txt", "");

    Chaine locked;
    auto const start = std::chrono::steady_clock::now();
    EXPECT_FALSE(files.LockFiles(locked));
    auto const elapsed = std::chrono::steady_clock::now() - start;
    // Four attempts have three pauses between them, 1500 ms in all; the bound leaves 50 ms for
    // timer tolerance.
    EXPECT_GE(elapsed, std::chrono::milliseconds(1450));  // three pauses of 500 ms
    EXPECT_LT(elapsed, std::chrono::milliseconds(5000));
    EXPECT_EQ(locked, held);
    EXPECT_EQ(files.GetLockError(), 32);
    // Nothing taken before the failure stays held.
    EXPECT_TRUE(LockHolder(Posix("a.btr")).Held());
}

TEST_F(BackupSavedFiles, LockingWaitsForAFolderOperation) {
    Touch("w.btr");
    ESavedFiles files;
    files.AddFile(Path("w.btr"), "w.btr", "");
    auto operation = std::make_unique<FolderOperationLock>(true);
    ASSERT_TRUE(operation->Held());
    // LockFiles blocks this thread, so the release has to come from another one. The lambda uses
    // operation by reference, which is why the thread is joined before the test ends.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        operation->Release();
    });
    auto const start = std::chrono::steady_clock::now();
    Chaine locked;
    // Not fatal on purpose of the join below: returning early would destroy a joinable thread and
    // end the whole program.
    EXPECT_TRUE(files.LockFiles(locked));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(700));
    release.join();
    files.UnlockFiles();
}

TEST_F(BackupSavedFiles, ReleasedEventLogsGetTheBackupEvent) {
    zavtest::FolderInfo const folder = inst.AddFolder({});
    Chaine const log = folder.directory + "\\EventLog.btr";
    ESavedFiles files;
    files.AddFile(log, "EventLog.btr", "Dossiers\\Durand");
    files.AddFile(folder.directory + "\\Infos.btr", "Infos.btr", "Dossiers\\Durand");
    Chaine locked;
    ASSERT_TRUE(files.LockFiles(locked));
    // The logs have to be released before UpdateEventLog, which works on the list of released
    // logs.
    files.UnlockFiles();
    files.UpdateEventLog("C:\\B\\save.zip", false);
    files.UpdateEventLog("C:\\B\\again.zip", false);  // the list was consumed

    // A NetBIOS computer name has at most 15 characters, plus the terminating zero. The size
    // variable carries the capacity in and the length out.
    char machine[16] = {};
    DWORD size = sizeof machine;
    ASSERT_TRUE(GetComputerNameA(machine, &size));
    PTableau<EEventLog::Event> events;
    ASSERT_TRUE(EEventLog(log).ReadEvents(events));
    int saved = 0;
    for (EEventLog::Event const& event : events) {
        // The log may contain other events, so only the backup code is counted.
        if (event.code != "SAV") continue;
        ++saved;
        // The path must be that of the first call; again.zip would mean that the second call had
        // written an event.
        EXPECT_EQ(event.text1, Chaine::FormatId(10800, "C:\\B\\save.zip", machine));
        EXPECT_EQ(backuptest::Utf8(event.text1), std::string("Dossier C:\\B\\save.zip Machine ") + machine);
        EXPECT_TRUE(event.text2.IsEmpty());
    }
    EXPECT_EQ(saved, 1);
}

}  // namespace
