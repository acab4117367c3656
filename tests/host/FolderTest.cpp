/*
 * Checks folders from the marker file up to the registry: what EFolder reads and writes, how keys
 * are drawn, which folders a set lists, and the lock that marks a running operation. Each test
 * that touches folders first builds an InstallationFixture, whose AddFolder writes the directory,
 * marker and registry entry and returns the paths and key to compare with. Most EFolder getters
 * answer nonzero on success and put the value in their argument, while GetStatus tells why one
 * failed. Changes are read back through a second EFolder or through the default set, to show that
 * they left the first object.
 */
#include "fixtures/InstallationFixture.h"
#include "host/eventlog/EEventLog.h"
#include "host/folders/EDynFolders.h"
#include "host/folders/EFolder.h"
#include "host/folders/EFoldersArray.h"
#include "host/folders/FolderOperationLock.h"
#include "host/installation/RuntimeSettings.h"
#include "host/utility/CCryptPassword.h"
#include "host/utility/CZAVKey.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using zavtest::FolderSpec;
using zavtest::InstallationFixture;

namespace {

// The set is asked for at each call instead of being kept, so it follows the short name in the
// current settings.
EFoldersArray& defaultSet() { return EDynFolders::Default(RuntimeSettings::Get("App.ShortName")); }
// A key held by a folder of the registry.
bool registered(std::uint64_t key) { return EDynFolders::Default(Chaine()).Exist(key); }

// The local date without separators, the form of a folder's last backup date; the event log writes
// its dates with dashes.
Chaine today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return Chaine::Format("%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

}  // namespace

TEST(EFolder, ReadsWhatTheInstallationWrote) {
    InstallationFixture inst;
    ASSERT_TRUE(inst.Ok());
    FolderSpec spec;
    spec.directory = "Durand";
    spec.company = Chaine::FromUtf8("DURAND & Fils Société");
    // Three financial years, numbered from 0; each becomes a directory such as COMPTA.2, checked
    // further down.
    spec.exercises = {0, 1, 2};
    auto durand = inst.AddFolder(spec);
    ASSERT_EQ(durand.markerPath, "C:\\ZAV\\Dossiers\\Durand\\Durand.cpt") << inst.Error().Str();

    EFolder folder(durand.markerPath);
    Chaine text;
    EXPECT_NE(folder.GetRaisonSociale(text), 0);
    EXPECT_EQ(text, spec.company);
    EXPECT_NE(folder.GetSoftware(text), 0);
    EXPECT_EQ(text, "COMPTA");
    // The highest year number, with the software name matched in any letter case. Unknown software
    // gives -1, because 0 is a valid year.
    EXPECT_EQ(folder.GetLastExercice("compta"), 2);
    EXPECT_EQ(folder.GetLastExercice("GESCOM"), -1);
    EXPECT_NE(folder.GetExerciceName(text, 1), 0);
    EXPECT_EQ(text, "Exercice 1");
    // A year that does not exist fails and also empties the text, so the name read just before
    // cannot be mistaken for its own.
    EXPECT_EQ(folder.GetExerciceName(text, 7), 0);
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(folder.GetIniPath(), durand.markerPath);
    EXPECT_NE(folder.GetFolderDirPath(text), 0);
    EXPECT_EQ(text, "C:\\ZAV\\Dossiers\\Durand");
    EXPECT_EQ(folder.IsDemo(), 0);
    EXPECT_NE(folder.GetZAVKey(), 0u);
    EXPECT_EQ(folder.GetStatus(), EFolder::eStatusOK);

    // The directory: shared files, data files, one directory per financial year.
    for (const char* name : {"Infos.btr", "EventLog.btr", "COMPTA.0/Exercice.btr", "COMPTA.2/Ecritures1.btr"})
        EXPECT_TRUE(fs::is_regular_file(durand.directoryPosix + "/" + name)) << name;
    EXPECT_GT(fs::file_size(durand.directoryPosix + "/COMPTA_Donnees1.btr"), 1000u);
    PTableau<EEventLog::Event> events;
    ASSERT_TRUE(EEventLog(durand.directory + "\\EventLog.btr").ReadEvents(events));
    ASSERT_EQ(events.Size(), 1u);
    EXPECT_EQ(events[0].code, "CRE");

    // Registered under its key, found again through the default set.
    EXPECT_TRUE(defaultSet().Exist(durand.key));
    // Get answers with a list because several folders may hold the same key; here there is one.
    auto same = defaultSet().Get(durand.key);
    ASSERT_EQ(same.Size(), 1);
    EXPECT_EQ(same[0].Folder().GetIniPath(), durand.markerPath);

    // A folder opened through another spelling of its path reads the same.
    EFolder upper("c:\\zav\\DOSSIERS\\durand\\DURAND.CPT");
    // Paths are matched without regard to letter case, as on Windows, even though the files lie
    // under a POSIX path.
    EXPECT_EQ(upper.GetZAVKey(), durand.key);
}

TEST(EFolder, FailuresKeepADatabaseStatus) {
    InstallationFixture inst;
    ASSERT_TRUE(inst.Ok());
    auto durand = inst.AddFolder({});
    InstallationFixture::WriteFile(durand.directoryPosix + "/notes.doc", "not a folder\n");
    // A missing file has its own status; a text file, a data file of the folder and the directory
    // itself all count as not being a folder.
    const struct {
        Chaine path;
        int status;
    } cases[] = {
        {durand.directory + "\\Absent.cpt", EFolder::eStatusFileNotFound},
        {durand.directory + "\\notes.doc", EFolder::eStatusNotAFolder},
        {durand.directory + "\\Infos.btr", EFolder::eStatusNotAFolder},
        {durand.directory, EFolder::eStatusNotAFolder},
    };
    for (const auto& c : cases) {
        EFolder folder(c.path);
        // Filled beforehand, so that the check for an empty text proves the failing getter cleared
        // it.
        Chaine company = "stale";
        EXPECT_EQ(folder.GetRaisonSociale(company), 0) << c.path.Str();
        EXPECT_TRUE(company.IsEmpty());
        EXPECT_EQ(folder.GetStatus(), c.status) << c.path.Str();
        // ReadInfos returns the status itself, unlike the getters, where 0 means failure.
        EXPECT_EQ(folder.ReadInfos(), c.status);
        EXPECT_EQ(folder.GetZAVKey(), 0u);
    }

    // An unreachable database engine fails even a good folder, with its status.
    for (int status : {EFolder::eStatusEngineNotLoaded, EFolder::eStatusEngineUnavailable}) {
        // The failure is set on the class, not on one folder, so it has to be put back to 0 before
        // anything else is read. The same object then succeeds, which shows that a failed read is
        // not remembered.
        EFolder::SetEngineFailure(status);
        EFolder folder(durand.markerPath);
        Chaine company;
        EXPECT_EQ(folder.GetRaisonSociale(company), 0);
        EXPECT_EQ(folder.GetStatus(), status);
        EFolder::SetEngineFailure(0);
        EXPECT_NE(folder.GetRaisonSociale(company), 0);
        EXPECT_EQ(folder.GetStatus(), EFolder::eStatusOK);
    }
}

TEST(EFolder, PasswordIsStoredHashedAndChecked) {
    InstallationFixture inst;
    ASSERT_TRUE(inst.Ok());
    FolderSpec spec;
    spec.directory = "Protege";
    spec.password = "S3cret-Motdepasse";
    auto folderInfo = inst.AddFolder(spec);
    // No password is given here, for comparison with the protected folder.
    auto open = inst.AddFolder({.directory = "Libre"});

    const std::string marker = InstallationFixture::ReadFile(folderInfo.markerPosix);
    // The marker file holds the derived form only, with the scheme's name in front; no part of the
    // clear password may appear in it.
    EXPECT_EQ(marker.find("S3cret"), std::string::npos);
    EXPECT_NE(marker.find("pbkdf2-sha256$"), std::string::npos);

    CCryptPassword password;
    EFolder folder(folderInfo.markerPath);
    ASSERT_NE(folder.GetPassword(password), 0);
    EXPECT_TRUE(password.Exists());
    EXPECT_TRUE(password.Check("S3cret-Motdepasse"));
    EXPECT_FALSE(password.Check("s3cret-motdepasse"));
    EXPECT_FALSE(password.Check(""));

    EFolder unprotected(open.markerPath);
    // Reading succeeds for an unprotected folder and Exists() tells that there is no password.
    // Check("") is still false, so callers have to ask Exists() first.
    EXPECT_NE(unprotected.GetPassword(password), 0);
    EXPECT_FALSE(password.Exists());
    EXPECT_FALSE(password.Check(""));

    // Same password, different salt: the stored forms differ.
    CCryptPassword a, b;
    a.SetPassword("x");
    b.SetPassword("x");
    EXPECT_NE(a.Encoded(), b.Encoded());
    // The encoded form carries its own salt, so an object that takes it over can check the
    // password it was made from.
    EXPECT_TRUE(b.SetEncoded(a.Encoded()));
    EXPECT_TRUE(b.Check("x"));

    // A damaged hash never reads as "not protected".
    std::string damaged = marker;
    // Replaces the 14 characters of the prefix by the prefix and "zz", which spoils the field
    // after it and leaves the rest of the marker as it was.
    damaged.replace(damaged.find("pbkdf2-sha256$"), 14, "pbkdf2-sha256$zz");
    InstallationFixture::WriteFile(folderInfo.markerPosix, damaged);
    EFolder broken(folderInfo.markerPath);
    // 0 here, against nonzero with Exists() false for an open folder: a caller can tell a damaged
    // password from none at all.
    EXPECT_EQ(broken.GetPassword(password), 0);
    // Refused forms: nothing, no separators, fields that are too small, another scheme, and a huge
    // number in the second field although the two fields after it have full length.
    for (const char* bad : {"", "plain", "pbkdf2-sha256$1$00$00", "md5$100000$0011223344556677$00",
                            "pbkdf2-sha256$999999999$0011223344556677$"
                            "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"})
        EXPECT_FALSE(password.SetEncoded(bad)) << bad;
}

TEST(EFolder, KeyAndBackupDateAreWrittenBack) {
    InstallationFixture inst;
    ASSERT_TRUE(inst.Ok());
    FolderSpec spec;
    spec.password = "pw";
    auto durand = inst.AddFolder(spec);
    EFolder folder(durand.markerPath);
    Chaine date;
    ASSERT_NE(folder.GetLastBackupDate(date), 0);
    // A folder never backed up reads successfully with an empty date, which is not the same as a
    // failed read.
    EXPECT_TRUE(date.IsEmpty());
    ASSERT_NE(folder.SetLastBackupDate(), 0);

    // The predicate answers true for a key already taken, which makes the generator draw another.
    const std::uint64_t fresh = CZAVKey::GenerateUniqueKey("cpt", "Durand", registered);
    ASSERT_NE(folder.SetZAVKey(fresh), 0);

    // A second object reads the marker afresh, so these values come from the file and not from the
    // first object's memory.
    EFolder again(durand.markerPath);
    EXPECT_EQ(again.GetZAVKey(), fresh);
    ASSERT_NE(again.GetLastBackupDate(date), 0);
    EXPECT_EQ(date, today());
    CCryptPassword password;
    again.GetPassword(password);
    // Writing the date and the key must leave the other contents of the marker, such as the
    // password, in place.
    EXPECT_TRUE(password.Check("pw"));
    // SetZAVKey moves the registry entry too: the old key finds nothing and the new one finds the
    // folder.
    EXPECT_FALSE(defaultSet().Exist(durand.key));
    ASSERT_EQ(defaultSet().Get(fresh).Size(), 1);
}

TEST(CZAVKey, KeysAreUniqueAndNonZero) {
    InstallationFixture inst;
    ASSERT_TRUE(inst.Ok());
    std::set<std::uint64_t> keys;
    // None of these keys is registered, so the predicate does not keep them apart; the draw itself
    // must. The set drops repeats, and a size of 2000 therefore means 2000 different keys.
    for (int i = 0; i < 2000; ++i) keys.insert(CZAVKey::GenerateUniqueKey("cpt", "Durand", registered));
    EXPECT_EQ(keys.size(), 2000u);
    EXPECT_EQ(keys.count(0), 0u);
}

TEST(CZAVKey, AKeyInUseIsDrawnAgainAndNoFreeKeyGivesZero) {
    std::set<std::uint64_t> refused;
    // Calls the first five different keys taken and accepts the next, so the result must be a key
    // that was not among the five.
    const std::uint64_t key = CZAVKey::GenerateUniqueKey("cpt", "Durand", [&](std::uint64_t drawn) {
        if (refused.size() >= 5) return false;
        refused.insert(drawn);
        return true;
    });
    EXPECT_NE(key, 0u);
    EXPECT_EQ(refused.size(), 5u);
    EXPECT_EQ(refused.count(key), 0u) << "a key the registry holds is never given";

    int asked = 0;
    // The comma expression counts the call and then answers "taken" every time. After 32 draws the
    // generator gives up with 0, which is why 0 can never be a real key.
    EXPECT_EQ(CZAVKey::GenerateUniqueKey("cpt", "Durand", [&](std::uint64_t) { return ++asked, true; }), 0u);
    EXPECT_EQ(asked, 32);
}

TEST(EFoldersArray, ItemsFollowFlagsAndFilter) {
    InstallationFixture inst;
    ASSERT_TRUE(inst.Ok());
    auto durand = inst.AddFolder({.directory = "Durand"});
    auto demo = inst.AddFolder({.directory = "Demo", .company = "DEMO", .demo = true});
    auto paie = inst.AddFolder({.directory = "Martin", .software = "PAIE", .company = "MARTIN"});
    auto hidden = inst.AddFolder({.directory = "Cache", .registered = false});
    auto gone = inst.AddFolder({.directory = "Parti"});
    // Only the marker goes; the registry entry stays, which makes this a folder that is listed but
    // missing on the disk.
    fs::remove(gone.markerPosix);

    // Keeps the order of the snapshot, so the comparisons below check the order of registration as
    // well as the contents.
    auto paths = [](const EFoldersArray::CSnapshot& s) {
        std::vector<std::string> out;
        for (int i = 0; i < s.Size(); ++i) out.push_back(s[i].Path().Str());
        return out;
    };
    using V = std::vector<std::string>;
    const std::string d = durand.markerPath.Str(), m = demo.markerPath.Str(), p = paie.markerPath.Str(),
                      g = gone.markerPath.Str();
    // The flags add up: 1 leaves out folders whose marker is missing, 2 lets demonstration folders
    // in. So 3 gives Durand, Demo and Martin, 1 drops Demo, and 2 brings the missing one back.
    EXPECT_EQ(paths(defaultSet().Items(3, "")), (V{d, m, p}));
    EXPECT_EQ(paths(defaultSet().Items(1, "")), (V{d, p}));
    EXPECT_EQ(paths(defaultSet().Items(2, "")), (V{d, m, p, g}));
    // The filter is a software name, matched in any letter case; an empty one lets all software
    // through.
    EXPECT_EQ(paths(defaultSet().Items(3, "paie")), (V{p}));
    EXPECT_FALSE(defaultSet().Exist(hidden.key));
    // "appli" lists as many folders as the default set, while a name the installation does not
    // know gives an empty set instead of an error.
    EXPECT_TRUE(defaultSet().Items(3, "").Size() == EDynFolders::Default("appli").Items(3, "").Size());
    EXPECT_EQ(EDynFolders::Default("Autre").Items(3, "").Size(), 0);
}

TEST(EFoldersArray, SharedKeysRecentFoldersAndApplications) {
    InstallationFixture inst;
    ASSERT_TRUE(inst.Ok());
    auto first = inst.AddFolder({.directory = "Durand"});
    // A second folder given the key of the first, as when a folder's directory has been copied.
    auto copy = inst.AddFolder({.directory = "Durand2", .title = "Durand", .key = first.key});
    auto shared = defaultSet().Get(first.key);
    ASSERT_EQ(shared.Size(), 2);
    // Both holders of the key come back in the order they were added, each with its own path, so a
    // caller can choose between them.
    EXPECT_EQ(shared[0].Path(), first.markerPath);
    EXPECT_EQ(shared[1].Path(), copy.markerPath);
    Chaine dir;
    shared[1].Folder().GetFolderDirPath(dir);
    EXPECT_EQ(dir, "C:\\ZAV\\Dossiers\\Durand2");

    EFoldersArray& set = defaultSet();
    ASSERT_TRUE(set.SetMRU(first.markerPath, -1));
    ASSERT_TRUE(set.SetMRU(copy.markerPath, -1));
    // The first folder again in another spelling: it moves to the front instead of becoming a
    // third entry, and the list keeps the latest spelling.
    ASSERT_TRUE(set.SetMRU("c:\\zav\\dossiers\\durand\\durand.cpt", -1));
    auto recent = set.GetMRU();
    ASSERT_EQ(recent.Size(), 2u);
    EXPECT_EQ(recent[0], "c:\\zav\\dossiers\\durand\\durand.cpt");
    EXPECT_EQ(recent[1], copy.markerPath);

    auto apps = set.GetApplications();
    ASSERT_EQ(apps.Size(), 3u);
    // Applications are found by the extension of their marker files, here in capitals although the
    // marker ends in .gco; an extension that none of them uses gives null.
    ASSERT_NE(apps.FindByExtension("GCO"), nullptr);
    EXPECT_EQ(apps.FindByExtension("GCO")->GetSoftware(), "GESCOM");
    EXPECT_EQ(apps.FindByExtension("doc"), nullptr);

    HANDLE changed = set.GetChangeEvent();
    ASSERT_NE(changed, nullptr);
    // A timeout of 0 only polls. The event must still be unset here, even after the SetMRU calls
    // above.
    EXPECT_NE(WaitForSingleObject(changed, 0), WAIT_OBJECT_0);
    SetEvent(changed);
    EXPECT_EQ(WaitForSingleObject(changed, 0), WAIT_OBJECT_0);
    ResetEvent(changed);
}

TEST(EFoldersArray, TwoApplicationsShareOneDirectory) {
    InstallationFixture inst;
    ASSERT_TRUE(inst.Ok());
    auto compta = inst.AddFolder({.directory = "Durand", .exercises = {0, 1}});
    // Puts a second marker in the directory that already exists, with its own key, company and
    // year directories; only the event log is common to both.
    auto gescom = inst.AddOtherApplication(compta, "GESCOM", "DURAND NEGOCE", {3});
    EXPECT_EQ(gescom.markerPath, "C:\\ZAV\\Dossiers\\Durand\\Durand.gco");
    EXPECT_EQ(gescom.directory, compta.directory);
    EXPECT_TRUE(fs::is_directory(compta.directoryPosix + "/GESCOM.3"));
    EXPECT_TRUE(fs::is_directory(compta.directoryPosix + "/COMPTA.1"));
    EXPECT_NE(gescom.key, compta.key);

    EFolder g(gescom.markerPath);
    Chaine text;
    g.GetSoftware(text);
    EXPECT_EQ(text, "GESCOM");
    // Years are counted by software: GESCOM has only year 3, and the years 0 and 1 beside it
    // belong to COMPTA.
    EXPECT_EQ(g.GetLastExercice("GESCOM"), 3);
    EFolder c(compta.markerPath);
    c.GetRaisonSociale(text);
    EXPECT_EQ(text, "DURAND");
    // The shared event log keeps both creations.
    PTableau<EEventLog::Event> events;
    ASSERT_TRUE(EEventLog(compta.directory + "\\EventLog.btr").ReadEvents(events));
    EXPECT_EQ(events.Size(), 2u);
}

// IsOneRunning reflects the lock alone: false before it is taken, true while it is held, false
// after its release.
TEST(EDynFolders, IsOneRunningWhileAnOperationHoldsTheLock) {
    InstallationFixture inst;
    ASSERT_TRUE(inst.Ok());
    EXPECT_FALSE(EDynFolders::IsOneRunning());
    {
        FolderOperationLock operation;
        ASSERT_TRUE(operation.Held());
        EXPECT_TRUE(EDynFolders::IsOneRunning());
        // The same thread does not get the lock twice: the second object comes back without it,
        // and the first keeps it.
        FolderOperationLock second(false);
        EXPECT_FALSE(second.Held());
        // Another thread waiting for the operation to end sees it end.
        bool sawEnd = false;
        std::thread waiter([&] {
            while (EDynFolders::IsOneRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            sawEnd = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(sawEnd);
        // Released by hand before the join, as the waiter ends only once the lock is free; leaving
        // it to the destructor would block the join for ever.
        operation.Release();
        waiter.join();
        EXPECT_TRUE(sawEnd);
    }
    // Asked again after both lock objects are gone: destroying one already released, and one that
    // never held the lock, leaves nothing marked as running.
    EXPECT_FALSE(EDynFolders::IsOneRunning());
}
