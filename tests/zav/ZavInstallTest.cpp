// An installation made with cmake --install from this build: it works moved elsewhere
// with the source and build trees out of sight, and brings a valid desktop entry, the
// icon at the theme's sizes, the manual page and the bash completion.
#include "ZavTestSupport.h"

#include "fixtures/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <unistd.h>

using namespace zavcli;
namespace fs = std::filesystem;

namespace {

// Installs this build into a fresh prefix, once for every test of this program.
class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new zavtest::TempDir("zavinstall");
        prefix_ = dir_->Posix("prefix");
        int status = -1;
        log_ = Shell(std::string(ZAV_CMAKE) + " --install " + zavtest::Quote(ZAV_BUILD_DIR) + " --prefix " +
                         zavtest::Quote(prefix_) + " 2>&1",
                     &status);
        installed_ = status == 0;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(installed_) << log_; }

    static std::string Prefix(const std::string& relative) { return prefix_ + "/" + relative; }

    static inline zavtest::TempDir* dir_ = nullptr;
    static inline std::string prefix_;
    static inline std::string log_;
    static inline bool installed_ = false;
};

// Width and height of a PNG file (from its IHDR chunk); 0 x 0 when it is none.
std::pair<unsigned, unsigned> pngSize(const std::string& path) {
    const std::string bytes = ReadFile(path);
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
    auto word = [&](std::size_t at) {
        unsigned value = 0;
        for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    return {word(16), word(20)};
}

bool haveTool(const std::string& name) {
    int status = -1;
    Shell("command -v " + name + " >/dev/null", &status);
    return status == 0;
}

}  // namespace

// The prefix is moved away from where it was installed, and the program runs in a mount
// namespace where the source and build trees are empty: nothing of them is needed, the
// online module included (a send reaches the network step, to a port where nothing listens).
TEST_F(Installed, RunsMovedWithTheSourceAndBuildTreesHidden) {
    if (geteuid() != 0 || !haveTool("unshare")) GTEST_SKIP() << "needs root and unshare for a private mount namespace";
    const std::string moved = dir_->Posix("moved");
    fs::rename(prefix_, moved);
    WriteFile(dir_->Posix("secret"), "motdepasse\n");
    const std::string zav = zavtest::Quote(moved + "/bin/zav") + " --root " + zavtest::Quote(dir_->Posix("root"));
    const std::string archive = zavtest::Quote(dir_->Posix("durand.zip"));
    WriteFile(dir_->Posix("run.sh"),
              "mount -t tmpfs none " + zavtest::Quote(ZAV_BUILD_DIR) + " && mount -t tmpfs none " +
                  zavtest::Quote(ZAV_SOURCE_DIR) +
                  " || exit 9\n"
                  "test -e " +
                  zavtest::Quote(std::string(ZAV_BUILD_DIR) + "/apps") + " && exit 9\n" + zav +
                  " --version || exit 1\n" + zav + " backup --folder 'DURAND SA' --out " + archive + " || exit 2\n" +
                  zav + " online config --site http://127.0.0.1:9/dav/ --login moi --password-file " +
                  zavtest::Quote(dir_->Posix("secret")) + " || exit 3\n" + zav + " send " + archive +
                  " 2>&1\n"
                  "echo \"send $?\"\n");
    int status = -1;
    const std::string out =
        Shell("unshare -m sh " + zavtest::Quote(dir_->Posix("run.sh")) + " </dev/null 2>&1", &status);
    fs::rename(moved, prefix_);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(out.rfind("zav ", 0), 0u) << out;
    EXPECT_NE(out.find("Sauvegarde créée avec succès"), std::string::npos) << out;
    EXPECT_TRUE(Contains(ZipEntries(dir_->Posix("durand.zip")), "Dossiers/Durand/Durand.cpt"));
    EXPECT_NE(out.find("Internet étape 2/4: Connexion au serveur de sauvegarde"), std::string::npos) << out;
    EXPECT_EQ(out.find("n'a pas pu être chargé"), std::string::npos) << out;
    EXPECT_NE(out.find("send 1\n"), std::string::npos) << out;
}

TEST_F(Installed, LibrariesAndTheOnlineModuleSitBesideEachOther) {
    for (const char* library : {"libZAVHost.so", "libZAVSaveRestore.so.19", "libDERUzIZO.so"})
        EXPECT_TRUE(Exists(Prefix("lib/zav/") + library)) << library;
    // No path of the build tree is left in what runs.
    for (const std::string& file :
         {Prefix("bin/zav"), Prefix("lib/zav/libZAVHost.so"), Prefix("lib/zav/libZAVSaveRestore.so.19")}) {
        int status = -1;
        const std::string paths = Shell("readelf -d " + zavtest::Quote(file) + " | grep -E 'R(UN)?PATH'", &status);
        EXPECT_NE(paths.find("$ORIGIN"), std::string::npos) << file << paths;
        EXPECT_EQ(paths.find(ZAV_BUILD_DIR), std::string::npos) << file << paths;
    }
}

