// The user-interface thread waiting for a worker to reach its safe point (a cancel
// request pauses the backup there): its windows go on painting and Qt's timers run,
// while posted messages and window timers, whose handlers could re-enter the code that
// asked for the pause, wait for its end.
#include "classlib/core/CWnd.h"
#include "classlib/ui/UiThread.h"
#include "platform/Win32.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QLabel>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

class CountingWindow : public CWnd {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_USER + 1) ++posted;
        return CWnd::WindowProc(message, wParam, lParam);
    }
    void OnTimer(UINT_PTR) override { ++timers; }
    int posted = 0;
    int timers = 0;
};

class PaintCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
    int paints = 0;
};

// Works, then passes its safe point only after a while (a long step between reports).
std::atomic<bool> workerStarted{false};
DWORD LateSafePoint(void*) {
    workerStarted = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    SafePoint();
    return 0;
}

TEST(WorkerWait, TheWindowPaintsWhileTheUiThreadWaitsForAWorkerToPause) {
    UiThread::Init();
    CountingWindow window;
    ASSERT_TRUE(window.CreateMessageWindow());
    QLabel label("Sauvegarde en cours...");
    PaintCounter counter;
    label.installEventFilter(&counter);
    label.show();
    ASSERT_TRUE(UiThread::ProcessEvents(2000, [&] { return counter.paints > 0; }));

    workerStarted = false;
    HANDLE const worker = CreateThread(nullptr, 0, &LateSafePoint, nullptr, 0, nullptr);
    ASSERT_NE(worker, nullptr);
    while (!workerStarted) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    int const paintsBefore = counter.paints;
    bool qtTimerFired = false;
    QTimer::singleShot(50, [&] {
        qtTimerFired = true;
        label.setText("Attente de la fin d'une autre opération sur le dossier...");
    });
    window.PostMessage(WM_USER + 1);
    window.SetTimer(1, 10);

    auto const asked = std::chrono::steady_clock::now();
    SuspendThread(worker);  // returns once the worker waits at its safe point
    EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(300));
    EXPECT_TRUE(qtTimerFired);
    EXPECT_GT(counter.paints, paintsBefore) << "the window did not paint during the wait";
    EXPECT_EQ(window.posted, 0);
    EXPECT_EQ(window.timers, 0);

    ResumeThread(worker);
    EXPECT_EQ(WaitForSingleObject(worker, 5000), WAIT_OBJECT_0);
    CloseHandle(worker);
    EXPECT_TRUE(UiThread::ProcessEvents(2000, [&] { return window.posted == 1 && window.timers > 0; }));
    window.KillTimer(1);
    window.DestroyWindow();
}

}  // namespace
