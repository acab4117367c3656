// zav archives and zav prune on real backups made at chosen times (libfaketime),
// beside files that only look like backups.
#include "ZavTestSupport.h"

#include "fixtures/ApacheDav.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace zavcli;
namespace fs = std::filesystem;

namespace {

const char* const kFakeTimeLibrary = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

// zav runs as if started at that local time ("2026-03-01 09:00:00").
std::map<std::string, std::string> At(const std::string& when) {
    // Options already set are kept and the new one is appended after a colon. Without it,
    // AddressSanitizer stops a program that has another library preloaded ahead of its runtime.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The "@" gives a starting time from which the clock runs on; without it libfaketime would
    // hold the clock still.
    return {{"LD_PRELOAD", kFakeTimeLibrary},
            {"FAKETIME", "@" + when},
            {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}};
}

// Bare names of one directory level, in a set, so that two states compare whatever order the
// directory is read in.
std::set<std::string> Names(const std::string& directory) {
    std::set<std::string> names;
    for (const auto& item : fs::directory_iterator(directory)) names.insert(item.path().filename().string());
    return names;
}

// Each test makes its dated backups once in the made directory and lets prune work on copies, so
// one set of backups can serve several policies.
class ZavArchives : public ::testing::Test {
protected:
    void SetUp() override {
        if (access(kFakeTimeLibrary, R_OK) != 0) GTEST_SKIP() << "libfaketime is not installed";
        // Shows that zav starts under the preloaded library before a test depends on it.
        ASSERT_EQ(box.Run({"folders"}, At("2026-01-01 08:00:00")).status, 0);
        fs::create_directories(made);
    }

    // A backup of the folder made at that time, into the made directory.
    void BackupAt(const std::string& when, const std::string& name, std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"backup", "--out", made + "/" + name};
        // extra replaces the default selection and is not added to it, so a caller that passes
        // options has to name the folder again.
        if (extra.empty()) extra = {"--folder", "Durand"};
        args.insert(args.end(), extra.begin(), extra.end());
        const Result r = box.Run(args, At(when));
        ASSERT_EQ(r.status, 0) << when << r.err;
    }

    // The made backups copied (new modification times) into a fresh directory, with
    // what prune must never touch: another folder's backup under a Durand name, a
    // complete backup, an unrelated ZIP file, a running backup's temporary file and a
    // link to a Durand backup.
    std::string Copy(const std::string& name) {
        // Use each name once per test: copy_file throws when the target exists. The copy holds
        // what was made up to this call; later backups have to be brought in by hand.
        const std::string dir = box.Path(name);
        fs::create_directories(dir);
        for (const auto& item : fs::directory_iterator(made))
            fs::copy_file(item.path(), dir + "/" + item.path().filename().string());
        return dir;
    }

    // Must stay declared before made, whose initialiser calls box.Path.
    Sandbox box;
    const std::string made = box.Path("made");
};

// Adds files that resemble the folder's backups, each in a different way, to a directory that
// already exists. durandBackup should lie outside dir, because the link points at it and a prune
// of dir could otherwise take its target away.
void AddBystanders(const Sandbox& box, const std::string& dir, const std::string& durandBackup) {
    EXPECT_EQ(box.Run({"backup", "--folder", "Martin", "--out", dir + "/Appli-DURAND SA-20260301.zip"}).status, 0);
    EXPECT_EQ(box.Run({"backup", "--all", "--out", dir + "/complete.zip"}).status, 0);
    // A marker of Durand's name and company, with another key.
    WriteFile(box.Path("loose/Dossiers/Durand/Durand.cpt"),
              "[Dossier]\nRaisonSociale=DURAND SA\nLogiciel=COMPTA\nCle=1\n");
    // zip runs inside the loose directory so that the entry names start with "Dossiers/".
    Shell("cd '" + box.Path("loose") + "' && zip -qr '" + dir + "/unrelated.zip' Dossiers");
    // The content is a genuine Durand backup, so only the file's name tells it from one.
    fs::copy_file(durandBackup, dir + "/Appli-DURAND SA.zip.zav-tmp-4242");
    fs::create_symlink(durandBackup, dir + "/link.zip");
}

