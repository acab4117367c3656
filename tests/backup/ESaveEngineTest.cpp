/*
 * Runs ESaveEngine on a temporary installation and judges it by what it leaves behind. A test
 * builds folders, calls Start, which hands the work to a worker thread, and waits for the end. It
 * then compares the thread state and error with the archive, the folder's event log, its last
 * backup date and the calls the sink recorded. The archive is read with the system's zip tools,
 * independently of the engine. Cancel tests start the engine themselves and act while the worker
 * runs. A failed or cancelled backup must leave the last backup date empty.
 */
#include "backup/ESaveEngine.h"
#include "backup/ESaveFilesEngineFolder.h"
#include "backup/ESaveOnlineSend.h"

#include "BackupTestSupport.h"
#include "fixtures/InstallationFixture.h"
#include "host/eventlog/EEventLog.h"
#include "host/folders/EFolder.h"
#include "platform/Win32.h"
#include "runtime/FaultPoints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sys/stat.h>
#include <thread>

using backuptest::RecordingSink;
using backuptest::Utf8;
using zavtest::FolderInfo;
using zavtest::InstallationFixture;

namespace {

// Polls for at least 120 seconds (12000 rounds of 10 ms) before giving up, so a stuck worker fails
// the test. WaitForWorker follows as soon as IsEnded turns true, and results are read after it; on
// a timeout it is not called.
bool WaitForEnd(ESaveEngine& engine) {
    for (int i = 0; i < 12000; ++i) {
        if (engine.IsEnded()) {
            engine.WaitForWorker();
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The date in local time as yyyymmdd, the form in which a folder's last backup date is compared.
// Eight digits and the terminator fit the 16 bytes.
std::string Today() {
    std::time_t const now = std::time(nullptr);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d", std::localtime(&now));
    return text;
}

// Reads the date through a new EFolder on each call, so it sees what the engine has stored and
// nothing held in an object of the test. A folder that was not backed up yet gives an empty text.
std::string LastBackupDate(FolderInfo const& folder) {
    Chaine date;
    EFolder(folder.markerPath).GetLastBackupDate(date);
    return date.Str();
}

// The "SAV" events of a folder's event log.
std::vector<std::string> SavedEvents(FolderInfo const& folder) {
    std::vector<std::string> texts;
    PTableau<EEventLog::Event> events;
    EEventLog(folder.directory + "\\EventLog.btr").ReadEvents(events);
    for (EEventLog::Event const& event : events)
        if (event.code == "SAV") texts.push_back(Utf8(event.text1));
    return texts;
}

// size goes in as the buffer's capacity and comes back as the name's length. The buffer takes the
// longest NetBIOS name, 15 characters, with its terminator, and being zeroed it gives an empty
// text if the call fails.
std::string Machine() {
    char machine[16] = {};
    DWORD size = sizeof machine;
    GetComputerNameA(machine, &size);
    return machine;
}

// Gives each test an installation, a destination in it and one engine with the sink and selection
// it works with. Start gets pointers to the last two, so they have to live as long as the worker
// runs.
class BackupEngine : public ::testing::Test {
protected:
    void SetUp() override {
        backuptest::InstallStrings();
        ASSERT_TRUE(inst.Ok()) << inst.Error().Str();
        destination = inst.Special(21) + "\\save.zip";
        destinationPosix = inst.Posix(destination);
    }

    ESaveData FolderConfig(FolderInfo const& folder, char const* password = "", char const* comment = "") {
        return ESaveData(destination, password, "", comment, folder.markerPath, ESaveData::eSaveDossier, false);
    }

    // Runs one backup to its end on a real worker thread.
    void Backup(ESaveData const& config, ESavedFiles files = ESavedFiles()) {
        // An ASSERT in a helper ends the helper, not the test that called it. Callers therefore
        // check the thread state themselves before they rely on the archive.
        ASSERT_NE(engine.Start(config, files, &selection, &sink), 0);
        ASSERT_TRUE(WaitForEnd(engine));
    }

    InstallationFixture inst;
    Chaine destination;
    std::string destinationPosix;
    RecordingSink sink;
    ESaveFilesEngineFolder selection;
    // Declared last and so destroyed first, while the sink and the selection it was given still
    // exist.
    ESaveEngine engine;
};

TEST_F(BackupEngine, FolderBackupWritesTheArchiveAndRecordsIt) {
    FolderInfo const durand = inst.AddFolder({});
    backuptest::WriteSized(durand.directoryPosix + "/Infos.btr", 5 * 131072);
    InstallationFixture::WriteFile(durand.directoryPosix + "/copie.bak", "old");
    InstallationFixture::WriteFile(durand.directoryPosix + "/COMPTA.0/staged.new", "staged");
    InstallationFixture::WriteFile(durand.directoryPosix + "/refuse.ewn", "refused");
    InstallationFixture::WriteFile(durand.directoryPosix + "/COMPTA.0/Réglé €.btr", "accents");  // € is 0x80
    // The starting point: without it a date already present would pass for the engine's stamp at
    // the end.
    ASSERT_EQ(LastBackupDate(durand), "");

    Backup(FolderConfig(durand, "", "Sauvegarde de test"));
    ASSERT_EQ(engine.GetThreadState(), ESaveEngine::eThreadSucceeded) << Utf8(engine.LastErrorMsg());
    EXPECT_EQ(engine.ErrorSource(), ESaveEngine::eNoErrorZip);

    std::vector<std::string> const entries = backuptest::ZipEntries(destinationPosix);
    EXPECT_TRUE(backuptest::Contains(entries, "Dossiers/Durand/")) << entries.size();
    EXPECT_TRUE(backuptest::Contains(entries, "Dossiers/Durand/Infos.btr"));
    EXPECT_TRUE(backuptest::Contains(entries, "Dossiers/Durand/Durand.cpt"));
    EXPECT_TRUE(backuptest::Contains(entries, "Dossiers/Durand/COMPTA.0/"));
    EXPECT_TRUE(backuptest::Contains(entries, "Dossiers/Durand/COMPTA.0/Réglé €.btr"));
    for (std::string const& file : durand.files)
        EXPECT_TRUE(backuptest::Contains(entries, "Dossiers/Durand/" + file)) << file;
    // Listed for the archive component, never stored; an .ewn file is not even listed.
    EXPECT_FALSE(backuptest::Contains(entries, "Dossiers/Durand/copie.bak"));
    EXPECT_FALSE(backuptest::Contains(entries, "Dossiers/Durand/COMPTA.0/staged.new"));
    EXPECT_FALSE(backuptest::Contains(entries, "Dossiers/Durand/refuse.ewn"));
    ESavedFiles saved = engine.SaveFiles();
    // The closing quote in the search text ties the match to the end of a path in the quoted list.
    // FindNoCase gives a position, so 0 or more means found and a negative value absent.
    EXPECT_GE(saved.GetFullPathsList().FindNoCase("copie.bak\""), 0);
    EXPECT_GE(saved.GetFullPathsList().FindNoCase("staged.new\""), 0);
    EXPECT_LT(saved.GetFullPathsList().FindNoCase("refuse.ewn"), 0);

    int status = -1;
    backuptest::Shell("unzip -tq '" + destinationPosix + "'", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(backuptest::Shell("unzip -z '" + destinationPosix + "'").find("Sauvegarde de test"), std::string::npos);

    EXPECT_EQ(SavedEvents(durand), std::vector<std::string>{"Dossier " + Utf8(destination) + " Machine " + Machine()});
    EXPECT_EQ(LastBackupDate(durand), Today());

    // Progress: the range, then per-file texts, then "Finalisation..." once and nothing after it.
    std::vector<std::string> const events = sink.Events();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0], "min 0");
    EXPECT_EQ(events[1], "max 100");
    EXPECT_EQ(events[2], "reset");
    std::vector<std::string> const messages = sink.Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "Finalisation...");
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "Finalisation..."), 1);
    // Each file is shown by its own name below the folders' directory, with its percentage.
    EXPECT_TRUE(backuptest::Contains(messages, "Sauvegarde du fichier 'Durand\\Infos.btr' (100%)..."));
    EXPECT_TRUE(backuptest::Contains(messages, "Sauvegarde du fichier 'Durand\\Durand.cpt' (100%)..."));
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](std::string const& m) {
        return m.rfind("Sauvegarde du fichier 'Durand\\COMPTA.0\\", 0) == 0;
    }));
    // The group is optional to allow for the folder's own entry, shown as 'Durand' with no path
    // below it.
    std::regex const perFile(R"(Sauvegarde du fichier 'Durand(\\[^']+)?' \(\d{1,3}%\)\.\.\.)");
    // Stops one short of the end: the last message is "Finalisation...", which is not a file text.
    for (std::size_t i = 0; i + 1 < messages.size(); ++i)
        EXPECT_TRUE(std::regex_match(messages[i], perFile)) << messages[i];
    EXPECT_TRUE(backuptest::Contains(events, "pct 100"));
}

