// Runs that must leave the destination as it was: files in use or read-only, cancel,
// wrong password, damaged archives, full disk, unsafe names; the locks themselves.
#include "RestoreTestSupport.h"

#include "host/utility/EUnzipCmd.h"
#include "platform/Win32.h"
#include "restore/RestoreJournal.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace restoretest;
using zavtest::FolderInfo;
using zavtest::InstallationFixture;
namespace fs = std::filesystem;

namespace {

// Starts each test with a destination that differs from the archive made of it, so that a run
// which puts files in place shows up when ExpectUnchanged compares the contents.
class Failures : public RestoreTest {
protected:
    // The order counts: the folder is zipped first, then one of its files is rewritten, and the
    // snapshot comes last. The archive therefore holds the generated Exercice.btr while the
    // destination and "before" hold the marker text. A failed ASSERT in SetUp keeps the test body
    // from running.
    void SetUp() override {
        RestoreTest::SetUp();
        durand = inst.AddFolder({.directory = "Durand", .exercises = {0, 1}});
        archive = ZipFolders("durand.zip", "Durand");
        ASSERT_EQ(Choose(archive, "DURAND").result, 1);
        Data().SetDestinationPath(durand.directory);
        InstallationFixture::WriteFile(durand.directoryPosix + "/COMPTA.0/Exercice.btr", "depuis la sauvegarde");
        before = Snapshot(durand.directoryPosix);
    }
    // The destination holds exactly what it held before the run.
    void ExpectUnchanged() {
        // With equal sizes, finding each earlier path with its old content proves the two maps
        // equal. A file that the run added shows through the size, a lost or altered one through
        // its path.
        std::map<std::string, std::string> const after = Snapshot(durand.directoryPosix);
        EXPECT_EQ(after.size(), before.size());
        for (auto const& [path, content] : before) {
            auto const found = after.find(path);
            EXPECT_TRUE(found != after.end() && found->second == content) << path;
        }
        EXPECT_TRUE(FilesEndingWith(durand.directoryPosix, ".new").empty());
    }
    // Holds the directory in two forms: "directory" with backslashes for the engine and the lock
    // helper, "directoryPosix" for the fixture's direct file access.
    FolderInfo durand;
    Chaine archive;
    // Reference for ExpectUnchanged. A test that changes the destination on purpose after SetUp
    // has to take it again before its run.
    std::map<std::string, std::string> before;
};

TEST_F(Failures, AFileHeldByAnotherProcess) {
    Chaine const held = durand.directory + "\\COMPTA.1\\Ecritures1.btr";
    LockHolder holder(held);
    ASSERT_TRUE(holder.Held());
    auto const start = std::chrono::steady_clock::now();
    Outcome const outcome = RunRestore(*engine, sink);
    auto const elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(outcome.resultCode, 1);
    EXPECT_EQ(outcome.state, 4);
    std::string const expected = "Certains fichiers (" + Utf8(held) +
                                 ") sont en accès exclusif. Erreur 32 : " + Utf8(ERestoreEngine::SystemMessage(32));
    EXPECT_EQ(outcome.message, expected);
    EXPECT_EQ(engine->ErrorCode(), 32);
    EXPECT_GE(elapsed, std::chrono::milliseconds(1400));  // four attempts
    EXPECT_EQ(engine->LockedFileCount(), 0);
    EXPECT_EQ(sink.Events().back(), "end");
    ExpectUnchanged();
}

// Waiting for a file another process holds, the run answers a cancel at once: the
// question comes within one safe point, the run ends as cancelled right after.
TEST_F(Failures, ACancelWhileWaitingForAHeldFileIsAnsweredAtOnce) {
    LockHolder holder(durand.directory + "\\COMPTA.1\\Ecritures1.btr");
    ASSERT_TRUE(holder.Held());
    ASSERT_TRUE(engine->Start());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // inside the 1.5 s of retries
    ASSERT_EQ(engine->GetThreadState(), 1);
    auto const asked = std::chrono::steady_clock::now();
    EXPECT_TRUE(engine->QueryCancel());
    auto const answered = std::chrono::steady_clock::now();
    EXPECT_EQ(sink.cancelCalls, 1);
    ASSERT_TRUE(sink.WaitForEnd());
    auto const ended = std::chrono::steady_clock::now();
    engine->WaitForThread();
    EXPECT_LT(answered - asked, std::chrono::milliseconds(200));
    EXPECT_LT(ended - answered, std::chrono::milliseconds(200));
    EXPECT_EQ(engine->ResultCode(), 6);
    EXPECT_EQ(Utf8(engine->ResultMessage()),
              "La restauration de la sauvegarde a été annulée par une action de l'utilisateur.");
    EXPECT_EQ(engine->LockedFileCount(), 0);
    ExpectUnchanged();
}

// A read-only ".btr" stops the run with its own code, 2, where a held file gives 1. A read-only
// ".lst" is no obstacle: the restore over its own folder in RestoreRunTest.cpp replaces one.
TEST_F(Failures, AReadOnlyDatabaseFileKeepsItsAttribute) {
    Chaine const readOnly = durand.directory + "\\Infos.btr";
    ASSERT_TRUE(SetFileAttributesA(readOnly, FILE_ATTRIBUTE_READONLY));
    Outcome const outcome = RunRestore(*engine, sink);
    EXPECT_EQ(outcome.resultCode, 2);
    EXPECT_EQ(outcome.message, "Certains fichiers sont en lecture seule.");
    // ReleaseLock clears this attribute on a path that it does not hold, as the Locks tests show.
    // A refused run must not let that happen to the user's file.
    EXPECT_NE(GetFileAttributesA(readOnly) & FILE_ATTRIBUTE_READONLY, 0u);
    ExpectUnchanged();
}

TEST_F(Failures, CancelDuringTheExtraction) {
    sink.perMessageDelayMs = 40;
    ASSERT_TRUE(engine->Start());
    ASSERT_TRUE(sink.WaitForMessages(3));
    EXPECT_TRUE(engine->QueryCancel());
    EXPECT_EQ(sink.cancelCalls, 1);
    ASSERT_TRUE(sink.WaitForEnd());
    engine->WaitForThread();
    EXPECT_EQ(engine->ResultCode(), 6);
    EXPECT_EQ(Utf8(engine->ResultMessage()),
              "La restauration de la sauvegarde a été annulée par une action de l'utilisateur.");
    EXPECT_EQ(engine->GetThreadState(), 4);
    EXPECT_FALSE(engine->Start());  // the wizard moves to its result page
    ExpectUnchanged();
}

// QueryCancel returns true here as well, although the user declines. Its result therefore does not
// tell whether the run will stop; the result code does.
TEST_F(Failures, ADeclinedCancelLetsTheRestoreFinish) {
    sink.perMessageDelayMs = 20;
    sink.confirmCancel = false;
    ASSERT_TRUE(engine->Start());
    ASSERT_TRUE(sink.WaitForMessages(2));
    EXPECT_TRUE(engine->QueryCancel());
    ASSERT_TRUE(sink.WaitForEnd());
    engine->WaitForThread();
    EXPECT_EQ(engine->ResultCode(), 7) << Utf8(engine->ResultMessage());
    // The marker text written by SetUp is gone, so the archive's file really took its place.
    EXPECT_NE(InstallationFixture::ReadFile(durand.directoryPosix + "/COMPTA.0/Exercice.btr"), "depuis la sauvegarde");
}

// The worker stalls at one status message of the finalisation while another thread
// cancels. The wizard's cancel (QueryCancel) is refused without a question: the
// finished extraction is put in place. A system going down (CancelBeforeCommit) is
// answered at once too: before the first move the run rolls back, once the moves have
// begun it completes and says so.
TEST_F(Failures, CancelDuringTheFinalisationIsAnsweredAtOnce) {
    struct Case {
        char const* stallAt;
        bool shutdown;
        int result;
    };
    for (Case const c : {Case{"Finalisation...", false, 7}, Case{"Mise en place des fichiers restaurés...", false, 7},
                         Case{"Finalisation...", true, 6}, Case{"Mise en place des fichiers restaurés...", true, 7}}) {
        std::string const label = std::string(c.stallAt) + (c.shutdown ? " (shutdown)" : " (wizard)");
        InstallationFixture::RemoveTree(durand.directoryPosix);
        for (auto const& [path, content] : before)
            ASSERT_TRUE(InstallationFixture::WriteFile(durand.directoryPosix + "/" + path, content));
        std::mutex mutex;
        std::condition_variable changed;
        bool stalled = false, released = false;
        sink.onMessage = [&](std::string const& text) {
            if (text != c.stallAt) return;
            std::unique_lock<std::mutex> lock(mutex);
            stalled = true;
            changed.notify_all();
            changed.wait(lock, [&] { return released; });
        };
        engine->SetThreadState(0);
        ASSERT_TRUE(engine->Start());
        {
            std::unique_lock<std::mutex> lock(mutex);
            ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return stalled; })) << label;
        }
        EXPECT_EQ(engine->GetThreadState(), 3);
        int const questionsBefore = sink.cancelCalls;
        // The worker is stalled: neither can wait for it.
        EXPECT_TRUE(c.shutdown ? engine->CancelBeforeCommit() : engine->QueryCancel()) << label;
        EXPECT_EQ(sink.cancelCalls, questionsBefore) << label;
        {
            std::lock_guard<std::mutex> lock(mutex);
            released = true;
            changed.notify_all();
        }
        ASSERT_TRUE(sink.WaitForEnd());
        engine->WaitForThread();
        sink.onMessage = nullptr;
        EXPECT_EQ(engine->ResultCode(), c.result) << label << " " << Utf8(engine->ResultMessage());
        EXPECT_TRUE(JournalsIn(durand.directoryPosix).empty());
        if (c.result == 6) {
            EXPECT_EQ(Utf8(engine->ResultMessage()),
                      "La restauration de la sauvegarde a été annulée par une action de l'utilisateur.");
            ExpectUnchanged();
        } else {
            std::vector<std::string> const messages = sink.Messages();
            bool const said = std::find(messages.begin(), messages.end(),
                                        "La mise en place des fichiers restaurés a commencé : elle est menée à son "
                                        "terme.") != messages.end();
            EXPECT_EQ(said, c.shutdown) << label;
            EXPECT_NE(InstallationFixture::ReadFile(durand.directoryPosix + "/COMPTA.0/Exercice.btr"),
                      "depuis la sauvegarde")
                << label;
            EXPECT_TRUE(FilesEndingWith(durand.directoryPosix, ".new").empty());
        }
    }
}

