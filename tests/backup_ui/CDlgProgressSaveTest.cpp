// The progress dialog driven from a worker thread while it runs offscreen: ranges,
// positions and texts reach the user-interface thread; cancelling only sets the flag.
#include "backup_ui/CDlgProgressSave.h"
#include "classlib/qt/UiHarness.h"
#include "classlib/ui/UiThread.h"
#include "fixtures/UiWorker.h"
#include "foundation/ModuleEntry.h"
#include "resources/resource.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QCoreApplication>
#include <QProgressBar>
#include <QThread>
#include <Qt>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

namespace {

// Checks CDlgProgressSave from two sides: the tests call it directly or as an IProgress sink, then
// read the result back through the dialog's own controls and through the Qt widgets found under
// the same ids. The fixture prepares the interface thread and runs the module's attach step before
// each test. The window exists only from Start or Create until End or destruction, so a test opens
// it before looking up a control. The cancel flag belongs to the dialog object instead and
// outlives the window.
class ProgressDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        UiThread::Init();
        // A fatal assertion in SetUp makes gtest skip the test body, so no dialog is built when
        // the attach call fails.
        ASSERT_TRUE(DllMain(ZAVSaveRestoreInstance(), DLL_PROCESS_ATTACH, nullptr));
    }

    static void range(CDlgProgressSave& dialog, int& lower, int& upper) {
        // The static_cast is unchecked and relies on the id naming a progress control; bar() uses
        // qobject_cast, which gives null for a widget of another class.
        static_cast<CProgressCtrl*>(dialog.GetDlgItem(IDC_PROGRESS_BAR))->GetRange(lower, upper);
    }
    static QProgressBar* bar(CDlgProgressSave& dialog) {
        return qobject_cast<QProgressBar*>(UiHarness::Widget(dialog, IDC_PROGRESS_BAR));
    }
};

TEST_F(ProgressDialogTest, AWorkerDrivesRangePositionAndText) {
    CDlgProgressSave dialog;
    IProgress& sink = dialog;
    EXPECT_EQ(dialog.m_hWnd, 0u) << "no window before Start";
    zavtest::OnWorker([&] { sink.Start(); });
    ASSERT_NE(dialog.m_hWnd, 0u);
    EXPECT_TRUE(dialog.IsWindowVisible());
    // Neither expected bound is -1, so the checks fail if GetRange writes nothing.
    int lower = -1, upper = -1;
    range(dialog, lower, upper);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 100);
    EXPECT_EQ(UiHarness::Text(dialog, IDC_MESSAGE), "") << "OnInitDialog empties the template's \"Message\"";

    std::atomic<int> updates{0}, offThread{0};
    // Connected after Start, when the bar exists. A functor connected without a context object
    // runs in the thread that emits the signal, so currentThread() tells which thread changed the
    // bar; the counters are atomic because that might be the worker.
    QObject::connect(bar(dialog), &QProgressBar::valueChanged, [&] {
        ++updates;
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) ++offThread;
    });
    zavtest::OnWorker([&] {
        sink.SetMinValue(0);
        sink.SetMaxValue(100);
        sink.Reset();
        sink.SetCurrentPercentage(42);
        // \xE9 is é as one Latin-1 byte. The label is compared with the same text decoded from
        // UTF-8, so the accents must survive the conversion.
        sink.SetCurrentStatusMessage("Sauvegarde du fichier 'Soci\xE9t\xE9.btr'...");
    });
    // Every call waited for the user-interface thread: the widgets show the values now.
    EXPECT_EQ(bar(dialog)->value(), 42);
    // Without at least one update, a zero in offThread would prove nothing.
    EXPECT_GT(updates.load(), 0);
    EXPECT_EQ(offThread.load(), 0) << "the widget changed on the user-interface thread only";
    auto* label = qobject_cast<QLabel*>(UiHarness::Widget(dialog, IDC_MESSAGE));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QString::fromUtf8("Sauvegarde du fichier 'Société.btr'..."));

    struct Step {
        int min;
        int max;
        int lower;
        int upper;
    };
    // SetMaxValue keeps the lower bound, SetMinValue the upper one; bounds are 16-bit.
    const Step steps[] = {
        {-1, 200, 0, 200}, {50, -1, 50, 200}, {-1, 70000, 50, 70000 & 0xFFFF}, {-1, 65535, 50, 65535}};
    // A -1 skips that call, and bounds carry over from row to row: a maximum of 200 gives 0..200,
    // then a minimum of 50 gives 50..200. Of 70000 only the low 16 bits remain, 70000 - 65536 =
    // 4464, giving 50..4464; 65535 is the largest value that passes unchanged.
    for (const Step& step : steps) {
        zavtest::OnWorker([&] {
            if (step.max >= 0) sink.SetMaxValue(step.max);
            if (step.min >= 0) sink.SetMinValue(step.min);
        });
        range(dialog, lower, upper);
        EXPECT_EQ(lower, step.lower) << step.min << " " << step.max;
        EXPECT_EQ(upper, step.upper) << step.min << " " << step.max;
    }
    // The signal handler holds references to counters declared after the dialog, which die before
    // it; ending here closes the window while they are still alive.
    zavtest::OnWorker([&] { sink.End(); });
    EXPECT_EQ(dialog.m_hWnd, 0u);
}