// The sink follows the archive: each file by its display name from 0% to 100%, the bar
// never going back, then "Finalisation..." once, after which no file text comes.
TEST_F(BackupEngine, TheSinkShowsEachFileThenTheFinalisation) {
    FolderInfo const durand = inst.AddFolder({});
    backuptest::WriteRandom(durand.directoryPosix + "/Infos.btr", 5 * 131072);  // ten slices of the archive
    Backup(FolderConfig(durand));
    ASSERT_EQ(engine.GetThreadState(), ESaveEngine::eThreadSucceeded) << Utf8(engine.LastErrorMsg());

    std::vector<std::string> const messages = sink.Messages();
    std::string const infos = "Sauvegarde du fichier 'Durand\\Infos.btr' (";
    std::vector<int> infosPercents;
    // stoi reads the digits after '(' and stops at '%': "(40%)..." gives 40.
    for (std::string const& message : messages)
        if (message.rfind(infos, 0) == 0) infosPercents.push_back(std::stoi(message.substr(infos.size())));
    // At least three values: the start, the end and one or more reports between them, so a file
    // that is reported just at 0 and 100 fails.
    ASSERT_GE(infosPercents.size(), 3u);
    EXPECT_EQ(infosPercents.front(), 0);
    EXPECT_EQ(infosPercents.back(), 100);
    EXPECT_TRUE(std::is_sorted(infosPercents.begin(), infosPercents.end()));
    auto const finalisation = std::find(messages.begin(), messages.end(), "Finalisation...");
    ASSERT_NE(finalisation, messages.end());
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "Finalisation..."), 1);
    EXPECT_TRUE(std::none_of(finalisation, messages.end(),
                             [](std::string const& m) { return m.rfind("Sauvegarde du fichier", 0) == 0; }));

    std::vector<int> percents;
    for (std::string const& event : sink.Events())
        if (event.rfind("pct ", 0) == 0) percents.push_back(std::stoi(event.substr(4)));
    ASSERT_FALSE(percents.empty());
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(percents.back(), 100);
}