// The password is wrong only for the run itself: the archive is analysed with the right one first,
// so that the failure comes from the extraction and not from the choice of the archive.
TEST_F(Failures, WrongOrMissingPasswordAtExtraction) {
    Chaine const protectedArchive = ZipFolders("protege.zip", "Durand", "s3cret");
    for (char const* password : {"faux", ""}) {
        ASSERT_EQ(Choose(protectedArchive, "DURAND", "s3cret").result, 1);
        Data().SetDestinationPath(durand.directory);
        // Has to follow Choose, which is given the right password. A wrong and an empty password
        // must both end with the text EUnzipCmd gives for code 44.
        Data().SetPassword(password);
        engine->SetThreadState(0);
        Outcome const outcome = RunRestore(*engine, sink);
        EXPECT_EQ(outcome.resultCode, 6) << password;
        EXPECT_EQ(outcome.message, Utf8(EUnzipCmd::GetErrorMessage(44))) << password;
        ExpectUnchanged();
    }
}

// SetUp has analysed the archive while it was intact. Its bytes are then replaced under the same
// path, so it is the run that meets the damage.
TEST_F(Failures, DamagedArchives) {
    std::string const posix = inst.Posix(archive);
    std::string const good = InstallationFixture::ReadFile(posix);
    struct Case {
        char const* label;
        std::string bytes;
    };
    // The bytes at 200, 207, 214 and so on, up to the middle, are XORed with a non-zero mask, so
    // each one touched is sure to change.
    std::string corrupted = good;
    // Damage the data of the entries, keep the directory at the end readable.
    for (std::size_t i = 200; i < corrupted.size() / 2; i += 7) corrupted[i] = static_cast<char>(corrupted[i] ^ 0x5a);
    // A zip keeps its directory at the end, so the first half alone has lost the list of entries.
    // The other case keeps the list and breaks the data.
    std::vector<Case> const cases = {{"corrupted data", corrupted}, {"truncated", good.substr(0, good.size() / 2)}};
    for (Case const& c : cases) {
        ASSERT_TRUE(InstallationFixture::WriteFile(posix, c.bytes));
        engine->SetThreadState(0);
        Outcome const outcome = RunRestore(*engine, sink);
        EXPECT_EQ(outcome.resultCode, 6) << c.label;
        // Only the presence of a message is checked, not its wording.
        EXPECT_FALSE(outcome.message.empty()) << c.label;
        ExpectUnchanged();
    }
}

