// A host program on Windows, built apart against the import libraries of ZAVHost.dll and
// ZAVSaveRestore.dll with the same toolchain: the published slot order of the interfaces,
// the exports a host binds to by name, and a backup of a folder through ESaveEngine then its
// restore into a new directory through ERestoreEngine, with the host's own progress sink,
// in an installation on drive-letter paths.
#include "host_program/HostEngineRuns.h"

#include "backup/ESaveData.h"
#include "backup/ESaveEngine.h"
#include "backup/ESaveFilesEngineFolder.h"
#include "backup/ESavedFiles.h"
#include "foundation/IProgress.h"
#include "foundation/ZAVSaveRestoreApp.h"
#include "host/installation/Installation.h"
#include "runtime/FaultPoints.h"
#include "restore/ERestoreData.h"
#include "restore/ERestoreEngine.h"

#include "host/windows/WindowsInstallation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <process.h>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

using hostprogram::HostBackup;
using hostprogram::RestoreFolder;
using hostprogram::SlotOf;
using hostprogram::WaitForEnd;
using zavtest::WindowsInstallation;
using zavtest::WindowsTempDir;

namespace {

struct HostSelection : ESaveFilesEngineFolder {
    static long IsFileOKSlot() { return SlotOf(&HostSelection::IsFileOK); }
};

TEST(WindowsHostProgram, ProgressAndApplicationSlotsAreThePublishedOrder) {
    const std::vector<long> progress = {
        SlotOf(&IProgress::Reset),
        SlotOf(&IProgress::WantCancel),
        SlotOf(&IProgress::Cancel),
        SlotOf(&IProgress::SetMaxValue),
        SlotOf(&IProgress::SetMinValue),
        SlotOf(&IProgress::SetCurrentPercentage),
        SlotOf(&IProgress::SetCurrentStatusMessage),
        SlotOf(&IProgress::Start),
        SlotOf(&IProgress::End),
    };
    EXPECT_EQ(progress, (std::vector<long>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(SlotOf(&ZAVSaveRestoreApp::ReleaseOpenData), 0);
    EXPECT_EQ(SlotOf(&ESaveFilesEngine::Run), 0);
    EXPECT_EQ(HostSelection::IsFileOKSlot(), 1);
    EXPECT_EQ(sizeof(IProgress), sizeof(void*));
}

TEST(WindowsHostProgram, TheComponentsInterfaceIsExportedByName) {
    HMODULE component = LoadLibraryA("ZAVSaveRestore.dll");  // the one the program imports
    ASSERT_NE(component, nullptr);
    for (const char* name :
         {"_Z19ReleaseHostOpenDatav", "_ZN11ESaveEngine5StartERK9ESaveDataR11ESavedFilesP16ESaveFilesEngineP9IProgress",
          "_ZTV16ESaveFilesEngine", "_ZTV22ESaveFilesEngineFolder"})
        EXPECT_NE(GetProcAddress(component, name), nullptr) << name;
}

std::string ReadAll(const std::string& cp1252Path) {
    std::ifstream in(std::filesystem::path(WindowsTempDir::Wide(cp1252Path)), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(WindowsHostProgram, AFolderIsBackedUpAndRestoredThroughTheEnginesWithTheHostsSink) {
    WindowsInstallation inst;
    ASSERT_TRUE(inst.Ok()) << inst.Error().Str();
    Installation::NewFolder spec;
    spec.directory = "Soci\xe9t\xe9";
    const Chaine marker = Installation::Current()->CreateFolder(spec);
    ASSERT_FALSE(marker.IsEmpty());
    const std::string notes = marker.GetDirectory().Str() + "\\Notes du dossier.txt";
    std::ofstream(std::filesystem::path(WindowsTempDir::Wide(notes)), std::ios::binary) << "notes du dossier";
    const Chaine archive = Chaine((inst.Drive() + "\\ZAV\\Sauvegardes\\h\xf4te.zip").c_str());

    HostBackup run(marker, archive);
    ESaveEngine& backup = run.engine;
    ASSERT_TRUE(run.Start());
    ASSERT_TRUE(WaitForEnd(backup));
    ASSERT_EQ(backup.GetThreadState(), ESaveEngine::eThreadSucceeded) << backup.LastErrorMsg().Str();
    EXPECT_EQ(backup.ErrorSource(), ESaveEngine::eNoErrorZip);

    const std::vector<std::string> calls = run.progress.Calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "min 0");
    EXPECT_EQ(calls[1], "max 100");
    EXPECT_EQ(run.progress.last, 100);
    const std::string zip = ReadAll(archive.Str());
    ASSERT_GT(zip.size(), 22u);
    EXPECT_EQ(zip.substr(0, 4), std::string("PK\x03\x04", 4));
    EXPECT_NE(zip.find("Notes du dossier.txt"), std::string::npos);

    // The restore of that archive into a new directory.
    const Chaine copy = Chaine((inst.Drive() + "\\ZAV\\Dossiers\\Copie").c_str());
    ASSERT_EQ(RestoreFolder(archive, "", copy), "");
    EXPECT_EQ(ReadAll(copy.Str() + "\\Notes du dossier.txt"), "notes du dossier");
    for (const char* name : {"Infos.btr", "COMPTA_Donnees1.btr"}) {
        const std::string source = ReadAll(marker.GetDirectory().Str() + "\\" + name);
        EXPECT_FALSE(source.empty()) << name;
        EXPECT_EQ(ReadAll(copy.Str() + "\\" + name), source) << name;
    }
}

// The folder both platforms' fixture archives hold: made by the installation from its spec
// (the same bytes on both), and a note of the host's.
Chaine MakeCrossPlatformFolder() {
    Installation::NewFolder spec;
    spec.directory = "Durand";
    const Chaine marker = Installation::Current()->CreateFolder(spec);
    if (!marker.IsEmpty())
        std::ofstream(std::filesystem::path(WindowsTempDir::Wide(marker.GetDirectory().Str() + "\\Notes.txt")),
                      std::ios::binary)
            << "notes du dossier, \xe9"
               "crites sous Windows ou Linux";
    return marker;
}

// Writes this platform's fixture archives into ZAV_FIXTURE_OUT (run by hand, when the
// archive format changes): tests/data/cross-platform/windows-*.zip.
TEST(WindowsHostProgram, DISABLED_WritesTheCrossPlatformFixtures) {
    const char* out = std::getenv("ZAV_FIXTURE_OUT");
    ASSERT_NE(out, nullptr);
    WindowsInstallation inst;
    ASSERT_TRUE(inst.Ok());
    const Chaine marker = MakeCrossPlatformFolder();
    ASSERT_TRUE(HostBackup(marker, Chaine(out) + "\\windows-plain.zip", "").Run());
    ASSERT_TRUE(HostBackup(marker, Chaine(out) + "\\windows-password.zip", "Mot-de-passe \xe9t\xe9").Run());
}

// One archive, both platforms: what the Linux build wrote, with and without a password,
// restores here with the same bytes in every file of the folder.
TEST(WindowsHostProgram, ArchivesTheLinuxBuildWroteRestoreWithTheSameBytes) {
    WindowsInstallation inst;
    ASSERT_TRUE(inst.Ok());
    const Chaine original = MakeCrossPlatformFolder();
    ASSERT_FALSE(original.IsEmpty());
    const std::string data = "Z:" ZAV_TEST_DATA "/cross-platform/";
    for (const auto& [name, password] : {std::pair<const char*, const char*>{"linux-plain.zip", ""},
                                         {"linux-password.zip", "Mot-de-passe \xe9t\xe9"}}) {
        const Chaine copy = Chaine((inst.Drive() + "\\ZAV\\Dossiers\\" + name).c_str());
        ASSERT_EQ(RestoreFolder(Chaine((data + name).c_str()), password, copy), "") << name;
        for (const char* file : {"Notes.txt", "Infos.btr", "COMPTA_Donnees1.btr", "COMPTA.1\\Exercice.btr"}) {
            const std::string source = ReadAll(original.GetDirectory().Str() + "\\" + file);
            EXPECT_FALSE(source.empty()) << file;
            EXPECT_EQ(ReadAll(copy.Str() + "\\" + file), source) << name << ": " << file;
        }
    }
}

// A file another program holds without sharing is refused by each of the lock step's four
// attempts with error 32, and the backup fails saying so; nothing is written.
TEST(WindowsHostProgram, AFileAnotherProgramHoldsFailsTheBackupWithError32) {
    WindowsInstallation inst;
    ASSERT_TRUE(inst.Ok());
    const Chaine marker = MakeCrossPlatformFolder();
    ASSERT_FALSE(marker.IsEmpty());
    const std::string held = marker.GetDirectory().Str() + "\\Infos.btr";
    const std::string ready = inst.Drive() + "\\ready", release = inst.Drive() + "\\release";
    const intptr_t holder = _spawnl(_P_NOWAIT, ZAV_HOLD_FILE, ZAV_HOLD_FILE, ("\"" + held + "\"").c_str(),
                                    ("\"" + ready + "\"").c_str(), ("\"" + release + "\"").c_str(), nullptr);
    ASSERT_NE(holder, -1);
    for (int i = 0; i < 1500 && GetFileAttributesA(ready.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(20);
    ASSERT_NE(GetFileAttributesA(ready.c_str()), INVALID_FILE_ATTRIBUTES) << "the other program holds the file";

    const Chaine archive = Chaine((inst.Drive() + "\\ZAV\\Sauvegardes\\held.zip").c_str());
    HostBackup run(marker, archive);
    ESaveEngine& backup = run.engine;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(run.Start());
    WaitForEnd(backup);
    const auto waited = std::chrono::steady_clock::now() - start;
    std::ofstream(std::filesystem::path(WindowsTempDir::Wide(release))) << "";
    int status = 0;
    _cwait(&status, holder, 0);

    EXPECT_GE(waited, std::chrono::milliseconds(1450));  // three waits between the four attempts
    EXPECT_EQ(backup.GetThreadState(), ESaveEngine::eThreadFailed);
    EXPECT_EQ(backup.ErrorSource(), ESaveEngine::eErrorLock);
    const std::string system = SystemErrorText(32);  // the system's own text, whatever its language
    ASSERT_FALSE(system.empty());
    EXPECT_EQ(backup.LastErrorMsg().Str(),
              "Certains fichiers (" + held + ") sont en acc\xe8s exclusif. Erreur 32 : " + system + " ");
    EXPECT_EQ(GetFileAttributesA(archive.c_str()), INVALID_FILE_ATTRIBUTES);
}

// A folder whose paths pass 260 characters is backed up and restored whole.
TEST(WindowsHostProgram, PathsPast260CharactersAreBackedUpAndRestored) {
    WindowsInstallation inst;
    ASSERT_TRUE(inst.Ok());
    std::string deep = inst.Drive() + "\\ZAV\\Dossiers";
    while (deep.size() < 280) deep += "\\R\xe9pertoire de longueur";
    Installation::NewFolder spec;
    spec.directory = Chaine(deep.c_str());
    const Chaine marker = Installation::Current()->CreateFolder(spec);
    ASSERT_FALSE(marker.IsEmpty());
    ASSERT_GT(marker.Length(), 260u);
    const std::string notes = marker.GetDirectory().Str() + "\\Notes au bout du chemin.txt";
    std::ofstream(std::filesystem::path(WindowsTempDir::Wide(notes)), std::ios::binary) << "au bout";
    const Chaine archive = Chaine((deep + "\\long.zip").c_str());
    ASSERT_TRUE(HostBackup(marker, archive, "").Run());
    const Chaine copy = Chaine((deep + "\\Copie du dossier").c_str());
    ASSERT_EQ(RestoreFolder(archive, "", copy), "");
    EXPECT_EQ(ReadAll(copy.Str() + "\\Notes au bout du chemin.txt"), "au bout");
    EXPECT_EQ(ReadAll(copy.Str() + "\\COMPTA_Donnees1.btr"),
              ReadAll(marker.GetDirectory().Str() + "\\COMPTA_Donnees1.btr"));
}

// A name Windows-1252 cannot write is left out of the archive and reported as a warning of
// the backup, its path with '?' where the character was.
TEST(WindowsHostProgram, ANameOutsideWindows1252IsLeftOutAndReported) {
    WindowsInstallation inst;
    ASSERT_TRUE(inst.Ok());
    const Chaine marker = MakeCrossPlatformFolder();
    ASSERT_FALSE(marker.IsEmpty());
    std::ofstream(std::filesystem::path(WindowsTempDir::Wide(marker.GetDirectory().Str())) / L"\u03a9mega.txt")
        << "grec";
    const Chaine archive = Chaine((inst.Drive() + "\\ZAV\\Sauvegardes\\noms.zip").c_str());
    HostBackup run(marker, archive);
    ESaveEngine& backup = run.engine;
    ASSERT_TRUE(run.Start());
    WaitForEnd(backup);
    ASSERT_EQ(backup.GetThreadState(), ESaveEngine::eThreadSucceeded) << backup.LastErrorMsg().Str();

    EXPECT_EQ(backup.WarningCount(), 1);
    const std::string warnings = backup.WarningsText(10).Str();
    EXPECT_NE(warnings.find(marker.GetDirectory().Str() + "\\?mega.txt"), std::string::npos) << warnings;
    const std::string zip = ReadAll(archive.Str());
    EXPECT_NE(zip.find("Notes.txt"), std::string::npos);
    EXPECT_EQ(zip.find("mega.txt"), std::string::npos);
}

// Case twins in an archive (a Linux archive with Notes.txt and NOTES.TXT, which Windows
// cannot hold side by side) are refused before anything is written, the name said.
TEST(WindowsHostProgram, AnArchiveWithCaseTwinsIsRefusedBeforeAnythingIsWritten) {
    WindowsInstallation inst;
    ASSERT_TRUE(inst.Ok());
    const Chaine copy = Chaine((inst.Drive() + "\\ZAV\\Dossiers\\Jumeaux").c_str());
    const std::string refusal = RestoreFolder(Chaine("Z:" ZAV_TEST_DATA "/cross-platform/case-twins.zip"), "", copy);
    EXPECT_NE(refusal, "");
    EXPECT_NE(refusal.find("NOTES.TXT"), std::string::npos) << refusal;
    EXPECT_EQ(GetFileAttributesA((copy.Str() + "\\Notes.txt").c_str()), INVALID_FILE_ATTRIBUTES);
}

// A backup over a read-only archive is refused at its start, the archive's name said and the
// archive left as it was (the attribute is Windows' own, which Wine keeps even for root).
TEST(WindowsHostProgram, ABackupOverAReadOnlyArchiveIsRefusedAtItsStart) {
    WindowsInstallation inst;
    ASSERT_TRUE(inst.Ok());
    const Chaine marker = MakeCrossPlatformFolder();
    ASSERT_FALSE(marker.IsEmpty());
    const Chaine archive = Chaine((inst.Drive() + "\\ZAV\\Sauvegardes\\ancienne.zip").c_str());
    std::ofstream(std::filesystem::path(WindowsTempDir::Wide(archive.Str())), std::ios::binary) << "ancienne";
    ASSERT_TRUE(SetFileAttributesA(archive.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    HostBackup run(marker, archive);
    ESaveEngine& backup = run.engine;
    EXPECT_FALSE(run.Start());
    EXPECT_EQ(backup.LastErrorMsg().Str(),
              "Impossible d'\xe9"
              "craser le fichier ancienne.zip existant.");
    EXPECT_EQ(ReadAll(archive.Str()), "ancienne");
    const DWORD attributes = GetFileAttributesA(archive.c_str());
    EXPECT_EQ(attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
              static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    SetFileAttributesA(archive.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The restore a parent test kills after two moves of its finalisation (run in a process of
// its own: ZAV_CHILD_ROOT, ZAV_CHILD_ARCHIVE, ZAV_CHILD_DESTINATION, ZAV_TEST_KILL_AFTER_MOVES).
TEST(WindowsHostProgram, DISABLED_RestoreChild) {
    const char* root = std::getenv("ZAV_CHILD_ROOT");
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(Installation::Open(root));
    RestoreFolder(Chaine(std::getenv("ZAV_CHILD_ARCHIVE")), "", Chaine(std::getenv("ZAV_CHILD_DESTINATION")));
}

// A restore killed in the middle of putting its files in place is completed by the next
// start's recovery from its journal: every file of the folder there, with its bytes.
TEST(WindowsHostProgram, ARestoreKilledWhilePuttingFilesInPlaceIsCompletedByTheRecovery) {
    if (!FaultPoints::kEnabled) GTEST_SKIP() << "needs the fault points";
    WindowsInstallation inst;
    ASSERT_TRUE(inst.Ok());
    const Chaine marker = MakeCrossPlatformFolder();
    ASSERT_FALSE(marker.IsEmpty());
    const Chaine archive = Chaine((inst.Drive() + "\\ZAV\\Sauvegardes\\tuee.zip").c_str());
    ASSERT_TRUE(HostBackup(marker, archive, "").Run());
    const Chaine copy = Chaine((inst.Drive() + "\\ZAV\\Dossiers\\Reprise").c_str());

    for (const std::string& setting :
         {"ZAV_CHILD_ROOT=" + inst.Root(), "ZAV_CHILD_ARCHIVE=" + archive.Str(), "ZAV_CHILD_DESTINATION=" + copy.Str(),
          std::string("ZAV_TEST_KILL_AFTER_MOVES=2")})
        _putenv(setting.c_str());
    const intptr_t status = _spawnl(_P_WAIT, ZAV_HOST_PROGRAM, ZAV_HOST_PROGRAM, "--gtest_also_run_disabled_tests",
                                    "--gtest_filter=WindowsHostProgram.DISABLED_RestoreChild", nullptr);
    _putenv("ZAV_TEST_KILL_AFTER_MOVES=");
    ASSERT_EQ(status, 9) << "killed after two moves";
    Chaine journal;
    ASSERT_TRUE(ERestoreEngine::JournalPendingIn(copy, journal));

    const PTableau<Chaine> messages = ERestoreEngine::RecoverInterruptedRestores();
    EXPECT_EQ(messages.GetSize(), 1);
    EXPECT_FALSE(ERestoreEngine::JournalPendingIn(copy, journal));
    for (const char* file : {"Notes.txt", "Infos.btr", "COMPTA_Donnees1.btr", "COMPTA.1\\Exercice.btr"})
        EXPECT_EQ(ReadAll(copy.Str() + "\\" + file), ReadAll(marker.GetDirectory().Str() + "\\" + file)) << file;
}

// A restore over the folder itself replaces its changed files with the archived ones, staged
// beside them first: nothing staged is left, a file the archive lacks stays.
TEST(WindowsHostProgram, ARestoreOverTheFolderPutsTheArchivedFilesBackInPlace) {
    WindowsInstallation inst;
    ASSERT_TRUE(inst.Ok());
    const Chaine marker = MakeCrossPlatformFolder();
    ASSERT_FALSE(marker.IsEmpty());
    const std::string folder = marker.GetDirectory().Str();
    const std::string before = ReadAll(folder + "\\COMPTA_Donnees1.btr");
    const Chaine archive = Chaine((inst.Drive() + "\\ZAV\\Sauvegardes\\avant.zip").c_str());
    ASSERT_TRUE(HostBackup(marker, archive, "").Run());
    std::ofstream(std::filesystem::path(WindowsTempDir::Wide(folder + "\\COMPTA_Donnees1.btr")), std::ios::binary)
        << "abim\xe9";
    std::ofstream(std::filesystem::path(WindowsTempDir::Wide(folder + "\\Apres.txt")), std::ios::binary) << "apr\xe8s";

    ASSERT_EQ(RestoreFolder(archive, "", marker.GetDirectory()), "");
    EXPECT_EQ(ReadAll(folder + "\\COMPTA_Donnees1.btr"), before);
    EXPECT_EQ(ReadAll(folder + "\\Apres.txt"), "apr\xe8s");
    WIN32_FIND_DATAA found{};
    HANDLE find = FindFirstFileA((folder + "\\*.new").c_str(), &found);
    EXPECT_EQ(find, INVALID_HANDLE_VALUE) << found.cFileName;
    if (find != INVALID_HANDLE_VALUE) FindClose(find);
}

}  // namespace