TEST_F(BackupEngine, CompleteBackupWithPasswordCoversEveryFolderAndTheSharedData) {
    FolderInfo const a = inst.AddFolder({.directory = "Durand", .company = "DURAND SA"});
    // Both folders are called Durand on disk. Their entries cannot share Dossiers/Durand, so one
    // of them is stored as Durand2.
    FolderInfo const b = inst.AddFolder({.directory = "Autre\\Durand", .company = "DURAND FILS"});
    inst.AddLegacyDirectories();
    ESaveData config(destination, "m0t de passe", "", "Sauvegarde complète", "", ESaveData::eSaveTotale, false);
    Backup(config);
    ASSERT_EQ(engine.GetThreadState(), ESaveEngine::eThreadSucceeded) << Utf8(engine.LastErrorMsg());

    std::vector<std::string> const entries = backuptest::ZipEntries(destinationPosix);
    EXPECT_TRUE(backuptest::Contains(entries, "Dossiers/Durand/Infos.btr"));
    EXPECT_TRUE(backuptest::Contains(entries, "Dossiers/Durand2/Infos.btr"));
    bool config_ = false, common = false;
    for (std::string const& name : entries) {
        EXPECT_NE(name[0], '/') << name;
        config_ |= name.rfind("Config/", 0) == 0;
        common |= name.rfind("Common/", 0) == 0;
    }
    EXPECT_TRUE(config_);
    EXPECT_TRUE(common);
    // The legacy folders under Dossiers, the legacy models under the models directory.
    EXPECT_TRUE(backuptest::Contains(entries, "Dossiers/Vieux/Vieux.btr"));
    EXPECT_TRUE(backuptest::Contains(entries, "Config/Modeles/Ancien.ewg"));
    EXPECT_FALSE(backuptest::Contains(entries, "Config/Modeles/Ancien.btr"));

    // Every file entry is encrypted; the comment is the archive's.
    std::string const listing = backuptest::Shell("7z l -slt -p'm0t de passe' '" + destinationPosix + "'");
    std::size_t files = 0, encrypted = 0;
    // 7z writes a block of lines for each entry, beginning with "Path = "; "Folder = -" marks a
    // file. The encryption mark counts only if it comes before the next "Path = ", otherwise it
    // belongs to a later entry. For the last entry next is npos, greater than any position, so the
    // comparison still holds.
    for (std::size_t at = listing.find("\nFolder = -"); at != std::string::npos;
         at = listing.find("\nFolder = -", at + 1)) {
        ++files;
        std::size_t const next = listing.find("\nPath = ", at);
        std::size_t const mark = listing.find("\nEncrypted = +", at);
        if (mark != std::string::npos && mark < next) ++encrypted;
    }
    // Without a minimum, a listing that could not be parsed would give 0 files and 0 encrypted and
    // pass.
    EXPECT_GT(files, 5u);
    EXPECT_EQ(encrypted, files);
    // The text searched for stops before the accent, so the encoding in which unzip prints it
    // plays no part.
    EXPECT_NE(backuptest::Shell("unzip -z '" + destinationPosix + "'").find("Sauvegarde compl"), std::string::npos);

    int status = -1;
    backuptest::Shell("7z t -p'm0t de passe' '" + destinationPosix + "' >/dev/null 2>&1", &status);
    EXPECT_EQ(status, 0);
    backuptest::Shell("7z t -pwrong '" + destinationPosix + "' >/dev/null 2>&1", &status);
    EXPECT_NE(status, 0);

    // A complete backup writes the same text into the log of each folder, with the wording of
    // string 10799 in place of 10800.
    std::string const text = "Complète " + Utf8(destination) + " Machine " + Machine();
    EXPECT_EQ(SavedEvents(a), std::vector<std::string>{text});
    EXPECT_EQ(SavedEvents(b), std::vector<std::string>{text});
    EXPECT_EQ(LastBackupDate(a), Today());
    EXPECT_EQ(LastBackupDate(b), Today());
}