TEST_F(Failures, AnArchiveChangedToHoldUnsafeNamesIsRefusedBeforeAnything) {
    std::string const escaped = inst.Posix(inst.Special(6)) + "/evil.txt";
    ASSERT_TRUE(WriteZip(inst.Posix(archive), {{"Dossiers/Durand/Durand.cpt", "m"},
                                               {"Dossiers/Durand/../../evil.txt", "x"},
                                               {"Dossiers/Durand/Infos.btr", "remplacé"}}));
    Outcome const outcome = RunRestore(*engine, sink);
    EXPECT_EQ(outcome.resultCode, 6);
    EXPECT_NE(outcome.message.find("La restauration a été refusée."), std::string::npos) << outcome.message;
    EXPECT_FALSE(InstallationFixture::Exists(escaped));
    ExpectUnchanged();
}

TEST_F(Failures, StagedFilesThatCannotBeRemovedStopTheRun) {
    // A destination on a read-only file system that holds an old staged file.
    std::string const mountPoint = InstallationFixture::MakeTempDir("zavro");
    if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=1m") != 0) {
        InstallationFixture::RemoveTree(mountPoint);
        GTEST_SKIP() << "no tmpfs can be mounted here";
    }
    // What an interrupted earlier run staged there, as its journal lists it.
    Chaine destination = "Z:" + Chaine(mountPoint.c_str());
    destination.ReplaceSlashes();
    {
        RestoreJournal journal;
        ASSERT_TRUE(journal.Create(destination, "x"));
        journal.Add(RestoreJournal::eStaged, destination + "\\Infos.btr.new");
        ASSERT_TRUE(journal.Flush(true));
    }
    ASSERT_TRUE(InstallationFixture::WriteFile(mountPoint + "/Infos.btr.new", "reste"));
    ASSERT_EQ(mount("tmpfs", mountPoint.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=1m"), 0);
    Data().SetDestinationPath(destination);
    Outcome const outcome = RunRestore(*engine, sink);
    EXPECT_EQ(outcome.resultCode, 6);
    EXPECT_EQ(outcome.message,
              "Des fichiers \".new\" se trouvant dans votre répertoire de destination n'ont pu "
              "être supprimés.\nLa restauration n'a donc pas été lancée.");
    EXPECT_EQ(engine->LockedFileCount(), 0);
    EXPECT_EQ(Snapshot(mountPoint).size(), 2u);
    umount(mountPoint.c_str());
    InstallationFixture::RemoveTree(mountPoint);
}

TEST_F(Failures, ADirectoryWhereTheArchiveHasAFileIsRefusedBeforeAnyChange) {
    ASSERT_TRUE(InstallationFixture::WriteFile(durand.directoryPosix + "/Liste.lst", "liste"));
    archive = ZipFolders("liste.zip", "Durand");
    ASSERT_EQ(Choose(archive, "DURAND").result, 1);
    Data().SetDestinationPath(durand.directory);
    InstallationFixture::RemoveTree(durand.directoryPosix + "/Liste.lst");
    std::filesystem::create_directories(durand.directoryPosix + "/Liste.lst/dedans");
    before = Snapshot(durand.directoryPosix);
    Outcome outcome = RunRestore(*engine, sink);
    EXPECT_EQ(outcome.resultCode, 6);
    EXPECT_EQ(outcome.message,
              "La restauration a été refusée : « " + Utf8(durand.directory) +
                  "\\Liste.lst » est un répertoire, là où la sauvegarde contient un fichier de ce nom.");
    EXPECT_EQ(engine->LockedFileCount(), 0);
    ExpectUnchanged();

    InstallationFixture::RemoveTree(durand.directoryPosix + "/Liste.lst");
    engine->SetThreadState(0);
    outcome = RunRestore(*engine, sink);
    EXPECT_EQ(outcome.resultCode, 7) << outcome.message;
    EXPECT_EQ(InstallationFixture::ReadFile(durand.directoryPosix + "/Liste.lst"), "liste");
    EXPECT_TRUE(FilesEndingWith(durand.directoryPosix, ".new").empty());
}

TEST_F(Failures, AFullDiskLeavesNothingBehind) {
    std::string const mountPoint = InstallationFixture::MakeTempDir("zavfull");
    if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=1m") != 0) {
        InstallationFixture::RemoveTree(mountPoint);
        GTEST_SKIP() << "no tmpfs can be mounted here";
    }
    // Data that does not compress, larger than the disk.
    std::string big(3 << 20, '\0');
    unsigned state = 12345;
    for (char& c : big) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
    ASSERT_TRUE(InstallationFixture::WriteFile(durand.directoryPosix + "/Gros.btr", big));
    archive = ZipFolders("gros.zip", "Durand");
    ASSERT_EQ(Choose(archive, "DURAND").result, 1);
    Chaine destination = "Z:" + Chaine(mountPoint.c_str()) + "/Copie";
    destination.ReplaceSlashes();
    Data().SetDestinationPath(destination);
    Outcome const outcome = RunRestore(*engine, sink);
    EXPECT_EQ(outcome.resultCode, 6);
    // Refused before the first write, with what the files need and what the disk has.
    // (The run's journal, written before the extraction, takes one block of the disk.)
    std::string const expected =
        "L'espace libre de la destination ne suffit pas : les fichiers à restaurer "
        "demandent 3,1 Mo, la destination n'a que ";
    EXPECT_EQ(outcome.message.substr(0, expected.size()), expected) << outcome.message;
    EXPECT_NE(outcome.message.find(" de libre."), std::string::npos) << outcome.message;
    EXPECT_FALSE(InstallationFixture::Exists(mountPoint + "/Copie"));
    umount(mountPoint.c_str());
    InstallationFixture::RemoveTree(mountPoint);
}

