// What the restore trusts of an archive: a damaged one is refused by the analysis,
// names it holds are restored or refused but never skipped, names with control
// characters are refused and shown escaped, and the analysis keeps its temporary
// files small and to itself.
#include "RestoreTestSupport.h"

#include "host/tools/TempDirectory.h"
#include "host/utility/EUnzipCmd.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace restoretest;
using zavtest::FolderInfo;
using zavtest::InstallationFixture;
namespace fs = std::filesystem;

namespace {

class Trust_ : public RestoreTest {
protected:
    void SetUp() override {
        RestoreTest::SetUp();
        durand = inst.AddFolder({.directory = "Durand", .exercises = {0}});
        marker = InstallationFixture::ReadFile(durand.markerPosix);
    }
    // The folder's marker and one database file, plus the given entries.
    Chaine FolderArchive(char const* name, std::vector<std::pair<std::string, std::string>> extra) {
        Chaine const archive = Archive(name);
        extra.insert(extra.begin(), {{"Dossiers/Durand/Durand.cpt", marker}, {"Dossiers/Durand/Infos.btr", "infos"}});
        EXPECT_TRUE(WriteZip(inst.Posix(archive), extra));
        return archive;
    }
    Outcome RestoreInto(Chaine const& destination) {
        Data().SetDestinationPath(destination);
        Data().SetExercice(-1);
        engine->SetThreadState(0);
        return RunRestore(*engine, sink);
    }
    // Entries of the analysis' temporary directories still on disk.
    std::vector<std::string> TemporaryLeftovers() {
        std::vector<std::string> left;
        std::string const temp = inst.Posix(GetTempAppDirectory());
        if (!fs::exists(temp)) return left;
        for (auto const& item : fs::recursive_directory_iterator(temp))
            if (item.path().string().find("ResZav") != std::string::npos) left.push_back(item.path().string());
        return left;
    }

    FolderInfo durand;
    std::string marker;
};

TEST_F(Trust_, ADamagedArchiveIsRefusedByTheAnalysis) {
    // The local header of the marker names another file than the central directory.
    Chaine const archive = FolderArchive("faux.zip", {});
    std::string data = InstallationFixture::ReadFile(inst.Posix(archive));
    std::size_t const local = data.find("Dossiers/Durand/Durand.cpt");
    ASSERT_NE(local, std::string::npos);
    data[local + 16] = 'X';
    InstallationFixture::WriteFile(inst.Posix(archive), data);
    Analysis const a = ReadAndAnalyse(*engine, archive);
    EXPECT_EQ(a.content, 1);
    EXPECT_EQ(a.readError, Utf8(EUnzipCmd::GetErrorMessage(EUnzipCmd::eBadArchive)));
    EXPECT_TRUE(TemporaryLeftovers().empty());
}

TEST_F(Trust_, AFifoNamedLikeAnArchiveIsRefusedAtOnce) {
    Chaine const archive = Archive("attente.zip");
    std::string const fifo = inst.Posix(archive);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    auto reading = std::async(std::launch::async, [&] { return ReadAndAnalyse(*engine, archive); });
    bool const prompt = reading.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!prompt) close(open(fifo.c_str(), O_WRONLY | O_NONBLOCK));  // lets a blocked reader go
    EXPECT_TRUE(prompt) << "the archive's reading waits for a writer";
    Analysis const a = reading.get();
    EXPECT_EQ(a.content, 1);
    EXPECT_FALSE(a.readError.empty());
}