TEST_F(BackupEngine, AnotherTypeArchivesExactlyTheCallersList) {
    FolderInfo const durand = inst.AddFolder({});
    ESavedFiles files;
    // The entry name is the third argument followed by the second; with an empty third one the
    // second stands alone, as for marqueur.cpt.
    files.AddFile(durand.directory + "\\Infos.btr", "Infos.btr", "Liste");
    files.AddFile(durand.markerPath, "marqueur.cpt", "");
    // With this type the selection engine is passed as usual but adds nothing: the two listed
    // files are the whole archive.
    ESaveData config(destination, "", "", "", "", static_cast<ESaveData::_SaveType>(2), false);
    Backup(config, files);
    ASSERT_EQ(engine.GetThreadState(), ESaveEngine::eThreadSucceeded) << Utf8(engine.LastErrorMsg());
    std::vector<std::string> entries = backuptest::ZipEntries(destinationPosix);
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"Liste/Infos.btr", "marqueur.cpt"}));
}

// Files and directories deleted between the selection and the locks are left out,
// each named with why, and the backup of the rest succeeds.
TEST_F(BackupEngine, EntriesGoneSinceTheSelectionAreNamedAndTheRestSaved) {
    FolderInfo const durand = inst.AddFolder({});
    InstallationFixture::WriteFile(durand.directoryPosix + "/parti.btr", "gone");
    InstallationFixture::WriteFile(durand.directoryPosix + "/Vide/x.txt", "gone");
    InstallationFixture::WriteFile(durand.directoryPosix + "/copie.bak", "never stored anyway");
    ESavedFiles files;
    files.AddFile(durand.directory + "\\Infos.btr", "Infos.btr", "Liste");
    for (char const* name : {"parti.btr", "Vide", "Vide\\x.txt", "copie.bak"})
        files.AddFile(durand.directory + "\\" + name, name, "Liste");
    // Removed after the list was made and before Start, so the list names entries that no longer
    // exist.
    std::filesystem::remove_all(durand.directoryPosix + "/Vide");
    std::filesystem::remove(durand.directoryPosix + "/parti.btr");
    std::filesystem::remove(durand.directoryPosix + "/copie.bak");
    Backup(ESaveData(destination, "", "", "", "", static_cast<ESaveData::_SaveType>(2), false), files);
    ASSERT_EQ(engine.GetThreadState(), ESaveEngine::eThreadSucceeded) << Utf8(engine.LastErrorMsg());
    EXPECT_EQ(backuptest::ZipEntries(destinationPosix), std::vector<std::string>{"Liste/Infos.btr"});
    std::string const gone = " : supprimé depuis la sélection des fichiers : non sauvegardé";
    std::string const folder = Utf8(durand.directory);
    // One line for each missing entry, in the order of the list, with no line break at the end.
    // Vide and the file in it are named separately; copie.bak gets no line, as a .bak file would
    // not have been stored in any case.
    EXPECT_EQ(Utf8(engine.WarningsText()),
              folder + "\\parti.btr" + gone + "\n" + folder + "\\Vide" + gone + "\n" + folder + "\\Vide\\x.txt" + gone);
}

// The events follow the archive: when the checked archive cannot take its name, the
// backup fails and no log names an archive that does not exist.
TEST_F(BackupEngine, NoEventWhenTheFinalRenameFails) {
    // The failure is provoked through a fault point; in a build without them it cannot be brought
    // about and the test is skipped.
    if (!FaultPoints::kEnabled) GTEST_SKIP() << "needs the test build's fault points";
    FolderInfo const durand = inst.AddFolder({});
    FaultPoints::Set("ZAV_TEST_DIRECTORY_AT_ARCHIVE", "1");
    Backup(FolderConfig(durand));
    // Cleared right after the run so that later tests in this process do not meet the same
    // failure. This line is reached even if Backup fails, because its ASSERTs return from Backup
    // alone.
    FaultPoints::Set("ZAV_TEST_DIRECTORY_AT_ARCHIVE", nullptr);
    EXPECT_EQ(engine.GetThreadState(), ESaveEngine::eThreadFailed);
    EXPECT_EQ(Utf8(engine.LastErrorMsg()),
              "Erreur d'écriture de la sauvegarde. Le disque destination est peut-être "
              "plein ou protégé en écriture.");
    // Shows that the fault really took place: a directory stands where the archive should have
    // gone.
    EXPECT_TRUE(std::filesystem::is_directory(destinationPosix));
    EXPECT_FALSE(backuptest::TemporaryArchiveLeft(destinationPosix));
    EXPECT_TRUE(SavedEvents(durand).empty());
    EXPECT_EQ(LastBackupDate(durand), "");
}