// ---- The locks themselves

class Locks : public RestoreTest {};

TEST_F(Locks, WhichFilesAreHeld) {
    Chaine const dir = inst.Special(6) + "\\Verrous";
    for (char const* name : {"a.bak", "b.lck", "c.new", "d.old", "e.zip", "f.bt_", "g.lst"})
        InstallationFixture::WriteFile(inst.Posix(dir) + "/" + name, "x");
    Data().SetDestinationPath(dir);
    Chaine failed("x");
    // Untested extensions pass without any open, even when held elsewhere.
    {
        LockHolder holder(dir + "\\a.bak");
        ASSERT_TRUE(holder.Held());
        EXPECT_TRUE(engine->LockDestinationFiles(failed));
        EXPECT_EQ(Utf8(failed), "");
        EXPECT_EQ(engine->LockedFileCount(), 0);
    }
    InstallationFixture::WriteFile(inst.Posix(dir) + "/Base.BTR", "b");
    InstallationFixture::WriteFile(inst.Posix(dir) + "/sous/Modele.ewg", "m");
    InstallationFixture::WriteFile(inst.Posix(dir) + "/notes.txt", "n");
    EXPECT_TRUE(engine->LockDestinationFiles(failed));
    EXPECT_EQ(engine->LockedFileCount(), 2);
    {
        LockHolder other(dir + "\\Base.BTR");
        EXPECT_FALSE(other.Held());  // kept exclusively
        LockHolder notes(dir + "\\notes.txt");
        EXPECT_TRUE(notes.Held());  // tested, then closed at once
    }
    EXPECT_TRUE(engine->ReleaseLock(dir + "\\Base.BTR"));
    EXPECT_EQ(engine->LockedFileCount(), 1);
    engine->ReleaseAllLocks();
    EXPECT_EQ(engine->LockedFileCount(), 0);
    LockHolder again(dir + "\\sous\\Modele.ewg");
    EXPECT_TRUE(again.Held());

    Data().SetDestinationPath(inst.Special(6) + "\\Absent");
    EXPECT_TRUE(engine->LockDestinationFiles(failed));
    EXPECT_EQ(engine->LockedFileCount(), 0);
}

