// Folder restores on the worker thread: new directory, over an existing folder, one
// exercise, other applications' files, unique keys, recent folders, self-deletion, a
// directory named like the folder deeper in it, an archived set-aside copy.
#include "RestoreTestSupport.h"

#include "backup/ESaveEngine.h"
#include "backup/ESaveFilesEngineFolder.h"
#include "host/eventlog/EEventLog.h"
#include "host/folders/EDynFolders.h"
#include "host/folders/EFolder.h"
#include "platform/Win32.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

using namespace restoretest;
using zavtest::FolderInfo;
using zavtest::InstallationFixture;

namespace {

// Reads the log through a temporary EEventLog and keeps the events whose code is "RES", in the
// order ReadEvents gives them, as "text1|text2". For a restore that is the archive's path, then
// the reason given. A caller that compares the whole vector therefore also catches a missing or
// doubled event.
std::vector<std::string> RestoreEvents(Chaine const& directory) {
    std::vector<std::string> texts;
    PTableau<EEventLog::Event> events;
    EEventLog(directory + "\\EventLog.btr").ReadEvents(events);
    for (EEventLog::Event const& event : events)
        if (event.code == "RES") texts.push_back(Utf8(event.text1) + "|" + Utf8(event.text2));
    return texts;
}

// The snapshot without the event log, which a restore stamps.
std::map<std::string, std::string> Data_(std::string const& posixDirectory) {
    std::map<std::string, std::string> files = Snapshot(posixDirectory);
    // The keys are paths relative to the directory, so this drops the log at its root only.
    // Erasing a key that is absent does nothing, so a folder without a log works too.
    files.erase("EventLog.btr");
    return files;
}

// Paths present in only one tree or with other contents.
std::vector<std::string> Differences(std::map<std::string, std::string> const& a,
                                     std::map<std::string, std::string> const& b) {
    // The first loop reports what b lacks or holds with other contents, the second only what a
    // lacks, so a changed path is listed once. With a = {x:1, y:2} and b = {y:3, z:4} the result
    // is x, y, z.
    std::vector<std::string> paths;
    for (auto const& [path, content] : a)
        if (!b.count(path) || b.at(path) != content) paths.push_back(path);
    for (auto const& [path, content] : b)
        if (!a.count(path)) paths.push_back(path);
    return paths;
}

// Fixture whose tests share one registered folder, "Durand" with exercises 0 and 1, and an archive
// of it already chosen in the engine. The tests restore through RestoreInto and compare the result
// with `original`, which stands for what the archive holds. A test that changes the folder and
// zips it again must choose the new archive, and refresh `original` if it compares against it.
class Run_ : public RestoreTest {
protected:
    // The order matters: Liste.lst has to exist before the folder is zipped to be part of the
    // archive, and the snapshot is taken while the folder still matches that archive. A failed
    // ASSERT here makes GoogleTest skip the test body.
    void SetUp() override {
        RestoreTest::SetUp();
        durand = inst.AddFolder({.directory = "Durand", .exercises = {0, 1}});
        InstallationFixture::WriteFile(durand.directoryPosix + "/Liste.lst", "liste d'origine");
        archive = ZipFolders("durand.zip", "Durand");
        Analysis const a = Choose(archive, "DURAND");
        ASSERT_EQ(a.result, 1) << a.analyseError;
        original = Data_(durand.directoryPosix);
    }
    // Runs the whole cycle on the fixture's engine and waits for its outcome. An exercise of -1
    // restores the whole folder; 0 or more restores that exercise. The reason is set on each call
    // because a successful run empties it.
    Outcome RestoreInto(Chaine const& destination, int exercise = -1) {
        Data().SetDestinationPath(destination);
        Data().SetExercice(exercise);
        Data().SetRaisons(Chaine::FromUtf8("Retour à la veille"));
        // A finished run leaves state 4, in which Start answers false, so a second restore in the
        // same test depends on this reset.
        engine->SetThreadState(0);  // as the wizard does before each run
        return RunRestore(*engine, sink);
    }
    FolderInfo durand;
    Chaine archive;
    std::map<std::string, std::string> original;
};

TEST_F(Run_, AFolderIntoANewDirectory) {
    Chaine const copy = inst.Special(6) + "\\Copie";
    HANDLE const changed = EDynFolders::Default("Appli").GetChangeEvent();
    // Clears any signal left by the set-up, so that the check after the run can only be met by the
    // restore itself.
    ResetEvent(changed);
    Outcome const outcome = RestoreInto(copy + "\\");
    ASSERT_EQ(outcome.resultCode, 7) << outcome.message;
    EXPECT_EQ(WaitForSingleObject(changed, 0), WAIT_OBJECT_0);  // the host learns of the change
    EXPECT_EQ(outcome.message, "");
    EXPECT_EQ(outcome.state, 4);
    EXPECT_EQ(Utf8(Data().DestinationPath()), Utf8(copy));  // trailing separator removed
    // Only the marker changed: it holds the copy's new key.
    EXPECT_EQ(Differences(Data_(inst.Posix(copy)), original), std::vector<std::string>{"Durand.cpt"});
    EXPECT_TRUE(FilesEndingWith(inst.Posix(copy), ".new").empty());
    // Comparing the whole list also proves that the run stamped exactly one event.
    EXPECT_EQ(RestoreEvents(copy), std::vector<std::string>{Utf8(archive) + "|Retour à la veille"});
    EXPECT_EQ(Utf8(Data().Raisons()), "");

    // The copy is made distinct from the registered original.
    std::uint64_t const copyKey = EFolder(copy + "\\Durand.cpt").GetZAVKey();
    // A key of 0 would also differ from the original's, so it is ruled out separately.
    EXPECT_NE(copyKey, 0u);
    EXPECT_NE(copyKey, durand.key);
    // It is the copy that gets a new key; the registered original keeps its own.
    EXPECT_EQ(EFolder(durand.markerPath).GetZAVKey(), durand.key);

    std::vector<std::string> const events = sink.Events();
    // Guards the fixed indexes below, which would otherwise read past the end of a short list.
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events[0], "min 0");
    EXPECT_EQ(events[1], "max 100");
    EXPECT_EQ(events[2], "start");
    EXPECT_EQ(events.back(), "end");
    std::vector<std::string> const messages = sink.Messages();
    ASSERT_FALSE(messages.empty());
    // size() is unsigned: with a single message, size() - 2 would wrap round to a huge index.
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[messages.size() - 2], "Finalisation...");
    EXPECT_EQ(messages.back(), "Mise en place des fichiers restaurés...");
    bool sawExercise = false;
    // Covers all messages but the last two, which were checked above; with 10 messages i runs from
    // 0 to 7. Adding 2 to i rather than subtracting it from size() avoids unsigned wrap-around.
    for (std::size_t i = 0; i + 2 < messages.size(); ++i) {
        // rfind with position 0 can match only at the start, so this is a prefix test. The name
        // shown begins with the destination's last directory, "Copie".
        EXPECT_EQ(messages[i].rfind("Restauration du fichier 'Copie\\", 0), 0u) << messages[i];
        sawExercise |= messages[i].rfind("Restauration du fichier 'Copie\\COMPTA.1\\Exercice.btr' (", 0) == 0;
    }
    EXPECT_TRUE(sawExercise);
    EXPECT_NE(std::find(events.begin(), events.end(), "pct 100"), events.end());
}