// A folder whose event log cannot take the event: the archive stands, the backup
// succeeds and says which log lacks it; the event text of the others is the plain one.
TEST_F(BackupEngine, AnEventLogThatCannotBeWrittenIsSaid) {
    FolderInfo const durand = inst.AddFolder({});
    std::string const log = durand.directoryPosix + "/EventLog.btr";
    InstallationFixture::WriteFile(log, std::string(4096, 'x'));  // damaged: not a database any more
    // The control character in the name keeps this file out of the archive, which is one of the
    // two warnings counted below; the log is the other.
    InstallationFixture::WriteFile(durand.directoryPosix + "/bad\x01name.txt", "left out");
    Backup(FolderConfig(durand));
    ASSERT_EQ(engine.GetThreadState(), ESaveEngine::eThreadSucceeded) << Utf8(engine.LastErrorMsg());
    EXPECT_TRUE(backuptest::Contains(backuptest::ZipEntries(destinationPosix), "Dossiers/Durand/EventLog.btr"));
    Chaine const logPath = durand.directory + "\\EventLog.btr";
    ASSERT_EQ(engine.EventLogsNotWritten().GetSize(), 1);
    EXPECT_EQ(engine.EventLogsNotWritten()[0], logPath);
    EXPECT_EQ(engine.WarningCount(), 2);
    EXPECT_NE(Utf8(engine.WarningsText())
                  .find("La sauvegarde a été créée, mais elle n'a pas pu être inscrite dans le "
                        "journal des événements " +
                        Utf8(logPath) + "."),
              std::string::npos)
        << Utf8(engine.WarningsText());
    EXPECT_EQ(InstallationFixture::ReadFile(log), std::string(4096, 'x'));
    EXPECT_EQ(LastBackupDate(durand), Today());
}

// An event log that is a FIFO is left out of the archive and, taking no event, is said
// as a log not written; the backup does not wait on the pipe.
TEST_F(BackupEngine, AnEventLogThatIsAFifoIsSaidNotWritten) {
    FolderInfo const durand = inst.AddFolder({});
    std::string const log = durand.directoryPosix + "/EventLog.btr";
    // mkfifo fails on a name that exists, so the real log has to go first.
    std::filesystem::remove(log);
    ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
    Backup(FolderConfig(durand));
    ASSERT_EQ(engine.GetThreadState(), ESaveEngine::eThreadSucceeded) << Utf8(engine.LastErrorMsg());
    EXPECT_FALSE(backuptest::Contains(backuptest::ZipEntries(destinationPosix), "Dossiers/Durand/EventLog.btr"));
    ASSERT_EQ(engine.EventLogsNotWritten().GetSize(), 1);
    EXPECT_EQ(engine.EventLogsNotWritten()[0], durand.directory + "\\EventLog.btr");
}

TEST_F(BackupEngine, AFileHeldElsewhereFailsTheLockStep) {
    FolderInfo const durand = inst.AddFolder({});
    backuptest::LockHolder holder(durand.directoryPosix + "/Infos.btr");
    // If the child did not get the file, the backup would simply succeed and the failures below
    // would not say why.
    ASSERT_TRUE(holder.Held());
    auto const start = std::chrono::steady_clock::now();
    Backup(FolderConfig(durand));
    // The lock step tries again for about a second and a half before it gives up; an engine that
    // failed at the first attempt would end much sooner.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1450));

    EXPECT_EQ(engine.GetThreadState(), ESaveEngine::eThreadFailed);
    EXPECT_EQ(engine.ErrorSource(), ESaveEngine::eErrorLock);
    // The system's message ends with a line break, which becomes a blank.
    Chaine const system(SystemErrorText(32));
    ASSERT_FALSE(system.IsEmpty());
    Chaine const path = durand.directory + "\\Infos.btr";
    EXPECT_EQ(Utf8(engine.LastErrorMsg()),
              "Certains fichiers (" + Utf8(path) + ") sont en accès exclusif. Erreur 32 : " + Utf8(system) + " ");
    EXPECT_FALSE(InstallationFixture::Exists(destinationPosix));
    EXPECT_EQ(LastBackupDate(durand), "");
    EXPECT_TRUE(SavedEvents(durand).empty());
}