TEST_F(Locks, ReleasingAnUnlockedPathClearsItsReadOnlyAttribute) {
    Chaine const file = inst.Special(6) + "\\seul.btr";
    InstallationFixture::WriteFile(inst.Posix(file), "x");
    ASSERT_TRUE(SetFileAttributesA(file, FILE_ATTRIBUTE_READONLY));
    // False says that the path was not among the engine's locks. The attribute is cleared all the
    // same, so the result must not be read as "nothing was done".
    EXPECT_FALSE(engine->ReleaseLock(file));
    // Fails for a missing file too, since GetFileAttributesA then returns a value with all bits
    // set.
    EXPECT_EQ(GetFileAttributesA(file) & FILE_ATTRIBUTE_READONLY, 0u);
}

// Processes starting and ending restores at the same time each change the
// installation's list of destinations holding a journal: no change is lost.
TEST_F(Locks, TheListOfPendingDestinationsLosesNoChangeOfParallelProcesses) {
    // 8 processes with 8 destinations each make 64 updates of one list, enough for overlapping
    // updates to lose entries if they were not serialised.
    constexpr int kProcesses = 8;
    constexpr int kEach = 8;
    auto const directory = [&](int process, int i) {
        return inst.Special(6) + Chaine::Format("\\Cible%d-%d", process, i);
    };
    // Each child adds (or forgets) its own destinations, one list update each.
    auto const inParallel = [&](bool add) {
        // All children are started before the first is waited for, so that their updates overlap.
        std::vector<pid_t> children;
        for (int p = 0; p < kProcesses; ++p) {
            pid_t const pid = fork();
            if (pid == 0) {
                bool ok = true;
                for (int i = 0; i < kEach; ++i) {
                    if (!add) {
                        RestoreJournal::Forget(directory(p, i));
                        continue;
                    }
                    // Create also enters the destination in the list. The object ends with each
                    // turn without Remove, so the entry stays for the check that follows.
                    RestoreJournal journal;
                    // Create stands to the left of &&, so it is still called after an earlier
                    // failure.
                    ok = journal.Create(directory(p, i), "essai") && ok;
                }
                // Leaves the child at once: a normal exit would run the exit handlers and flush
                // the buffers copied from the test process.
                _exit(ok ? 0 : 1);
            }
            children.push_back(pid);
        }
        for (pid_t const pid : children) {
            // A child ended by a signal counts as a failure too, not only one that returned 1.
            int status = -1;
            waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
    };
    inParallel(true);
    std::set<std::string> listed;
    for (Chaine const& pending : RestoreJournal::PendingDestinations()) listed.insert(Utf8(pending));
    // A set drops duplicates, so 64 means 64 different destinations; the loop below then checks
    // each name.
    EXPECT_EQ(listed.size(), static_cast<std::size_t>(kProcesses * kEach));
    for (int p = 0; p < kProcesses; ++p)
        for (int i = 0; i < kEach; ++i) EXPECT_EQ(listed.count(Utf8(directory(p, i))), 1u) << p << " " << i;

    inParallel(false);
    EXPECT_EQ(RestoreJournal::PendingDestinations().GetSize(), 0);
    std::string const list = inst.Posix(inst.Special(3) + "\\ZavRestores.jnl");
    // The list file itself goes away with its last entry instead of staying behind empty.
    EXPECT_FALSE(fs::exists(list));
    for (auto const& entry : fs::directory_iterator(fs::path(list).parent_path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// A journal that another process is reading when its run removes it (a start recovering
// the pending destinations, between the run's close and its removal) is still removed
// once the reader is done, and forgotten; a finished journal found by a recovery is
// removed without a word, since its run did everything.
TEST_F(Locks, AJournalReadByAnotherProcessAsItsRunEndsIsStillRemoved) {
    Chaine const destination = inst.Special(6) + "\\Fini";
    for (bool recovered : {false, true}) {
        Chaine journalPath;
        {
            RestoreJournal journal;
            ASSERT_TRUE(journal.Create(destination, "essai"));
            journalPath = journal.Path();
            ASSERT_TRUE(journal.Commit());
            ASSERT_TRUE(journal.MarkFinished());
        }  // closed, not removed: as a run stopped just before its removal
        if (!recovered) {
            RestoreJournal journal;
            ASSERT_TRUE(journal.Load(destination));
            // Another process reading it meanwhile, and one trying to recover it: the
            // first does not keep it, the second finds it held and leaves it.
            std::ifstream reader(inst.Posix(journalPath));
            ASSERT_TRUE(reader.is_open());
            RestoreJournal other;
            Chaine why;
            EXPECT_EQ(other.Load(destination, journal.FileName(), why), RestoreJournal::Verdict::eBusy);
            EXPECT_TRUE(journal.Remove(true));
        }
        if (recovered) {
            Chaine message;
            EXPECT_FALSE(ERestoreEngine::RecoverDestination(destination, message));
            EXPECT_EQ(Utf8(message), "");
        }
        EXPECT_FALSE(InstallationFixture::Exists(inst.Posix(journalPath))) << recovered;
        EXPECT_EQ(RestoreJournal::PendingDestinations().GetSize(), 0) << recovered;
    }
}

// A journal whose set-aside name is taken when it is completed (written by an earlier
// version, which did not count the archive's own "x.bt_" as taken): the old file goes to
// the next numbered name, and the completion succeeds with both files kept.
TEST_F(Locks, ASetAsideNameTakenMeanwhileMovesTheOldFileToTheNextNumber) {
    Chaine const destination = inst.Special(6) + "\\Pris";
    // Both "Ancien.bt_" and "Ancien.1.bt_" are taken, so the first free name for the old base is
    // "Ancien.2.bt_".
    InstallationFixture::WriteFile(inst.Posix(destination) + "/Ancien.btr", "base locale");
    InstallationFixture::WriteFile(inst.Posix(destination) + "/Ancien.bt_", "copie de l'archive");
    InstallationFixture::WriteFile(inst.Posix(destination) + "/Ancien.1.bt_", "plus ancienne");
    {
        // The block closes the journal after Commit but before any move, which is the state a
        // later start finds when it has to complete a run.
        RestoreJournal journal;
        ASSERT_TRUE(journal.Create(destination, "essai"));
        // The move is recorded from the old base to the plain set-aside name, which is already in
        // use. ApplyMoves has to choose another target than the one recorded.
        journal.Add(RestoreJournal::eSetAside, destination + "\\Ancien.btr", destination + "\\Ancien.bt_");
        ASSERT_TRUE(journal.Commit());
    }
    RestoreJournal found;
    ASSERT_TRUE(found.Load(destination));
    Chaine failed;
    EXPECT_TRUE(found.ApplyMoves([](Chaine const&) {}, [](int, int) {}, failed)) << Utf8(failed);
    std::map<std::string, std::string> const after = Snapshot(inst.Posix(destination));
    EXPECT_EQ(after.count("Ancien.btr"), 0u);
    EXPECT_EQ(after.at("Ancien.bt_"), "copie de l'archive");
    EXPECT_EQ(after.at("Ancien.1.bt_"), "plus ancienne");
    EXPECT_EQ(after.at("Ancien.2.bt_"), "base locale");
    found.Remove(true);
}

}  // namespace
