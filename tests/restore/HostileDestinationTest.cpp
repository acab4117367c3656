// Destinations that hold what the restore does not expect: names the lister cannot show,
// FIFOs and sockets, links where the restore writes, case twins, the user's own ".new"
// and ".bt_" files; directory entries, long destination paths, and configuration
// directories holding only unlisted names.
#include "RestoreTestSupport.h"

#include "host/utility/EUnzipCmd.h"

#include "platform/Win32.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace restoretest;
using zavtest::FolderInfo;
using zavtest::InstallationFixture;
namespace fs = std::filesystem;

namespace {

void MakeSocket(std::string const& path) {
    int const fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
    close(fd);
}

class Hostile : public RestoreTest {
protected:
    void SetUp() override {
        RestoreTest::SetUp();
        durand = inst.AddFolder({.directory = "Durand", .exercises = {0, 1}});
        archive = ZipFolders("durand.zip", "Durand");
        outside = InstallationFixture::MakeTempDir("zavoutside");
        ASSERT_TRUE(InstallationFixture::WriteFile(outside + "/protege.txt", "hors de la destination"));
        ASSERT_EQ(chmod((outside + "/protege.txt").c_str(), 0444), 0);
    }
    void TearDown() override {
        RestoreTest::TearDown();
        InstallationFixture::RemoveTree(outside);
    }
    // A destination below special directory 6: empty, or a copy of the folder.
    std::string Destination(char const* name, bool withFolder) {
        destination = inst.Special(6) + "\\" + name;
        std::string const posix = inst.Posix(destination);
        if (withFolder)
            fs::copy(durand.directoryPosix, posix, fs::copy_options::recursive);
        else
            fs::create_directories(posix);
        return posix;
    }
    Outcome Restore() {
        EXPECT_EQ(Choose(archive, "DURAND").result, 1);
        Data().SetDestinationPath(destination);
        engine->SetThreadState(0);
        return RunRestore(*engine, sink);
    }
    bool OutsideIntact() {
        struct stat st {};
        return stat((outside + "/protege.txt").c_str(), &st) == 0 && (st.st_mode & 0222) == 0 &&
               InstallationFixture::ReadFile(outside + "/protege.txt") == "hors de la destination";
    }