// Adds a backup slow enough to be cancelled in the middle. StartAndWaitForArchive returns with the
// worker still running, so what a test wants of the sink has to be set before it and WaitForEnd
// called after it.
class BackupEngineCancel : public BackupEngine {
protected:
    FolderInfo BigFolder() {
        FolderInfo const durand = inst.AddFolder({});
        // Sixty files with at least one message each, slowed by 25 ms a message, make the run last
        // 1.5 seconds or more, time enough for a cancel to arrive.
        for (int i = 0; i < 60; ++i)
            backuptest::WriteSized(durand.directoryPosix + "/Lots/f" + std::to_string(i) + ".dat", 1000);
        return durand;
    }
    // Starts a slowed-down backup and waits until the archive is being written.
    void StartAndWaitForArchive(FolderInfo const& folder) {
        sink.perMessageDelayMs = 25;
        ESavedFiles files;
        ASSERT_NE(engine.Start(FolderConfig(folder), files, &selection, &sink), 0);
        // Waits about 15 seconds (3000 rounds of 5 ms) for the first message; if none comes, the
        // ASSERT below reports it.
        for (int i = 0; i < 3000 && sink.MessageCount() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_GT(sink.MessageCount(), 0);
    }
};

TEST_F(BackupEngineCancel, ConfirmedCancelStopsTheArchive) {
    FolderInfo const durand = BigFolder();
    StartAndWaitForArchive(durand);
    // The sink is asked to confirm, and it agrees unless a test clears confirmCancel; the count of
    // one shows that the question is not repeated.
    EXPECT_TRUE(engine.CancelSave());
    EXPECT_EQ(sink.cancelCalls, 1);
    ASSERT_TRUE(WaitForEnd(engine));
    EXPECT_EQ(engine.GetThreadState(), ESaveEngine::eThreadFailed);
    EXPECT_EQ(engine.ErrorSource(), ESaveEngine::eErrorZip);
    EXPECT_EQ(Utf8(engine.LastErrorMsg()),
              "La création de la sauvegarde a été annulée par une action de l'utilisateur.");
    EXPECT_EQ(LastBackupDate(durand), "");
    EXPECT_TRUE(SavedEvents(durand).empty());
}

TEST_F(BackupEngineCancel, DeclinedCancelLetsTheBackupFinish) {
    FolderInfo const durand = BigFolder();
    sink.confirmCancel = false;
    StartAndWaitForArchive(durand);
    // True means that there was a run to ask about, not that it was stopped: a declined cancel
    // gives true as well.
    EXPECT_TRUE(engine.CancelSave());
    EXPECT_EQ(engine.GetThreadState(), ESaveEngine::eThreadRunning);
    ASSERT_TRUE(WaitForEnd(engine));
    EXPECT_EQ(engine.GetThreadState(), ESaveEngine::eThreadSucceeded) << Utf8(engine.LastErrorMsg());
    EXPECT_EQ(LastBackupDate(durand), Today());
}

TEST_F(BackupEngine, CancelSaveOutsideARunDoesNothing) {
    // Before a run and after one the call answers false, leaves the state as it is and does not
    // ask the sink.
    EXPECT_FALSE(engine.CancelSave());
    EXPECT_EQ(engine.GetThreadState(), ESaveEngine::eThreadIdle);
    FolderInfo const durand = inst.AddFolder({});
    Backup(FolderConfig(durand));
    ASSERT_EQ(engine.GetThreadState(), ESaveEngine::eThreadSucceeded);
    EXPECT_FALSE(engine.CancelSave());
    EXPECT_EQ(sink.cancelCalls, 0);
    EXPECT_EQ(engine.GetThreadState(), ESaveEngine::eThreadSucceeded);
}

TEST_F(BackupEngine, StartRefusesAFolderBackupWithoutFolder) {
    ESaveData config(destination, "", "", "", "", ESaveData::eSaveDossier, false);
    ESavedFiles files;
    // Refused within Start itself: it returns 0, nothing is reported to the sink and the engine
    // counts as ended at once, so a caller that polls IsEnded does not wait. The message is empty,
    // so the caller has to go by the state and the source.
    EXPECT_EQ(engine.Start(config, files, &selection, &sink), 0);
    EXPECT_EQ(engine.GetThreadState(), ESaveEngine::eThreadFailed);
    EXPECT_EQ(engine.ErrorSource(), ESaveEngine::eErrorZip);
    EXPECT_TRUE(engine.LastErrorMsg().IsEmpty());
    EXPECT_TRUE(engine.IsEnded());
    EXPECT_TRUE(sink.Events().empty());
}

TEST_F(BackupEngine, AnExistingArchiveIsReplacedAReadOnlyOneRefused) {
    FolderInfo const durand = inst.AddFolder({});
    InstallationFixture::WriteFile(destinationPosix, "not an archive");
    Backup(FolderConfig(durand));
    ASSERT_EQ(engine.GetThreadState(), ESaveEngine::eThreadSucceeded) << Utf8(engine.LastErrorMsg());
    EXPECT_TRUE(backuptest::Contains(backuptest::ZipEntries(destinationPosix), "Dossiers/Durand/Infos.btr"));

    InstallationFixture::WriteFile(destinationPosix, "kept");
    // 0444 takes away write permission, which is enough for Start to refuse: it returns 0 and the
    // old content stays.
    ASSERT_EQ(chmod(destinationPosix.c_str(), 0444), 0);
    ESaveEngine second;
    ESavedFiles files;
    EXPECT_EQ(second.Start(FolderConfig(durand), files, &selection, &sink), 0);
    EXPECT_EQ(second.GetThreadState(), ESaveEngine::eThreadFailed);
    EXPECT_EQ(second.ErrorSource(), ESaveEngine::eErrorZip);
    EXPECT_EQ(Utf8(second.LastErrorMsg()), "Impossible d'écraser le fichier save.zip existant.");
    EXPECT_EQ(InstallationFixture::ReadFile(destinationPosix), "kept");
    chmod(destinationPosix.c_str(), 0644);
}

TEST_F(BackupEngine, OnlineSendWithoutSenderFailsAfterTheArchive) {
    FolderInfo const durand = inst.AddFolder({});
    ESaveData config = FolderConfig(durand);
    config.SetWebSave(true);
    Backup(config);
    EXPECT_EQ(engine.GetThreadState(), ESaveEngine::eThreadFailed);
    EXPECT_EQ(engine.ErrorSource(), ESaveEngine::eErrorWeb);
    // The archive stays; the folder's date is not stamped.
    EXPECT_TRUE(InstallationFixture::Exists(destinationPosix));
    EXPECT_EQ(LastBackupDate(durand), "");
}

TEST_F(BackupEngine, OnlineSendOutcomeDecidesTheResult) {
    // The first sender answers with the config's own web flag, so success also shows that the flag
    // reached it; the second fails with a text, which must become the engine's message unchanged.
    struct Case {
        OnlineSendFunction send;
        ESaveEngine::_eThreadState state;
        ESaveEngine::_eErrorSource source;
        char const* text;
    } const cases[] = {
        {[](ESaveData const& config, IProgress*, Chaine&) { return config.WebSave(); }, ESaveEngine::eThreadSucceeded,
         ESaveEngine::eNoErrorWeb, ""},
        {[](ESaveData const&, IProgress*, Chaine& error) {
             error = "Envoi impossible";
             return false;
         },
         ESaveEngine::eThreadFailed, ESaveEngine::eErrorWeb, "Envoi impossible"},
    };
    int n = 0;
    for (Case const& c : cases) {
        // A folder of its own for each case: the date stamped by the successful one must not show
        // in the failing one.
        FolderInfo const folder = inst.AddFolder({.directory = Chaine::Format("Web%d", n++)});
        // The sender is set outside the engine object: it is in place before Start, and taken away
        // once the worker has ended so that it does not remain for later backups.
        SetOnlineSendFunction(c.send);
        ESaveEngine web;
        RecordingSink webSink;
        ESaveData config = FolderConfig(folder);
        config.SetWebSave(true);
        ESavedFiles files;
        ASSERT_NE(web.Start(config, files, &selection, &webSink), 0);
        ASSERT_TRUE(WaitForEnd(web));
        SetOnlineSendFunction(nullptr);
        EXPECT_EQ(web.GetThreadState(), c.state);
        EXPECT_EQ(web.ErrorSource(), c.source);
        if (c.source == ESaveEngine::eErrorWeb) {
            EXPECT_EQ(web.LastErrorMsg(), c.text);
        }
        std::vector<std::string> const events = webSink.Events();
        EXPECT_EQ(std::count(events.begin(), events.end(), "reset"), 2);  // before the archive and the send
        // The date waits for the send: when that fails it stays empty, even though the archive was
        // made.
        EXPECT_EQ(LastBackupDate(folder), c.state == ESaveEngine::eThreadSucceeded ? Today() : "");
    }
}

TEST_F(BackupEngine, AutoKillDeletesEngineAndSelection) {
    FolderInfo const durand = inst.AddFolder({});
    // Both objects live on the heap since the engine deletes them after the run under SetAutoKill;
    // the fixture's members could not be given away like this.
    auto* own = new ESaveEngine;
    auto* ownSelection = new ESaveFilesEngineFolder;
    own->SetAutoKill(true);
    ESavedFiles files;
    // From here on own may be deleted at any moment, so the test does not touch it and watches the
    // folder's date instead, for about 60 seconds at most.
    ASSERT_NE(own->Start(FolderConfig(durand), files, ownSelection, &sink), 0);
    // The date is stamped right before the end; the leak checker reports what is not freed.
    for (int i = 0; i < 6000 && LastBackupDate(durand) != Today(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(LastBackupDate(durand), Today());
    // The stamp comes shortly before the deletion; the pause gives the worker time to finish while
    // the sink, a member of the fixture, still exists.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

// A sheet that lets go of the engine just after the worker's end: the engine is deleted
// once, by whichever side comes last (the leak checker and ASan see both faults).
TEST_F(BackupEngine, AutoKillAfterTheEndDeletesAtOnce) {
    FolderInfo const durand = inst.AddFolder({});
    auto* own = new ESaveEngine;
    ESavedFiles files;
    ASSERT_NE(own->Start(FolderConfig(durand), files, new ESaveFilesEngineFolder, &sink), 0);
    for (int i = 0; i < 6000 && !own->IsEnded(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(own->IsEnded());
    // The worker has ended, so this call can delete the engine itself; own must not be used after
    // it.
    own->SetAutoKill(true);
}

}  // namespace

// A cancel during a phase that waits on another process (a folder operation, a file
// held elsewhere, a busy event log) or reads a large archive back is answered at once:
// the worker reaches a safe point within tens of milliseconds, and the backup ends as
// cancelled while the phase would still go on, the earlier archive untouched.
class BackupEngineStalled : public BackupEngine {
protected:
    using Clock = std::chrono::steady_clock;

    // Starts the backup, waits until `stalled` says the worker is in the phase, cancels
    // there. The end must come within endBound of the request when the phase would
    // last longer than that (zero: the phase ends soon anyway, only the outcome counts).
    void CancelWhenStalled(FolderInfo const& folder, std::function<bool()> const& stalled,
                           std::chrono::milliseconds endBound, char const* password = "") {
        // A recognisable old content at the destination: the check at the end finds it only if the
        // cancelled run did not put its own archive there.
        InstallationFixture::WriteFile(destinationPosix, "earlier archive");
        ESavedFiles files;
        ASSERT_NE(engine.Start(FolderConfig(folder, password), files, &selection, &sink), 0);
        bool seen = false;
        // Gives the phase 60 seconds to come. The condition is asked before IsEnded, so a phase
        // seen at the last moment still counts.
        for (auto const until = Clock::now() + std::chrono::seconds(60); !seen && Clock::now() < until;) {
            seen = stalled();
            if (!seen && engine.IsEnded()) break;
            if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(seen) << "the backup ended before the stalled phase: " << Utf8(engine.LastErrorMsg());
        auto const asked = Clock::now();
        EXPECT_TRUE(engine.CancelSave());
        EXPECT_LT(Clock::now() - asked, std::chrono::milliseconds(200)) << "the worker did not reach a safe point";
        EXPECT_EQ(sink.cancelCalls, 1);
        ASSERT_TRUE(WaitForEnd(engine));
        auto const ended = Clock::now() - asked;
        if (endBound.count() > 0) {
            EXPECT_LT(ended, endBound);
        }
        EXPECT_EQ(engine.GetThreadState(), ESaveEngine::eThreadFailed);
        EXPECT_EQ(Utf8(engine.LastErrorMsg()),
                  "La création de la sauvegarde a été annulée par une action de l'utilisateur.");
        // EXPECT_TRUE on the comparison keeps a failure short: EXPECT_EQ would print the whole
        // content, which could be a binary archive.
        EXPECT_TRUE(InstallationFixture::ReadFile(destinationPosix) == "earlier archive")
            << "the earlier archive was replaced";
        EXPECT_FALSE(backuptest::TemporaryArchiveLeft(destinationPosix));
        EXPECT_EQ(LastBackupDate(folder), "");
        EXPECT_TRUE(SavedEvents(folder).empty());
    }

    static std::function<bool()> After(std::chrono::milliseconds delay) {
        // The deadline is fixed when After is called, and arguments are evaluated before
        // CancelWhenStalled runs, so the delay includes the time Start takes.
        return [until = Clock::now() + delay] { return Clock::now() >= until; };
    }
};

TEST_F(BackupEngineStalled, CancelDuringTheFolderOperationWait) {
    FolderInfo const durand = inst.AddFolder({});
    std::string const lockFile = inst.Root() + "/Operation.lck";
    InstallationFixture::WriteFile(lockFile, "");
    backuptest::LockHolder operation(lockFile);  // another process runs a folder operation
    ASSERT_TRUE(operation.Held());
    CancelWhenStalled(durand, After(std::chrono::milliseconds(300)), std::chrono::milliseconds(1000));
}

TEST_F(BackupEngineStalled, CancelDuringTheLockRetries) {
    FolderInfo const durand = inst.AddFolder({});
    backuptest::LockHolder holder(durand.directoryPosix + "/Infos.btr");
    ASSERT_TRUE(holder.Held());
    // The lock step keeps trying for at least 1450 ms, as AFileHeldElsewhereFailsTheLockStep
    // measures. A cancel at about 300 ms falls inside that time, and an end within 1000 ms of it
    // comes before the retries would have run out.
    CancelWhenStalled(durand, After(std::chrono::milliseconds(300)), std::chrono::milliseconds(1000));
}

// The check decrypts and reads back 64 MB that deflate cannot shrink: long enough to
// be caught in it, short enough for a test.
TEST_F(BackupEngineStalled, CancelDuringTheReadBackCheck) {
    FolderInfo const durand = inst.AddFolder({});
    backuptest::WriteRandom(durand.directoryPosix + "/Grand.btr", 64u << 20);
    CancelWhenStalled(
        durand, [&] { return backuptest::DescriptorsOnTemporaryArchive(destinationPosix) >= 2; },
        std::chrono::milliseconds(0), "m0t de passe");
}

// Whether this process has the file open for writing (the event log library, where
// the lock phase holds it read-only).
bool OpenForWriting(std::string const& path) {
    std::error_code error;
    for (auto const& fd : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code linkError;
        // A descriptor that vanished meanwhile gives an empty path here, which differs from path
        // and is passed over.
        if (std::filesystem::read_symlink(fd.path(), linkError) != path) continue;
        std::ifstream info("/proc/self/fdinfo/" + fd.path().filename().string());
        // The flags line is octal, hence base 8; its two lowest bits are the access mode, where 0
        // is read-only and 2 read-write. 0100002 & 3 gives 2 and counts, 0100000 & 3 gives 0 and
        // does not.
        for (std::string line; std::getline(info, line);)
            if (line.rfind("flags:", 0) == 0 && (std::stoul(line.substr(6), nullptr, 8) & 3) == 2) return true;
    }
    return false;
}

// Another program reads the folder's event log: the backup waits to take it before
// the archive replaces the earlier one (two seconds at most, then the log would be
// given up, and the backup succeed saying so).
TEST_F(BackupEngineStalled, CancelDuringTheEventLogUpdate) {
    FolderInfo const durand = inst.AddFolder({});
    std::string const log = durand.directoryPosix + "/EventLog.btr";
    ASSERT_TRUE(InstallationFixture::Exists(log));
    backuptest::LockHolder reader(log, backuptest::LockHolder::Access::SqliteRead);
    ASSERT_TRUE(reader.Held());
    // A read-write descriptor on the log shows that the worker has come to the update. The bound
    // of 1000 ms is well short of the time after which it would give up the log by itself, so a
    // quick end is due to the cancel.
    CancelWhenStalled(
        durand, [&] { return OpenForWriting(log); }, std::chrono::milliseconds(1000));
}
