// zav backup meeting faults a user cannot see coming: a file rewritten in place during
// its read by a program that ignores the locks.
#include "ZavTestSupport.h"

#include "fixtures/ChunkHandshake.h"
#include "fixtures/TempDir.h"
#include "runtime/FaultPoints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace zavcli;

namespace {

// Two states of one size of a large folder file (read in many chunks).
std::string State(char letter) {
    std::string data(24u << 20, letter);
    for (std::size_t i = 0; i < data.size(); i += 4093) data[i] = static_cast<char>('0' + i % 10);
    return data;
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

// The file is rewritten at the backup's pauses between two chunk reads: once, it is read
// again and stored in its new state; at every pause, the backup fails naming it, and the
// earlier archive, the event log and the directory stay as they were.
TEST(ZavBackupFault, AFileRewrittenDuringItsReadIsNeverStoredTorn) {
    Sandbox box;
    ASSERT_EQ(box.Run({"folders"}).status, 0);
    const std::string big = box.DriveC("ZAV/Dossiers/Durand/Grand.btr");
    WriteFile(big, State('a'));
    ASSERT_EQ(box.Run({"backup", "--folder", "Durand", "--out", "n.zip"}).status, 0);
    if (!FaultPoints::kEnabled) GTEST_SKIP() << "needs the test build's fault points";

    struct Case {
        const char* what;
        bool everyPause;
    };
    for (const Case c : {Case{"once", false}, Case{"at every pause", true}}) {
        const std::string earlier = ReadFile(box.Path("n.zip"));
        zavtest::TempDir markers;
        const std::string a = State('a'), b = State('b');
        zavtest::ChunkHandshake handshake(markers.Posix(), [&](unsigned pause) {
            if (c.everyPause || pause == 0) {
                EXPECT_TRUE(zavtest::RewriteInPlace(big, pause % 2 == 0 ? b : a));
            }
        });
        const Result r = box.Run({"backup", "--folder", "Durand", "--out", "n.zip", "--yes"},
                                 {{"ZAV_TEST_CHUNK_HANDSHAKE", markers.Posix()}});
        EXPECT_GT(handshake.Pauses(), 0u) << c.what;
        const std::string log = box.Run({"log", "--folder", "Durand"}).out;
        if (!c.everyPause) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(Shell("unzip -p '" + box.Path("n.zip") + "' Dossiers/Durand/Grand.btr") == b)
                << "not the new state whole";
            EXPECT_EQ(Count(log, "SAV  Dossier " + box.Path("n.zip")), 2u) << log;
            continue;
        }
        EXPECT_NE(r.status, 0) << c.what;
        EXPECT_NE(r.err.find("Le fichier " + big + " a changé pendant sa lecture : un autre programme l'écrit sans le "
                             "verrouiller. La sauvegarde n'a pas été créée"),
                  std::string::npos)
            << r.err;
        EXPECT_TRUE(ReadFile(box.Path("n.zip")) == earlier) << "the earlier archive changed";
        EXPECT_EQ(Count(log, "SAV  Dossier " + box.Path("n.zip")), 2u) << "no event of the failed run\n" << log;
        for (const auto& entry : std::filesystem::directory_iterator(box.Dir()))
            EXPECT_EQ(entry.path().filename().string().find(".zav-tmp-"), std::string::npos) << entry.path();
    }
}