    FolderInfo durand;
    Chaine archive;
    Chaine destination;
    std::string outside;
};

// Entries the lister skips make a directory non-empty, and nothing removes them.
TEST_F(Hostile, UnlistedNamesFifosAndSocketsAreNeverTakenForNothing) {
    struct Case {
        char const* name;
        std::function<void(std::string const&)> make;
        char const* survivor;
    };
    std::vector<Case> const cases = {
        {"Japonais", [](std::string const& d) { InstallationFixture::WriteFile(d + "/日本語.txt", "à moi"); },
         "日本語.txt"},
        {"Grec", [](std::string const& d) { InstallationFixture::WriteFile(d + "/Ελληνικά/x", "à moi"); },
         "Ελληνικά/x"},
        {"Tube", [](std::string const& d) { ASSERT_EQ(mkfifo((d + "/tube").c_str(), 0600), 0); }, "tube"},
        {"Prise", [](std::string const& d) { MakeSocket(d + "/prise"); }, "prise"},
    };
    for (Case const& c : cases) {
        std::string const posix = Destination(c.name, false);
        c.make(posix);
        EXPECT_FALSE(engine->IsDestinationFree(destination)) << c.name;
        Outcome const outcome = Restore();  // restored anyway, beside what is there
        EXPECT_EQ(outcome.resultCode, 7) << c.name << outcome.message;
        EXPECT_TRUE(fs::exists(fs::symlink_status(posix + "/" + c.survivor))) << c.name;
        EXPECT_TRUE(InstallationFixture::Exists(posix + "/Infos.btr")) << c.name;
    }
    // A configuration directory that holds only such a name is kept too.
    std::string const special4 = inst.SpecialPosix(4);
    InstallationFixture::RemoveTree(special4);
    InstallationFixture::WriteFile(special4 + "/日本語.ini", "réglage");
    Chaine const config = Archive("config.zip");
    ASSERT_TRUE(WriteZip(inst.Posix(config), {{"Config/Modeles/Autre.ewg", "modèle"}}));
    Data().SetArchivePath(config);
    Data().SetRestoreType(2);
    bool isProtected = false;
    Chaine error;
    ASSERT_EQ(engine->ReadArchive(isProtected, error), 5);
    engine->SetThreadState(0);
    Outcome const outcome = RunRestore(*engine, sink);
    EXPECT_EQ(outcome.resultCode, 7) << outcome.message;
    EXPECT_EQ(InstallationFixture::ReadFile(special4 + "/日本語.ini"), "réglage");
}

// Links where the restore would write, case twins, a file where a directory is needed:
// refused before anything changes, naming the offending entry; the file outside the
// destination that a link points to keeps its content and its read-only attribute.
TEST_F(Hostile, LinksAndCaseTwinsAreRefusedBeforeAnyChange) {
    struct Case {
        char const* name;
        std::function<void(std::string const&)> make;
        char const* named;  // in the refusal
    };
    auto link = [this](char const* name) {
        return [this, name](std::string const& d) { fs::create_symlink(outside + "/protege.txt", d + "/" + name); };
    };
    std::vector<Case> const cases = {
        {"LienCopie", link("Infos.btr.new"), "Infos.btr.new » est un lien symbolique"},
        {"LienCible",
         [&](std::string const& d) {
             fs::remove(d + "/Infos.btr");
             link("Infos.btr")(d);
         },
         "Infos.btr » est un lien symbolique"},
        {"LienMisDeCote",
         [&](std::string const& d) {
             InstallationFixture::WriteFile(d + "/Obsolete.btr", "ancienne base");
             link("Obsolete.bt_")(d);
         },
         "Obsolete.bt_ » est un lien symbolique"},
        {"LienRepertoire",
         [&](std::string const& d) {
             fs::remove_all(d + "/COMPTA.0");
             fs::create_directory_symlink(outside, d + "/COMPTA.0");
         },
         "COMPTA.0 » est un lien symbolique"},
        {"Jumeaux", [](std::string const& d) { InstallationFixture::WriteFile(d + "/INFOS.BTR", "jumeau"); },
         "ne diffèrent que par la casse"},
        {"FichierPourRepertoire",
         [](std::string const& d) {
             fs::remove_all(d + "/COMPTA.1");
             InstallationFixture::WriteFile(d + "/COMPTA.1", "un fichier");
         },
         "COMPTA.1 » est un fichier, là où la sauvegarde contient un répertoire"},
        {"Tube",
         [](std::string const& d) {
             fs::remove(d + "/Infos.btr");
             ASSERT_EQ(mkfifo((d + "/Infos.btr").c_str(), 0600), 0);
         },
         "Infos.btr » n'est pas un fichier ordinaire"},
    };
    for (Case const& c : cases) {
        std::string const posix = Destination(c.name, true);
        c.make(posix);
        std::map<std::string, std::string> const before = Snapshot(posix);
        Outcome const outcome = Restore();
        EXPECT_EQ(outcome.resultCode, 6) << c.name;
        EXPECT_NE(outcome.message.find(c.named), std::string::npos) << c.name << ": " << outcome.message;
        EXPECT_EQ(Snapshot(posix), before) << c.name;
        EXPECT_TRUE(JournalsIn(posix).empty()) << c.name;
        EXPECT_TRUE(OutsideIntact()) << c.name;
        EXPECT_EQ(engine->LockedFileCount(), 0) << c.name;
    }
}

// The user's own ".new" files are never taken for staged ones, and an existing set-aside
// copy is kept under a numbered name when a newer file is set aside under its name.
TEST_F(Hostile, TheUsersNewAndSetAsideFilesAreKept) {
    std::string const posix = Destination("Utilisateur", true);
    InstallationFixture::WriteFile(posix + "/Sous/Dossier/brouillon.new", "brouillon");
    InstallationFixture::WriteFile(posix + "/Infos.btr.new", "ma copie");
    InstallationFixture::WriteFile(posix + "/Ancien.btr", "ancienne base");
    InstallationFixture::WriteFile(posix + "/Ancien.bt_", "copie gardée");
    InstallationFixture::WriteFile(posix + "/Infos.btr", "modifié depuis");
    Outcome const outcome = Restore();
    ASSERT_EQ(outcome.resultCode, 7) << outcome.message;
    EXPECT_EQ(InstallationFixture::ReadFile(posix + "/Sous/Dossier/brouillon.new"), "brouillon");
    EXPECT_EQ(InstallationFixture::ReadFile(posix + "/Infos.btr.new"), "ma copie");
    EXPECT_EQ(InstallationFixture::ReadFile(posix + "/Infos.btr"),
              InstallationFixture::ReadFile(durand.directoryPosix + "/Infos.btr"));
    EXPECT_EQ(InstallationFixture::ReadFile(posix + "/Ancien.bt_"), "ancienne base");
    EXPECT_EQ(InstallationFixture::ReadFile(posix + "/Ancien.1.bt_"), "copie gardée");
    EXPECT_FALSE(InstallationFixture::Exists(posix + "/Ancien.btr"));
    EXPECT_EQ(FilesEndingWith(posix, ".new"),
              (std::vector<std::string>{"Infos.btr.new", "Sous/Dossier/brouillon.new"}));
}

TEST_F(Hostile, DirectoryEntriesAreRestoredAndKeptEmpty) {
    fs::create_directories(durand.directoryPosix + "/vide");
    fs::create_directories(durand.directoryPosix + "/COMPTA.0/Pieces/2024");
    archive = ZipFolders("vides.zip", "Durand");
    std::string const posix = Destination("Vides", false);
    fs::remove(posix);
    Outcome const outcome = Restore();
    ASSERT_EQ(outcome.resultCode, 7) << outcome.message;
    EXPECT_TRUE(fs::is_directory(posix + "/vide"));
    EXPECT_TRUE(fs::is_empty(posix + "/vide"));
    EXPECT_TRUE(fs::is_directory(posix + "/COMPTA.0/Pieces/2024"));
}

// A destination path far beyond 260 bytes restores; an entry whose own target is too long
// for the file system is refused, named, before anything is written.
TEST_F(Hostile, LongDestinationPathsAndTooLongTargets) {
    std::string relative = "Long";
    for (int i = 0; i < 7; ++i) relative += "\\" + std::string(60, static_cast<char>('a' + i));
    std::string const posix = Destination(relative.c_str(), false);
    ASSERT_GT(Utf8(destination).size(), 400u);
    Outcome outcome = Restore();
    ASSERT_EQ(outcome.resultCode, 7) << outcome.message;
    EXPECT_EQ(InstallationFixture::ReadFile(posix + "/COMPTA.1/Exercice.btr"),
              InstallationFixture::ReadFile(durand.directoryPosix + "/COMPTA.1/Exercice.btr"));

    // A name the file system takes, whose staged "<name>.new" it would not: restored.
    std::string const longName(253, 'n');
    ASSERT_TRUE(InstallationFixture::WriteFile(durand.directoryPosix + "/" + longName, "nom long"));
    archive = ZipFolders("long.zip", "Durand");
    std::string fresh = Destination("Court", false);
    outcome = Restore();
    ASSERT_EQ(outcome.resultCode, 7) << outcome.message;
    EXPECT_EQ(InstallationFixture::ReadFile(fresh + "/" + longName), "nom long");
    EXPECT_TRUE(FilesEndingWith(fresh, ".new").empty());

    // A name no file system here takes (300 bytes), only in an archive: refused, naming it.
    // A name the archive may hold (4,096 bytes at most, 255 a part) whose target below
    // this destination is longer than a path can be: refused by the plan, named.
    std::string tooLong;
    for (int i = 0; i < 16; ++i) tooLong += std::string(250, static_cast<char>('a' + i)) + "/";
    tooLong += "x.btr";
    archive = Archive("trop.zip");
    ASSERT_TRUE(WriteZip(inst.Posix(archive),
                         {{"Dossiers/Durand/Durand.cpt", InstallationFixture::ReadFile(durand.markerPosix)},
                          {"Dossiers/Durand/Infos.btr", "i"},
                          {"Dossiers/Durand/" + tooLong, "x"}}));
    fresh = Destination(("Court2" + std::string(80, 'c')).c_str(), false);
    outcome = Restore();
    EXPECT_EQ(outcome.resultCode, 6);
    std::string shown = tooLong;
    std::replace(shown.begin(), shown.end(), '/', '\\');
    EXPECT_NE(outcome.message.find("trop long (" + Utf8(destination) + "\\" + shown + ")"), std::string::npos)
        << outcome.message;
    EXPECT_TRUE(Snapshot(fresh).empty());

    // A part longer than any file system takes: the archive is damaged from its reading on.
    ASSERT_TRUE(WriteZip(inst.Posix(archive),
                         {{"Dossiers/Durand/Durand.cpt", InstallationFixture::ReadFile(durand.markerPosix)},
                          {"Dossiers/Durand/" + std::string(296, 't') + ".btr", "x"}}));
    Analysis const analysis = ReadAndAnalyse(*engine, archive);
    EXPECT_EQ(analysis.content, 1);
    EXPECT_EQ(analysis.readError, Utf8(EUnzipCmd::GetErrorMessage(EUnzipCmd::eBadArchive)));
}

}  // namespace