TEST_F(Run_, EncryptedArchivesOfInfoZipAndOfTheBackupEngine) {
    // Traditional encryption (Info-ZIP) and the backup engine's own archive (which
    // never stores ".lst" files).
    InstallationFixture::RemoveTree(durand.directoryPosix + "/Liste.lst");
    Chaine const infoZip = ZipFolders("infozip.zip", "Durand", "m0t de passe");
    Chaine const engineArchive = Archive("moteur.zip");
    {
        // The block ends the backup before any restore begins. `files`, `selection` and
        // `backupSink` are declared before `backup`, so they are destroyed after the engine that
        // was given their addresses.
        ESaveData const config(engineArchive, "m0t de passe", "", "", durand.markerPath, ESaveData::eSaveDossier,
                               false);
        ESavedFiles files;
        ESaveFilesEngineFolder selection;
        Sink backupSink;
        ESaveEngine backup;
        ASSERT_NE(backup.Start(config, files, &selection, &backupSink), 0);
        // Polls for at most 6000 × 10 ms, one minute. The state is read only after WaitForWorker,
        // once the worker is done.
        for (int i = 0; i < 6000 && !backup.IsEnded(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        backup.WaitForWorker();
        ASSERT_EQ(backup.GetThreadState(), ESaveEngine::eThreadSucceeded) << Utf8(backup.LastErrorMsg());
    }
    original = Data_(durand.directoryPosix);  // the backup stamped the marker
    int n = 0;
    for (Chaine const& source : {infoZip, engineArchive}) {
        Analysis const a = Choose(source, "DURAND", "m0t de passe");
        ASSERT_EQ(a.result, 1) << Utf8(source) << a.analyseError;
        EXPECT_TRUE(a.isProtected);
        // The counter gives each archive its own new directory, Chiffre1 then Chiffre2, so the
        // second restore does not land on the first one's files.
        Chaine const copy = inst.Special(6) + Chaine::Format("\\Chiffre%d", ++n);
        Outcome const outcome = RestoreInto(copy);
        ASSERT_EQ(outcome.resultCode, 7) << Utf8(source) << outcome.message;
        EXPECT_EQ(Differences(Data_(inst.Posix(copy)), original), std::vector<std::string>{"Durand.cpt"})
            << Utf8(source);
    }
}

TEST_F(Run_, OverItsOwnFolderSettingStaleDataAside) {
    std::string const dir = durand.directoryPosix;
    // Sets up the cases side by side: a changed file the archive holds, a base it lacks whose
    // first two set-aside names are taken, an exercise it lacks (4) whose set-aside name is taken,
    // and a set-aside copy of an exercise it does hold (1).
    InstallationFixture::WriteFile(dir + "/COMPTA.0/Exercice.btr", "modifié");
    InstallationFixture::WriteFile(dir + "/Obsolete.btr", "ancienne base");
    InstallationFixture::WriteFile(dir + "/Obsolete.bt_", "copie plus ancienne");
    InstallationFixture::WriteFile(dir + "/Obsolete.1.bt_", "copie encore plus ancienne");
    InstallationFixture::WriteFile(dir + "/COMPTA.4/Exercice.btr", "exercice 4");
    InstallationFixture::WriteFile(dir + "/COMPTA_.4/Exercice.btr", "copie plus ancienne de 4");
    InstallationFixture::WriteFile(dir + "/COMPTA_.1/Exercice.btr", "copie de 1");
    InstallationFixture::WriteFile(dir + "/Liste.lst", "liste modifiée");
    // The restore has to replace this file although it is read-only, and the restored one must not
    // inherit the attribute.
    ASSERT_TRUE(SetFileAttributesA(durand.directory + "\\Liste.lst", FILE_ATTRIBUTE_READONLY));

    Outcome const outcome = RestoreInto(durand.directory);
    ASSERT_EQ(outcome.resultCode, 7) << outcome.message;

    // Not const, because operator[] is used below. It adds an empty entry for a path that is
    // absent, so the absence checks use count() on paths not read that way.
    std::map<std::string, std::string> after = Data_(dir);
    EXPECT_EQ(after["COMPTA.0/Exercice.btr"], original["COMPTA.0/Exercice.btr"]);
    EXPECT_EQ(after["Liste.lst"], "liste d'origine");
    EXPECT_EQ(GetFileAttributesA(durand.directory + "\\Liste.lst") & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(after.count("Obsolete.btr"), 0u);
    // The set-aside name holds the newest copy; the older copy takes the next free
    // numbered name, and nothing is lost. The same for a set-aside exercise.
    EXPECT_EQ(after["Obsolete.bt_"], "ancienne base");
    EXPECT_EQ(after["Obsolete.1.bt_"], "copie encore plus ancienne");
    // Obsolete.1.bt_ was taken before the run, so the former Obsolete.bt_ moves on to number 2.
    EXPECT_EQ(after["Obsolete.2.bt_"], "copie plus ancienne");
    EXPECT_EQ(after.count("COMPTA.4/Exercice.btr"), 0u);
    EXPECT_EQ(after["COMPTA_.4/Exercice.btr"], "exercice 4");
    // For a directory the number goes before the exercise: COMPTA_.4 becomes COMPTA_.1.4. That is
    // a different name from COMPTA_.1, the set-aside copy of exercise 1.
    EXPECT_EQ(after["COMPTA_.1.4/Exercice.btr"], "copie plus ancienne de 4");
    EXPECT_EQ(after.count("COMPTA_.1/Exercice.btr"), 0u);
    // Exercise 1 comes back from the archive, and its old set-aside copy is gone afterwards,
    // directory included.
    EXPECT_FALSE(InstallationFixture::Exists(dir + "/COMPTA_.1"));
    EXPECT_TRUE(FilesEndingWith(dir, ".new").empty());
    // Restored over its own registered directory: the key stays.
    EXPECT_EQ(EFolder(durand.markerPath).GetZAVKey(), durand.key);
    EXPECT_EQ(RestoreEvents(durand.directory).size(), 1u);
}

TEST_F(Run_, OneExerciseTakesTheCompanyFilesOnlyWhenTheDestinationIsNotAhead) {
    // A destination that holds this folder with a later exercise keeps its company files.
    FolderInfo const ahead =
        inst.AddFolder({.directory = "Avance", .title = "Durand", .company = "AVANCE", .exercises = {0, 1, 2}});
    // The other company name and the extra exercise 2 make this folder's company files
    // distinguishable from the archive's, so "kept" and "restored" cannot be confused below.
    std::map<std::string, std::string> const before = Data_(ahead.directoryPosix);
    Outcome outcome = RestoreInto(ahead.directory, 1);
    ASSERT_EQ(outcome.resultCode, 7) << outcome.message;
    std::map<std::string, std::string> after = Data_(ahead.directoryPosix);
    EXPECT_EQ(after["COMPTA.1/Ecritures1.btr"], original["COMPTA.1/Ecritures1.btr"]);
    // Only exercise 1 was asked for, so exercise 0 must still be the destination's own. at()
    // throws if the path was missing before the run, which fails the test instead of comparing two
    // empty texts.
    EXPECT_EQ(after["COMPTA.0/Ecritures1.btr"], before.at("COMPTA.0/Ecritures1.btr"));
    EXPECT_EQ(after["COMPTA_Donnees1.btr"], before.at("COMPTA_Donnees1.btr"));
    EXPECT_EQ(after["Durand.cpt"], before.at("Durand.cpt"));
    EXPECT_EQ(after.count("COMPTA.2/Exercice.btr"), 1u);  // nothing set aside for one exercise

    // Into a new directory: the company files and that exercise only.
    Chaine const fresh = inst.Special(6) + "\\Seul";
    // The same engine and archive serve again; only the destination and the exercise change.
    outcome = RestoreInto(fresh, 0);
    ASSERT_EQ(outcome.resultCode, 7) << outcome.message;
    after = Data_(inst.Posix(fresh));
    EXPECT_EQ(after["COMPTA_Donnees1.btr"], original["COMPTA_Donnees1.btr"]);
    EXPECT_EQ(after["COMPTA.0/Exercice.btr"], original["COMPTA.0/Exercice.btr"]);
    EXPECT_FALSE(InstallationFixture::Exists(inst.Posix(fresh) + "/COMPTA.1"));
}

TEST_F(Run_, AnotherApplicationsFilesAreLeftOut) {
    // The fixture's archive predates these files, so the folder is zipped and chosen again after
    // they are added.
    inst.AddOtherApplication(durand, "GESCOM", "DURAND GESTION", {0});
    archive = ZipFolders("deux.zip", "Durand");
    ASSERT_EQ(Choose(archive, "DURAND").result, 1);
    Chaine const copy = inst.Special(6) + "\\Copie";
    Outcome const outcome = RestoreInto(copy);
    ASSERT_EQ(outcome.resultCode, 7) << outcome.message;
    std::string const posix = inst.Posix(copy);
    EXPECT_TRUE(InstallationFixture::Exists(posix + "/Durand.cpt"));
    EXPECT_TRUE(InstallationFixture::Exists(posix + "/COMPTA.1/Exercice.btr"));
    // The other application's marker and its exercise directory both have to stay out, while the
    // marker and exercises of the chosen folder come through.
    EXPECT_FALSE(InstallationFixture::Exists(posix + "/Durand.gco"));
    EXPECT_FALSE(InstallationFixture::Exists(posix + "/GESCOM.0"));
    EXPECT_TRUE(FilesEndingWith(posix, ".new").empty());
}

TEST_F(Run_, RestoredFoldersEnterTheRecentListInRestoreOrder) {
    EFoldersArray& set = EDynFolders::Default("Appli");
    Chaine const first = inst.Special(6) + "\\Un", second = inst.Special(6) + "\\Deux";
    ASSERT_EQ(RestoreInto(first).resultCode, 7);
    ASSERT_EQ(RestoreInto(second).resultCode, 7);
    // Taken after both restores and before the engine goes. The two extra entries found below
    // therefore show that the engine adds its folders when it is destroyed, not at the end of each
    // run. The latest restore comes first: "Deux", then "Un".
    PTableau<Chaine> const before = set.GetMRU();
    engine.reset();
    PTableau<Chaine> const mru = set.GetMRU();
    ASSERT_EQ(mru.GetSize(), before.GetSize() + 2);
    EXPECT_TRUE(mru[0].EqualsNoCase(second + "\\Durand.cpt")) << Utf8(mru[0]);
    EXPECT_TRUE(mru[1].EqualsNoCase(first + "\\Durand.cpt")) << Utf8(mru[1]);

    // An engine that restored nothing adds none.
    { ERestoreEngine idle(&sink, new ERestoreData); }
    EXPECT_EQ(set.GetMRU().GetSize(), mru.GetSize());
}

// Restore data that tells when the engine deleted it.
class WatchedData : public ERestoreData {
public:
    // Keeps a reference, so the flag must outlive this object. The test waits for the flag before
    // its frame ends. It is atomic because the test polls it while the engine may delete the data
    // on another thread.
    explicit WatchedData(std::atomic<bool>& deleted) : deleted_(deleted) {}
    ~WatchedData() override { deleted_ = true; }

private:
    std::atomic<bool>& deleted_;
};

TEST_F(Run_, AnEngineLeftRunningDeletesItselfAfterEnd) {
    std::atomic<bool> deleted{false};
    // Starts as true so that the test also fails if onEnd is never called: only a callback that
    // finds the data still alive sets it to false.
    std::atomic<bool> deletedAtEnd{true};
    auto* data = new WatchedData(deleted);
    // Held by a raw pointer and never deleted here: once auto-delete is set, the engine frees
    // itself and its data. The fixture's own engine plays no part in this run.
    auto* own = new ERestoreEngine(&sink, data);
    data->SetArchivePath(archive);
    ASSERT_EQ(ReadAndAnalyse(*own, archive).result, 1);
    data->SetFolderKey("DURAND");
    data->SetDestinationPath(inst.Special(6) + "\\Seul");
    // Slows the run by 20 ms a message, so that SetAutoDelete below reaches an engine that is
    // still working.
    sink.perMessageDelayMs = 20;
    sink.onEnd = [&] { deletedAtEnd = deleted.load(); };
    ASSERT_TRUE(own->Start());
    // From here on `own` may vanish at any moment, so the test goes on only through the sink, the
    // flags and the disk.
    own->SetAutoDelete(true);  // the wizard closes
    ASSERT_TRUE(sink.WaitForEnd());
    // The deletion comes after the end notice, so it needs its own wait, at most 500 × 10 ms, five
    // seconds.
    for (int i = 0; i < 500 && !deleted; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(deleted);
    EXPECT_FALSE(deletedAtEnd);
    EXPECT_TRUE(InstallationFixture::Exists(inst.Posix(inst.Special(6) + "\\Seul\\Durand.cpt")));
}

TEST_F(Run_, NothingToRestoreEndsWithoutMessage) {
    // A key the archive does not hold selects nothing. The run still goes through to state 4 and
    // sends "end", but gives code 6 with an empty message and creates no destination directory.
    Data().SetFolderKey("INCONNU");
    Outcome const outcome = RestoreInto(inst.Special(6) + "\\Rien");
    EXPECT_EQ(outcome.resultCode, 6);
    EXPECT_EQ(outcome.message, "");
    EXPECT_EQ(outcome.state, 4);
    EXPECT_EQ(sink.Events().back(), "end");
    EXPECT_FALSE(InstallationFixture::Exists(inst.Posix(inst.Special(6) + "\\Rien")));

    // Without a destination neither.
    Data().SetFolderKey("DURAND");
    EXPECT_EQ(RestoreInto("").resultCode, 6);
    EXPECT_EQ(Utf8(engine->ResultMessage()), "");
}

TEST_F(Run_, StartAnswersByState) {
    EXPECT_FALSE(engine->QueryCancel());  // no thread yet
    // The states are forced by hand to test Start's answer alone: 2 and 4 refuse, 1 and 3 accept.
    for (int state : {2, 4}) {
        engine->SetThreadState(state);
        EXPECT_FALSE(engine->Start()) << state;
    }
    for (int state : {1, 3}) {
        engine->SetThreadState(state);
        EXPECT_TRUE(engine->Start()) << state;
    }
}

}  // namespace

// The archive's folder directory is taken off right below the destination only: a
// directory of the same path deeper in the folder keeps its files where they were.
TEST_F(RestoreTest, ADirectoryNamedLikeTheFolderDeeperInItStaysInPlace) {
    FolderInfo const durand = inst.AddFolder({.directory = "Durand", .exercises = {0}});
    // The two files differ only by the inner "Dossiers/Durand/". If that part were taken off
    // wherever it occurs, both would be written to Sub/y.txt and one would overwrite the other;
    // the distinct contents show which file landed where.
    InstallationFixture::WriteFile(durand.directoryPosix + "/Sub/Dossiers/Durand/y.txt", "inner");
    InstallationFixture::WriteFile(durand.directoryPosix + "/Sub/y.txt", "outer");
    Chaine const archive = ZipFolders("durand.zip", "Durand");
    ASSERT_EQ(Choose(archive, "DURAND").result, 1);
    Chaine const copy = inst.Special(6) + "\\Copie";
    Data().SetDestinationPath(copy);
    Data().SetExercice(-1);
    engine->SetThreadState(0);
    Outcome const outcome = RunRestore(*engine, sink);
    ASSERT_EQ(outcome.resultCode, 7) << outcome.message;
    std::map<std::string, std::string> const restored = Snapshot(inst.Posix(copy));
    // The map is const, so operator[] is not available; a missing path yields "" and fails the
    // comparison instead of throwing.
    EXPECT_EQ(restored.count("Sub/Dossiers/Durand/y.txt") ? restored.at("Sub/Dossiers/Durand/y.txt") : "", "inner");
    EXPECT_EQ(restored.count("Sub/y.txt") ? restored.at("Sub/y.txt") : "", "outer");
    // This is where the outer file would be if the leading directory had not been taken off at
    // all.
    EXPECT_EQ(restored.count("Dossiers/Durand/Sub/y.txt"), 0u);
}

// An archive that holds a set-aside copy ("Ancien.bt_", zipped by hand) restored over a
// folder holding "Ancien.btr" that the archive lacks: the old base is set aside under a
// numbered name, since the archive's copy takes "Ancien.bt_" first; the run succeeds.
TEST_F(RestoreTest, AnArchivedSetAsideCopyDoesNotBlockTheSettingAsideOfTheOldBase) {
    FolderInfo const durand = inst.AddFolder({.directory = "Durand", .exercises = {0}});
    // The order of these steps makes the conflict: the set-aside copy exists only while the folder
    // is zipped, and the base is written only afterwards. The archive thus holds Ancien.bt_ alone
    // and the folder Ancien.btr alone.
    InstallationFixture::WriteFile(durand.directoryPosix + "/Ancien.bt_", "copie de l'archive");
    Chaine const archive = ZipFolders("durand.zip", "Durand");
    ASSERT_EQ(Choose(archive, "DURAND").result, 1);
    std::filesystem::remove(durand.directoryPosix + "/Ancien.bt_");
    InstallationFixture::WriteFile(durand.directoryPosix + "/Ancien.btr", "base locale");
    Data().SetDestinationPath(durand.directory);
    Data().SetExercice(-1);
    engine->SetThreadState(0);
    Outcome const outcome = RunRestore(*engine, sink);
    ASSERT_EQ(outcome.resultCode, 7) << outcome.message;
    std::map<std::string, std::string> const after = Snapshot(durand.directoryPosix);
    EXPECT_EQ(after.count("Ancien.btr"), 0u);
    EXPECT_EQ(after.count("Ancien.bt_") ? after.at("Ancien.bt_") : "", "copie de l'archive");
    // Ancien.bt_ belongs to the archive's copy, so the local base takes the next name,
    // Ancien.1.bt_. Both contents survive.
    EXPECT_EQ(after.count("Ancien.1.bt_") ? after.at("Ancien.1.bt_") : "", "base locale");
    EXPECT_TRUE(JournalsIn(durand.directoryPosix).empty());
}

// The extraction writes several files at once: each progress text names the file whose
// percentage it gives. Only the large file is written in several pieces, so every text
// between 0 and 100 % names it, whichever file was last given its place.
TEST_F(RestoreTest, TheProgressTextNamesTheFileItsPercentageIsOf) {
    FolderInfo const durand = inst.AddFolder({.directory = "Durand", .exercises = {0}});
    // 12 MiB, 12 × 1,048,576 = 12,582,912 bytes, enough to be written in several pieces.
    std::string large(12u << 20, '\0');
    std::uint32_t seed = 7;
    // A fixed seed gives the same bytes on each run, and their disorder keeps the file from
    // compressing to almost nothing. The 32-bit product wraps by definition and the top byte is
    // kept: from seed 7 the first state is 3429651764, which gives byte 204.
    for (char& c : large) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
    InstallationFixture::WriteFile(durand.directoryPosix + "/COMPTA.0/Grand livre.btr", large);
    // Forty tiny files in the same directory give the extraction other names to handle alongside
    // the large one.
    for (int i = 0; i < 40; ++i)
        InstallationFixture::WriteFile(durand.directoryPosix + "/COMPTA.0/z" + std::to_string(i) + ".btr", "petit");
    Chaine const archive = ZipFolders("durand.zip", "Durand");
    ASSERT_EQ(Choose(archive, "DURAND").result, 1);
    Data().SetDestinationPath(inst.Special(6) + "\\Copie");
    Data().SetExercice(-1);
    engine->SetThreadState(0);
    Outcome const outcome = RunRestore(*engine, sink);
    ASSERT_EQ(outcome.resultCode, 7) << outcome.message;
    std::vector<std::string> partial;
    for (std::string const& text : sink.Messages()) {
        // Finds the last "' (" so that a similar sequence inside a file name does not cut it
        // short. In "Restauration du fichier 'Copie\COMPTA.0\Grand livre.btr' (42" the prefix is
        // 25 characters long and `open` is 55, so the number starts at 58 and the name is the 30
        // characters from 25. atoi stops at the first character that is not a digit.
        std::size_t const open = text.rfind("' (");
        if (text.rfind("Restauration du fichier '", 0) != 0 || open == std::string::npos) continue;
        int const percent = std::atoi(text.c_str() + open + 3);
        if (percent > 0 && percent < 100) partial.push_back(text.substr(25, open - 25));
    }
    // Without this the loop below would pass on an empty list and prove nothing.
    ASSERT_FALSE(partial.empty()) << "the large file's progress was shown";
    for (std::string const& name : partial) EXPECT_TRUE(name.ends_with("Grand livre.btr")) << name;
}
