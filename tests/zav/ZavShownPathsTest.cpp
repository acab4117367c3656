// What zav prints names files by their POSIX paths: the component's messages speak
// Windows-form paths of the drive map (Z:\..., C:\...), which a person here cannot use.
// Each case runs in directories whose names hold blanks and accents.
#include "ZavTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zavcli;
namespace fs = std::filesystem;

namespace {

// No drive-map path left, in plain text or JSON-escaped.
void ExpectNoWindowsPath(const std::string& printed) {
    for (const char* drive : {"Z:\\", "C:\\", "z:\\", "c:\\"})
        EXPECT_EQ(printed.find(drive), std::string::npos) << printed;
}

class ZavShownPaths : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(box.Run({"init"}).status, 0);
        ASSERT_EQ(box.Run({"folder", "create", folder, "--company", "SOC GEN"}).status, 0);
        fs::create_directories(box.Path("sauv été"));
    }
    Sandbox box;
    const std::string folder = "dossiers/Société Générale";
    const std::string archive = "sauv été/copie du jour.zip";
};

TEST_F(ZavShownPaths, BackupWarningsFailuresAndTheLogNameFilesInPosixForm) {
    ASSERT_EQ(mkfifo(box.Path(folder + "/tube à part").c_str(), 0644), 0);
    for (const bool json : {false, true}) {
        std::vector<std::string> args = {"backup", "--folder", "SOC GEN", "--out", archive, "--yes"};
        if (json) args.push_back("--json");
        const Result r = box.Run(args);
        ASSERT_EQ(r.status, 4) << r.err;  // a backup that left a file out
        EXPECT_NE((json ? r.out : r.err).find(box.Path(folder + "/tube à part") + (json ? "\"" : " : ")),
                  std::string::npos)
            << r.out << r.err;
        ExpectNoWindowsPath(r.out + r.err);
    }
    // The event log's entry names the archive by the path the component wrote.
    const Result log = box.Run({"log", "--folder", "SOC GEN"});
    EXPECT_NE(log.out.find("SAV  Dossier " + box.Path(archive) + " "), std::string::npos) << log.out;
    ExpectNoWindowsPath(log.out);
    fs::remove(box.Path(folder + "/tube à part"));

    // A file another program holds: the engine's failure names it.
    const std::string held = box.Path(folder + "/Infos.btr");
    const int fd = open(held.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    const Result text = box.Run({"backup", "--folder", "SOC GEN", "--out", "sauv été/tenu.zip"});
    const Result json = box.Run({"backup", "--folder", "SOC GEN", "--out", "sauv été/tenu.zip", "--json"});
    close(fd);
    EXPECT_EQ(text.status, 1);
    EXPECT_NE(text.err.find("Certains fichiers (" + held + ") sont en accès exclusif."), std::string::npos) << text.err;
    EXPECT_NE(json.out.find("\"message\":\"Certains fichiers (" + held + ") sont"), std::string::npos) << json.out;
    ExpectNoWindowsPath(text.out + text.err + json.out + json.err);
}

TEST_F(ZavShownPaths, ARefusedRestoreNamesTheFileInPosixForm) {
    ASSERT_EQ(box.Run({"backup", "--folder", "SOC GEN", "--out", archive}).status, 0);
    const std::string copy = "copie été x";
    ASSERT_EQ(box.Run({"restore", archive, "--folder", "SOC GEN", "--dest", copy}).status, 0);
    // A link where the restore must write, pointing nowhere.
    const std::string link = box.Path(copy + "/Infos.btr");
    fs::remove(link);
    fs::create_symlink("/nulle part", link);
    const Result text = box.Run({"restore", archive, "--folder", "SOC GEN", "--dest", copy, "--yes"});
    const Result json = box.Run({"restore", archive, "--folder", "SOC GEN", "--dest", copy, "--yes", "--json"});
    EXPECT_EQ(text.status, 1);
    EXPECT_NE(text.err.find("« " + link + " » est un lien symbolique"), std::string::npos) << text.err;
    EXPECT_NE(json.out.find("\"message\":\"La restauration a été refusée : « " + link + " » est un lien"),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"destination\":\"" + box.Path(copy) + "\""), std::string::npos) << json.out;
    ExpectNoWindowsPath(text.out + text.err + json.out + json.err);
    EXPECT_TRUE(fs::is_symlink(link));
}

}  // namespace

// Progress lines and inspect name the archive's files and directories with '/', as
// this system writes paths; the archive itself keeps its own names.
TEST(ZavShownNames, ProgressLinesAndInspectUseThisSystemsSeparators) {
    Sandbox box;
    const Result backup = box.Run({"backup", "--folder", "DURAND SA", "--out", "d.zip"});
    ASSERT_EQ(backup.status, 0) << backup.err;
    EXPECT_NE(backup.err.find("Sauvegarde du fichier 'Durand/COMPTA.0/"), std::string::npos) << backup.err;
    const Result restore = box.Run({"restore", "d.zip", "--folder", "DURAND SA", "--dest", "copie"});
    ASSERT_EQ(restore.status, 0) << restore.err;
    EXPECT_NE(restore.err.find("Restauration du fichier '"), std::string::npos) << restore.err;
    const Result inspect = box.Run({"inspect", "d.zip"});
    ASSERT_EQ(inspect.status, 0) << inspect.err;
    EXPECT_NE(inspect.out.find("» : Dossiers/Durand ;"), std::string::npos) << inspect.out;
    for (const std::string& printed : {backup.err, restore.err, inspect.out})
        for (std::size_t line = 0; line < printed.size();) {
            const std::size_t end = std::min(printed.find('\n', line), printed.size());
            const std::string text = printed.substr(line, end - line);
            if (text.find("du fichier '") != std::string::npos || text.rfind("Dossier «", 0) == 0) {
                EXPECT_EQ(text.find('\\'), std::string::npos) << text;
            }
            line = end + 1;
        }
    EXPECT_TRUE(Contains(ZipEntries(box.Path("d.zip")), "Dossiers/Durand/COMPTA.0/Ecritures1.btr"));
}

// A file in exclusive use is named with the program holding it, as /proc tells it.
TEST(ZavShownNames, AHeldFileNamesTheProgramHoldingIt) {
    Sandbox box;
    ASSERT_EQ(box.Run({"folders"}).status, 0);
    const std::string held = box.DriveC("ZAV/Dossiers/Durand/Infos.btr");
    const int fd = open(held.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    const Result r = box.Run({"backup", "--folder", "Durand", "--out", "held.zip"});
    close(fd);
    EXPECT_EQ(r.status, 1);
    std::string self = ReadFile("/proc/self/comm");
    if (!self.empty() && self.back() == '\n') self.pop_back();
    EXPECT_NE(r.err.find("Le fichier " + held + " est ouvert par le programme « " + self + " » (processus " +
                         std::to_string(getpid()) + ")."),
              std::string::npos)
        << r.err;
    // Released, nothing holds it: the backup goes through and names no program.
    const Result again = box.Run({"backup", "--folder", "Durand", "--out", "held.zip"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.err.find("est ouvert par le programme"), std::string::npos);
}