TEST_F(ProgressDialogTest, CancelButtonAndEscapeSetTheFlagAndLeaveTheWindowOpen) {
    CDlgProgressSave dialog;
    dialog.Start();
    ASSERT_NE(dialog.m_hWnd, 0u);
    // Kept so that the later comparison also catches a window that was closed and opened again.
    const HWND window = dialog.m_hWnd;
    EXPECT_FALSE(dialog.WantCancel());
    EXPECT_TRUE(UiHarness::Click(dialog, IDC_PROGRESS_CANCEL));
    EXPECT_TRUE(dialog.WantCancel());
    EXPECT_TRUE(UiHarness::Click(dialog, IDC_PROGRESS_CANCEL));
    UiHarness::PressKey(dialog, Qt::Key_Escape);
    UiHarness::PressKey(dialog, Qt::Key_Escape);
    // Waits without a condition, giving a close still pending from the clicks or keys time to
    // show.
    UiHarness::WaitUntil(nullptr, 20);
    EXPECT_EQ(dialog.m_hWnd, window) << "the window stays";
    EXPECT_TRUE(dialog.IsWindowVisible());
    EXPECT_TRUE(dialog.WantCancel());
    bool seen = false;
    zavtest::OnWorker([&] { seen = dialog.WantCancel(); });
    EXPECT_TRUE(seen) << "the worker reads the request";
}

TEST_F(ProgressDialogTest, EscapeAloneAsksToCancel) {
    CDlgProgressSave dialog;
    dialog.Start();
    // No click comes first, so the flag can only come from the key.
    UiHarness::PressKey(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.WantCancel());
    EXPECT_NE(dialog.m_hWnd, 0u);
}

TEST_F(ProgressDialogTest, EndThenStartGivesAFreshWindowAndKeepsTheFlag) {
    CDlgProgressSave dialog;
    dialog.Start();
    // Range, position and text all differ from a new window's 0..100, 0 and empty text, so
    // anything carried over into the second Start would show.
    dialog.SetMaxValue(500);
    dialog.SetCurrentPercentage(300);
    dialog.SetCurrentStatusMessage("avant");
    dialog.Cancel();
    const HWND first = dialog.m_hWnd;
    dialog.End();
    EXPECT_EQ(dialog.m_hWnd, 0u);
    EXPECT_FALSE(IsWindow(first));
    dialog.End();  // no window: nothing more

    dialog.Start();
    ASSERT_NE(dialog.m_hWnd, 0u);
    EXPECT_NE(dialog.m_hWnd, first);
    int lower = -1, upper = -1;
    range(dialog, lower, upper);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 100);
    EXPECT_EQ(static_cast<CProgressCtrl*>(dialog.GetDlgItem(IDC_PROGRESS_BAR))->GetPos(), 0);
    EXPECT_EQ(UiHarness::Text(dialog, IDC_MESSAGE), "");
    EXPECT_TRUE(dialog.WantCancel()) << "Start does not reset the flag";
    dialog.Reset();
    EXPECT_TRUE(dialog.WantCancel()) << "nor does Reset";
}

TEST_F(ProgressDialogTest, DestructionWithOrWithoutAWindow) {
    HWND window = 0;
    {
        CDlgProgressSave dialog;
        dialog.Start();
        // Copied out because the dialog is gone when the handle is tested.
        window = dialog.m_hWnd;
    }
    EXPECT_FALSE(IsWindow(window));
    {
        // Destruction after End has no window left to close; this block passes by running through.
        CDlgProgressSave dialog;
        dialog.Start();
        dialog.End();
    }
    SUCCEED();
}

TEST_F(ProgressDialogTest, CreateWithAParentAndPicture) {
    CDlgProgressSave dialog;
    // Create is used here in place of Start, and the window is then shown explicitly.
    ASSERT_NE(dialog.Create(nullptr), 0);
    dialog.ShowWindow(SW_SHOW);
    dialog.SetCurrentPercentage(60);
    dialog.SetCurrentStatusMessage("Sauvegarde en cours...");
    std::filesystem::create_directories(std::string(ZAV_BUILD_DIR) + "/screenshots");
    const std::string path = std::string(ZAV_BUILD_DIR) + "/screenshots/CDlgProgressSave.png";
    // Only the saving is checked, not what the picture looks like.
    EXPECT_TRUE(UiHarness::SaveAsPng(dialog, path));
}

}  // namespace