TEST_F(ZavArchives, ListsTheFolderBackupsByTheirOwnTimeAndNothingElse) {
    BackupAt("2026-03-05 10:00:00", "a.zip");
    BackupAt("2026-03-07 10:00:00", "b.zip");
    // Made last but dated between the other two, so the expected order b, c, a matches neither the
    // order of creation nor that of the names.
    BackupAt("2026-03-06 10:00:00", "c.zip", {"--folder", "Durand", "--comment", "Clôture"});
    const std::string dir = Copy("listed");
    AddBystanders(box, dir, made + "/a.zip");
    // The copies' modification times say nothing: make them lie the other way round.
    Shell("touch -d '2020-01-01' '" + dir + "/c.zip'");

    const Result r = box.Run({"archives", "--folder", "DURAND SA", "--dir", dir, "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The search includes the JSON quotes and the full path, so each position is that of a whole
    // value, and comparing positions compares places in the list.
    const std::size_t c = r.out.find("\"" + dir + "/c.zip\""), b = r.out.find("\"" + dir + "/b.zip\""),
                      a = r.out.find("\"" + dir + "/a.zip\"");
    ASSERT_NE(c, std::string::npos) << r.out;
    EXPECT_LT(b, c) << r.out;
    EXPECT_LT(c, a) << r.out;
    // Only the date is compared, which leaves the clock time and its notation open.
    EXPECT_NE(r.out.find("\"time\":\"2026-03-07T"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"comment\":\"Clôture\""), std::string::npos) << r.out;
    for (const char* other : {"Appli-DURAND SA-20260301.zip", "complete.zip", "unrelated.zip", "zav-tmp", "link.zip"})
        EXPECT_EQ(r.out.find(other), std::string::npos) << other << r.out;

    // --all selects the complete backups, not every backup: the folder's own must be absent.
    const Result all = box.Run({"archives", "--all", "--dir", dir});
    ASSERT_EQ(all.status, 0) << all.err;
    EXPECT_NE(all.out.find("complète"), std::string::npos) << all.out;
    EXPECT_NE(all.out.find(dir + "/complete.zip"), std::string::npos) << all.out;
    EXPECT_EQ(all.out.find("a.zip"), std::string::npos) << all.out;

    // The link leads to the directory just listed without trouble, so the refusal can only come
    // from its being a link.
    fs::create_symlink(dir, box.Path("dirlink"));
    const Result linked = box.Run({"archives", "--folder", "Durand", "--dir", box.Path("dirlink")});
    EXPECT_EQ(linked.status, 1);
    EXPECT_NE(linked.err.find("est un lien"), std::string::npos) << linked.err;
}

TEST_F(ZavArchives, PruneKeepsWhatEachPolicySaysAndOnlyRemovesTheFoldersBackups) {
    // 2026-03-02 is a Monday: the 1st is the end of the week before.
    const std::vector<std::pair<std::string, std::string>> made_at = {
        {"2026-01-10 12:00:00", "jan10.zip"},  {"2026-02-03 12:00:00", "feb03.zip"},
        {"2026-02-20 12:00:00", "feb20.zip"},  {"2026-03-01 09:00:00", "mar01a.zip"},
        {"2026-03-01 18:00:00", "mar01b.zip"}, {"2026-03-02 12:00:00", "mar02.zip"}};
    for (const auto& [when, name] : made_at) BackupAt(when, name);
    struct Case {
        std::vector<std::string> policy;
        std::set<std::string> kept;
    };
    // By day, March 2 and March 1 are kept, the latter through its 18:00 backup rather than the
    // 09:00 one. By week, Monday March 2 opens one week and Sunday March 1 is the newest of the
    // week before. By month, the newest of March, February and January stay, so feb03 gives way to
    // feb20. In the last case the daily rule keeps mar02 and the monthly one mar02 and feb20; a
    // backup stays if either rule keeps it.
    const std::vector<Case> cases = {
        {{"--keep-last", "2"}, {"mar02.zip", "mar01b.zip"}},
        {{"--keep-daily", "2"}, {"mar02.zip", "mar01b.zip"}},
        {{"--keep-weekly", "2"}, {"mar02.zip", "mar01b.zip"}},
        {{"--keep-monthly", "3"}, {"mar02.zip", "feb20.zip", "jan10.zip"}},
        {{"--keep-daily", "1", "--keep-monthly", "2"}, {"mar02.zip", "feb20.zip"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Every case needs its own copy, since the prune at its end deletes files.
        const std::string dir = Copy("case" + std::to_string(n++));
        AddBystanders(box, dir, made + "/jan10.zip");
        // Taken with the bystanders in place, so the comparisons below also prove that they
        // survive.
        const std::set<std::string> before = Names(dir);
        std::vector<std::string> args = {"prune", "--folder", "Durand", "--dir", dir};
        args.insert(args.end(), c.policy.begin(), c.policy.end());

        // The dry run comes first, on the same directory: it must change nothing, and the real run
        // then starts from the state it described.
        std::vector<std::string> dry = args;
        dry.push_back("--dry-run");
        const Result listed = box.Run(dry);
        ASSERT_EQ(listed.status, 0) << c.policy[0] << listed.err;
        EXPECT_EQ(Names(dir), before) << c.policy[0];

        const Result pruned = box.Run(args);
        ASSERT_EQ(pruned.status, 0) << c.policy[0] << pruned.err;
        // Built by taking away the dropped backups instead of listing the kept ones, so a
        // bystander wrongly removed shows as a difference.
        std::set<std::string> expected = before;
        for (const auto& [when, name] : made_at)
            if (!c.kept.count(name)) expected.erase(name);
        EXPECT_EQ(Names(dir), expected) << c.policy[0] << "\n" << pruned.out;
        // The dry run has to announce exactly those removals the real run is expected to make.
        for (const auto& [when, name] : made_at)
            if (!c.kept.count(name)) {
                EXPECT_NE(listed.out.find(name + " : à supprimer"), std::string::npos) << listed.out;
            }
    }
}

TEST_F(ZavArchives, ProtectedOrDamagedBackupsAreKeptWhenTheyCannotBeTrusted) {
    WriteFile(box.Path("pw"), "secret\n");
    BackupAt("2026-03-01 12:00:00", "plain1.zip");
    BackupAt("2026-03-02 12:00:00", "plain2.zip");
    BackupAt("2026-03-03 12:00:00", "locked1.zip", {"--folder", "Durand", "--password-file", box.Path("pw")});
    BackupAt("2026-03-04 12:00:00", "locked2.zip", {"--folder", "Durand", "--password-file", box.Path("pw")});

    // Without the password the protected ones are recognised by their names only, and kept.
    std::string dir = Copy("nopassword");
    // The one place goes to plain2, the newest backup known to be the folder's, and plain1 is
    // removed. The locked ones are newer but do not use up that place.
    Result r = box.Run({"prune", "--folder", "Durand", "--dir", dir, "--keep-last", "1", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Names(dir), (std::set<std::string>{"plain2.zip", "locked1.zip", "locked2.zip"})) << r.out;
    EXPECT_NE(r.out.find("\"protected\":true,\"certain\":false"), std::string::npos) << r.out;

    // With it they are attributed for certain and follow the policy.
    dir = Copy("password");
    // All four now count, so locked2 of March 4 takes the only place and the other three go.
    r = box.Run({"prune", "--folder", "Durand", "--dir", dir, "--keep-last", "1", "--password-file", box.Path("pw")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Names(dir), (std::set<std::string>{"locked2.zip"})) << r.out;

    // The newest backup is damaged: the newest sound one stays beside it.
    dir = Copy("damaged");
    // Without the locked backups, only the plain ones compete for the place.
    fs::remove(dir + "/locked1.zip");
    fs::remove(dir + "/locked2.zip");
    // Made only now, because as the newest backup it would have changed both results above. The
    // copy of the directory already exists, so the file is added to it separately.
    BackupAt("2026-03-05 12:00:00", "plain3.zip");
    fs::copy_file(made + "/plain3.zip", dir + "/plain3.zip");
    const std::string zip = ReadFile(dir + "/plain3.zip");
    std::string damaged = zip;
    // XOR with a non-zero value alters every byte it reaches, here 200 to 2199 or up to the end of
    // a shorter file, and leaves the size as it was.
    for (std::size_t i = 200; i < 2200 && i < damaged.size(); ++i) damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
    WriteFile(dir + "/plain3.zip", damaged);
    // plain3 takes the one place by its date, and plain2 stays in addition as the newest sound
    // backup; only plain1 goes.
    r = box.Run({"prune", "--folder", "Durand", "--dir", dir, "--keep-last", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Names(dir), (std::set<std::string>{"plain3.zip", "plain2.zip"})) << r.out;
    EXPECT_NE(r.out.find("plain2.zip : conservée : la plus récente saine"), std::string::npos) << r.out;
}

// Another local user plants a copy of a backup, stamped newer than the real ones, in
// a shared directory: it is none of this user's backups, and prune keeps the real newest.
TEST_F(ZavArchives, AnotherUsersPlantedCopyIsNoneOfTheBackups) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    BackupAt("2026-03-01 12:00:00", "a.zip");
    BackupAt("2026-03-02 12:00:00", "b.zip");
    // Dated after both others: if its copy counted, --keep-last 1 would keep that one and remove
    // b.zip.
    BackupAt("2036-01-01 12:00:00", "future.zip");
    const std::string dir = box.Path("shared");
    fs::create_directories(dir);
    // The other user needs search permission on the sandbox directory to reach anything below it.
    chmod(box.Dir().c_str(), 0755);
    // Everyone may create files here, and the sticky bit keeps users from removing each other's,
    // as in /tmp.
    chmod(dir.c_str(), 01777);
    // Copied by name and not with Copy, so that future.zip enters the directory only through the
    // other user.
    for (const char* name : {"a.zip", "b.zip"}) fs::copy_file(made + "/" + name, dir + "/" + name);
    chmod((made + "/future.zip").c_str(), 0644);
    chmod(made.c_str(), 0755);
    int status = -1;
    // Run as nobody, cp creates a file that nobody owns; its content is still that of a genuine
    // backup of the folder.
    Shell(
        "setpriv --reuid=nobody --regid=nogroup --clear-groups cp '" + made + "/future.zip' '" + dir + "/planted.zip'",
        &status);
    ASSERT_EQ(status, 0);

    const Result listed = box.Run({"archives", "--folder", "Durand", "--dir", dir});
    EXPECT_EQ(listed.out.find("planted"), std::string::npos) << listed.out;
    const Result pruned = box.Run({"prune", "--folder", "Durand", "--dir", dir, "--keep-last", "1"});
    ASSERT_EQ(pruned.status, 0) << pruned.err;
    // The planted file is neither counted nor deleted: b.zip takes the one place and a.zip alone
    // is removed.
    EXPECT_EQ(Names(dir), (std::set<std::string>{"b.zip", "planted.zip"})) << pruned.out;
}

TEST_F(ZavArchives, PolicyOptionsAreChecked) {
    // Status 2 marks a wrong command line, as against 1 for the refused directory link above.
    // --keep-last with --keep-daily is among the refusals, while --keep-daily with --keep-monthly
    // is accepted in the policy test.
    for (const std::vector<std::string>& wrong :
         {std::vector<std::string>{"prune", "--folder", "Durand"},
          {"prune", "--folder", "Durand", "--keep-last", "2", "--keep-daily", "3"},
          {"prune", "--folder", "Durand", "--keep-last", "0"},
          {"prune", "--all", "--folder", "Durand", "--keep-last", "2"},
          {"archives"}}) {
        const Result r = box.Run(wrong);
        EXPECT_EQ(r.status, 2) << wrong.back() << r.err;
    }
}

}  // namespace

namespace {

using zavtest::ApacheDav;

// The same on the online backup's server, through WebDAV.
class ZavArchivesOnline : public ZavArchives {
protected:
    // The server's needs are checked first, so nothing is prepared when the test cannot run. A
    // skip inside the base SetUp only returns from that function, which is why IsSkipped has to be
    // asked before going on.
    void SetUp() override {
        const std::string missing = ApacheDav::Missing();
        if (!missing.empty()) GTEST_SKIP() << missing;
        ZavArchives::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(server.Start()) << server.Error();
        WriteFile(box.Path("pw"), std::string(ApacheDav::Password()) + "\n");
        // Stores the site, login and certificate in the sandbox's installation; the send and
        // --online commands of the test then name no server.
        ASSERT_EQ(box.Run({"online", "config", "--site", server.Url("/dav/zav/"), "--login", ApacheDav::User(),
                           "--password-file", box.Path("pw"), "--ca-file", server.CertificateFile()})
                      .status,
                  0);
    }
    ApacheDav server;
};

// Deriving from the fixture brings its helpers but does not run its tests again; only what is
// declared for ZavArchivesOnline runs against the server.
TEST_F(ZavArchivesOnline, ListsAndPrunesTheFoldersBackupsOnTheServer) {
    BackupAt("2026-03-01 12:00:00", "old.zip");
    BackupAt("2026-03-02 12:00:00", "new.zip");
    ASSERT_EQ(box.Run({"backup", "--folder", "Martin", "--out", made + "/martin.zip"}).status, 0);
    for (const char* name : {"old.zip", "new.zip", "martin.zip"}) {
        const Result sent = box.Run({"send", made + "/" + name});
        ASSERT_EQ(sent.status, 0) << name << sent.err << server.ErrorLog();
    }
    // Put straight into the server's storage without zav: a .zip name whose content is no archive
    // must be neither listed nor removed.
    WriteFile(server.Stored("zav/notes.zip"), "not a zip at all");
    // Read after the last file is in place, so it serves as the reference for both prune runs.
    const std::vector<std::string> before = server.StoredFiles();

    const Result listed = box.Run({"archives", "--folder", "Durand", "--online", "--json"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    // Online, a backup's path is its full URL. old.zip was sent first, yet new.zip must be listed
    // ahead of it.
    const std::size_t newer = listed.out.find("\"path\":\"" + server.Url("/dav/zav/new.zip") + "\"");
    const std::size_t older = listed.out.find("\"path\":\"" + server.Url("/dav/zav/old.zip") + "\"");
    ASSERT_NE(newer, std::string::npos) << listed.out;
    EXPECT_LT(newer, older) << listed.out;
    EXPECT_EQ(listed.out.find("martin"), std::string::npos) << listed.out;
    EXPECT_EQ(listed.out.find("notes"), std::string::npos) << listed.out;

    Result r = box.Run({"prune", "--folder", "Durand", "--online", "--keep-last", "1", "--dry-run"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(server.StoredFiles(), before);
    r = box.Run({"prune", "--folder", "Durand", "--online", "--keep-last", "1"});
    ASSERT_EQ(r.status, 0) << r.err << server.ErrorLog();
    // Filtering the earlier list keeps its order, which matters because vectors are compared
    // element by element.
    std::vector<std::string> expected;
    for (const std::string& file : before)
        if (file.find("old.zip") == std::string::npos) expected.push_back(file);
    EXPECT_EQ(server.StoredFiles(), expected);
    // The real run reports a removal as done, "supprimée", where the dry run says "à supprimer".
    EXPECT_NE(r.out.find(server.Url("/dav/zav/old.zip") + " : supprimée"), std::string::npos) << r.out;
}

}  // namespace