TEST_F(Trust_, NamesAreRestoredOrRefusedNeverSkipped) {
    struct Case {
        char const* what;
        std::string entry;
        std::string restored;
    };
    Case const cases[] = {
        {"doubled separator", "Dossiers/Durand//abs.btr", "abs.btr"},
        {"dot part", "Dossiers/Durand/./point.btr", "point.btr"},
        {"file named like a staged copy", "Dossiers/Durand/brouillon.new", "brouillon.new"},
    };
    int n = 0;
    for (Case const& c : cases) {
        Chaine const archive = FolderArchive("noms.zip", {{c.entry, "contenu"}});
        Analysis const a = ReadAndAnalyse(*engine, archive);
        std::string const destination = inst.Posix(inst.Special(6)) + "/Copie" + std::to_string(++n);
        if (a.content == 1) {  // refused at once: fine, and nothing written
            EXPECT_FALSE(a.readError.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(a.result, 1) << c.what << a.analyseError;
        Data().SetFolderKey("DURAND");
        Outcome const outcome = RestoreInto(inst.Special(6) + Chaine::Format("\\Copie%d", n));
        if (outcome.resultCode == 7) {
            EXPECT_EQ(InstallationFixture::ReadFile(destination + "/" + c.restored), "contenu") << c.what;
            EXPECT_EQ(InstallationFixture::ReadFile(destination + "/Infos.btr"), "infos") << c.what;
        } else {
            EXPECT_FALSE(outcome.message.empty()) << c.what;
            EXPECT_FALSE(fs::exists(destination + "/Infos.btr")) << c.what;
        }
    }
}

TEST_F(Trust_, ControlCharactersInNamesAreRefusedAndShownEscaped) {
    for (std::string const name : {"Dossiers/Durand/\x1b[2J\x1b]0;pwned\x07.btr",
                                   "Dossiers/Durand/a\x7f"
                                   "b.btr",
                                   "Dossiers/Durand/\xc2\x9b"
                                   "31m.btr"}) {
        Chaine const archive = FolderArchive("ctl.zip", {{name, "x"}});
        Analysis const a = ReadAndAnalyse(*engine, archive);
        EXPECT_EQ(a.content, 1) << name;
        ASSERT_FALSE(a.readError.empty()) << name;
        for (char const ch : a.readError)
            EXPECT_FALSE((static_cast<unsigned char>(ch) < 32 && ch != '\n') || ch == '\x7f') << a.readError;
    }
}

TEST_F(Trust_, TheAnalysisExtractsOnlySmallCandidatesAndRemovesThemAtTheEnd) {
    // A 3 MB file beside the marker could be a marker of another application by its
    // name, not by its size.
    std::string big(3 << 20, 'v');
    Chaine const archive = FolderArchive("gros.zip", {{"Dossiers/Durand/video.avi", big}});
    {
        ERestoreEngine analysing(&sink, new ERestoreData);
        Analysis const a = ReadAndAnalyse(analysing, archive);
        ASSERT_EQ(a.result, 1) << a.analyseError;
        std::uintmax_t extracted = 0;
        for (std::string const& path : TemporaryLeftovers())
            if (fs::is_regular_file(path)) extracted += fs::file_size(path);
        EXPECT_GT(extracted, 0u);  // the marker is there while the engine lives
        EXPECT_LT(extracted, 64u * 1024);
        analysing.Data()->SetFolderKey("DURAND");
        EXPECT_TRUE(fs::exists(inst.Posix(analysing.GetFolderInfo().markerPath)));
    }
    EXPECT_TRUE(TemporaryLeftovers().empty());

    // What killed processes left is removed by the next analysis; a live process's is not.
    std::string const temp = inst.Posix(GetTempAppDirectory());
    std::string const live = temp + "/ResZav-" + std::to_string(getpid()) + "-vivant";
    for (std::string const& left : {temp + "/ResZav-999999999-mort", temp + "/ResZav", live})
        ASSERT_TRUE(InstallationFixture::WriteFile(left + "/Durand/Durand.cpt", "reste"));
    {
        ERestoreEngine again(&sink, new ERestoreData);
        ASSERT_EQ(ReadAndAnalyse(again, archive).result, 1);
    }
    EXPECT_EQ(TemporaryLeftovers().size(), 3u);  // the live directory and its content
    EXPECT_TRUE(fs::exists(live + "/Durand/Durand.cpt"));
    fs::remove_all(live);

    // A failed analysis (wrong password) removes its files at once.
    Chaine const locked = ZipFolders("verrou.zip", "Durand", "secret");
    Analysis const wrong = ReadAndAnalyse(*engine, locked, "faux");
    EXPECT_EQ(wrong.result, 3);
    EXPECT_TRUE(TemporaryLeftovers().empty());
}

}  // namespace