TEST_F(Installed, DesktopEntryRunsTheInstalledProgramAndIsValid) {
    const std::string entry = Prefix("share/applications/zav.desktop");
    const std::string text = ReadFile(entry);
    EXPECT_NE(text.find("Exec=\"" + Prefix("bin/zav") + "\" gui\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Icon=zav-sauvegarde\n"), std::string::npos) << text;
    if (!haveTool("desktop-file-validate"))
        GTEST_SKIP() << "desktop-file-validate (desktop-file-utils) is not installed";
    int status = -1;
    const std::string complaints = Shell("desktop-file-validate " + zavtest::Quote(entry) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << complaints;
    EXPECT_EQ(complaints, "");
}

TEST_F(Installed, IconAtEveryUsualSizeOfTheTheme) {
    for (unsigned size : {16u, 24u, 32u, 48u, 64u, 128u, 256u}) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        EXPECT_EQ(pngSize(Prefix("share/icons/hicolor/" + name + "/apps/zav-sauvegarde.png")),
                  std::make_pair(size, size))
            << name;
    }
}

// The manual page describes every command that zav --help lists, and man reads it
// without a warning; the completion offers the commands and a command's options.
TEST_F(Installed, ManualPageAndCompletionFollowTheHelp) {
    Sandbox box;
    const Result usage = box.Run({"--help"});
    ASSERT_EQ(usage.status, 0);
    const std::string page = ReadFile(Prefix("share/man/man1/zav.1"));
    std::size_t listed = 0;
    for (std::size_t at = usage.out.find("\n  zav "); at != std::string::npos;
         at = usage.out.find("\n  zav ", at + 1)) {
        std::string command = usage.out.substr(at + 7, usage.out.find_first_of(" \n", at + 7) - at - 7);
        if (command == "folder" || command == "online") command += command == "folder" ? " create" : " config";
        EXPECT_NE(page.find(".SS " + command + "\n"), std::string::npos) << command;
        ++listed;
    }
    EXPECT_GE(listed, 12u);
    for (const char* section : {".SH CODES DE SORTIE", ".SH ENVIRONNEMENT", ".SH FICHIERS", "ZAV_ROOT", "ZAV_PASSWORD"})
        EXPECT_NE(page.find(section), std::string::npos) << section;
    int status = -1;
    const std::string warnings =
        Shell("LC_ALL=C.UTF-8 man --warnings -l " + zavtest::Quote(Prefix("share/man/man1/zav.1")) + " 2>&1 >/dev/null",
              &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(warnings, "");

    const std::string completion = zavtest::Quote(Prefix("share/bash-completion/completions/zav"));
    const std::string offered = Shell(
        "bash -c " + zavtest::Quote("source " + completion +
                                    "; COMP_WORDS=(zav re); COMP_CWORD=1; _zav; echo ${COMPREPLY[@]};"
                                    " COMP_WORDS=(zav restore x.zip --de); COMP_CWORD=3; _zav; echo ${COMPREPLY[@]}"));
    EXPECT_EQ(offered, "restore\n--dest\n");
}

// The user's menu entry names the installation zav gui --install-entry was run with,
// from ZAV_ROOT as from --root, since the menu starts it with neither.
TEST(ZavUserEntry, RunsThisProgramOnTheInstallationItWasMadeFor) {
    Sandbox box;
    const std::string root = box.Path("pièces $HOME");
    const Result r = box.RunBare({"gui", "--install-entry"}, {{"ZAV_ROOT", root}, {"QT_QPA_PLATFORM", "offscreen"}});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string entry = box.Path("home/.local/share/applications/zav.desktop");
    const std::string text = ReadFile(entry);
    EXPECT_NE(text.find("Exec=\"" + std::string(ZAV_BUILD_DIR) + "/apps/zav/zav\" --root \"" +
                        box.Path("pièces \\\\$HOME") + "\" gui\n"),
              std::string::npos)
        << text;
    if (!haveTool("desktop-file-validate"))
        GTEST_SKIP() << "desktop-file-validate (desktop-file-utils) is not installed";
    int status = -1;
    const std::string complaints = Shell("desktop-file-validate " + zavtest::Quote(entry) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << complaints;
    EXPECT_EQ(complaints, "");
}

// A package's staged install (DESTDIR, prefix /usr): the files go below the stage, the
// entry names the program where the package puts it.
TEST(ZavStagedInstall, ADebianStylePrefixBelowDestdir) {
    zavtest::TempDir stage("zavstage");
    int status = -1;
    const std::string log = Shell("DESTDIR=" + zavtest::Quote(stage.Posix()) + " " + std::string(ZAV_CMAKE) +
                                      " --install " + zavtest::Quote(ZAV_BUILD_DIR) + " --prefix /usr 2>&1",
                                  &status);
    ASSERT_EQ(status, 0) << log;
    EXPECT_TRUE(Exists(stage.Posix("usr/bin/zav")));
    EXPECT_TRUE(Exists(stage.Posix("usr/share/man/man1/zav.1")));
    const std::string entry = ReadFile(stage.Posix("usr/share/applications/zav.desktop"));
    EXPECT_NE(entry.find("Exec=\"/usr/bin/zav\" gui\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("TryExec=/usr/bin/zav\n"), std::string::npos) << entry;
    EXPECT_EQ(entry.find(stage.Posix()), std::string::npos) << "the stage is not where the package runs";
    int found = -1;
    Shell("ls " + zavtest::Quote(stage.Posix("usr")) + "/lib*/zav/libZAVHost.so >/dev/null 2>&1", &found);
    EXPECT_EQ(found, 0);
}
