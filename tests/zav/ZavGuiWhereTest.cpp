// zav gui's main window tells apart two registered folders of one company name.
#include "ZavTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

using namespace zavcli;

namespace {

// The host's description of its windows (its test mode), once written.
std::string describeWindows(const std::string& reports) {
    // The request has to be on disk before the polling starts: main.txt is the answer being waited
    // for.
    WriteFile(reports + "/request", "main\n");
    // Up to 300 waits of 50 ms, about 15 seconds in all, and the loop ends early once main.txt
    // exists.
    for (int i = 0; i < 300 && !Exists(reports + "/main.txt"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // An empty string stands for a timeout.
    return Exists(reports + "/main.txt") ? ReadFile(reports + "/main.txt") : std::string();
}

}  // namespace

TEST(ZavGuiMainWindow, TwoFoldersOfOneCompanyAreToldApartByTheirDirectory) {
    Sandbox box;
    ASSERT_EQ(box.Run({"folder", "create", box.Path("copie"), "--company", "DURAND SA"}).status, 0);
    const std::string reports = box.Path("reports");
    ASSERT_EQ(Shell("mkdir -p " + zavtest::Quote(reports) + " && echo ok"), "ok\n");
    const pid_t gui = box.Spawn(
        {"gui"}, box.Path("gui.out"), box.Path("gui.err"),
        {{"QT_QPA_PLATFORM", "offscreen"}, {"ZAV_GUI_REPORT_DIR", reports}, {"ASAN_OPTIONS", "detect_leaks=0"}});
    // Kept in a variable and asserted on only after the kill and the wait, since a failing ASSERT
    // returns from the test at once and would leave the gui running.
    const std::string windows = describeWindows(reports);
    kill(gui, SIGTERM);
    WaitFor(gui);
    ASSERT_FALSE(windows.empty()) << ReadFile(box.Path("gui.err"));
    // The closing newline pins the end of the path.
    EXPECT_NE(windows.find("text Dossier ouvert : DURAND SA — " + box.DriveC("ZAV/Dossiers/Durand") + "\n"),
              std::string::npos)
        << windows;
    EXPECT_NE(windows.find("| " + box.Path("copie") + " |"), std::string::npos) << windows;
}
