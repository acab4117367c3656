// Window handles, message maps and the per-thread queues: messages reach a window on
// its own thread, SendMessage waits for the answer, timers repeat until killed.
#include "classlib/core/CWnd.h"
#include "classlib/queues/MessageQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Exercises window messaging through Recorder windows, which note the echoes, clicks and timer
// ticks they handle. A window belongs to the thread that creates it, so messages from another
// thread are served only when the owner pumps its queue with GetMessage or PeekMessage, and the
// message map then picks the handler. Where a test uses a second thread, atomics or a join mark
// the points at which shared values may be read. Further tests cover owners that end early,
// timers, and one object subclassing another's window.
constexpr UINT WM_TEST_ECHO = WM_APP + 1;
constexpr UINT WM_TEST_RELAY = WM_APP + 2;

// Records what it receives and on which thread.
class Recorder : public CWnd {
public:
    // No lock guards these fields. Handlers write them on the window's own thread, and the tests
    // read them on that thread or after joining it.
    std::vector<UINT> received;
    std::vector<int> clicked;
    DWORD lastThread = 0;
    // Must be set before a WM_TEST_RELAY arrives, since OnRelay sends to it unchecked.
    HWND relayTo = 0;
    int timers = 0;

    LRESULT OnEcho(WPARAM w, LPARAM) {
        lastThread = MessageQueue::CurrentThreadNumber();
        received.push_back(WM_TEST_ECHO);
        return static_cast<LRESULT>(w * 2);
    }
    // A send nested inside a handler: this thread blocks until the owner of relayTo has answered,
    // and only then can the first sender get its own answer.
    LRESULT OnRelay(WPARAM w, LPARAM) { return ::SendMessage(relayTo, WM_TEST_ECHO, w + 1) + 1; }
    void OnFive() { clicked.push_back(5); }
    void OnRange(UINT id) { clicked.push_back(static_cast<int>(id)); }
    void OnTimer(UINT_PTR) override { ++timers; }

    DECLARE_MESSAGE_MAP()
};

// Both ends of the range count: ids 10 and 12 are recorded as well as 11, while 13 is not.
BEGIN_MESSAGE_MAP(Recorder, CWnd)
ON_MESSAGE(WM_TEST_ECHO, OnEcho)
ON_MESSAGE(WM_TEST_RELAY, OnRelay)
ON_BN_CLICKED(5, OnFive)
ON_COMMAND_RANGE(10, 12, OnRange)
END_MESSAGE_MAP()

// A derived class whose own map is empty: the base's entries still answer.
class DerivedRecorder : public Recorder {
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(DerivedRecorder, Recorder)
END_MESSAGE_MAP()

TEST(Messages, MessageMapDispatchesCommandsAndMessagesThroughTheBases) {
    DerivedRecorder window;
    ASSERT_TRUE(window.CreateMessageWindow());
    // Sender and owner are the same thread here, so the handler runs without a message loop: 21 *
    // 2 = 42.
    EXPECT_EQ(window.SendMessage(WM_TEST_ECHO, 21), 42);
    window.SendMessage(WM_COMMAND, MAKEWPARAM(5, BN_CLICKED), 0);
    window.SendMessage(WM_COMMAND, MAKEWPARAM(5, EN_CHANGE), 0);  // another code: not a click
    window.SendMessage(WM_COMMAND, MAKEWPARAM(11, BN_CLICKED), 0);
    window.SendMessage(WM_COMMAND, MAKEWPARAM(13, BN_CLICKED), 0);  // outside the range
    EXPECT_EQ(window.clicked, (std::vector<int>{5, 11}));
}

TEST(Messages, SendFromAnotherThreadRunsOnTheOwnerAndWaits) {
    Recorder window;
    ASSERT_TRUE(window.CreateMessageWindow());
    const DWORD owner = MessageQueue::CurrentThreadNumber();
    std::atomic<LRESULT> answer{0};
    std::thread worker([&] {
        // The quit is posted only once the answer is back, so the loop below cannot stop before
        // the echo has been served. WM_QUIT makes GetMessage return 0.
        answer = ::SendMessage(window.m_hWnd, WM_TEST_ECHO, 50);
        ::PostMessage(window.m_hWnd, WM_QUIT);
    });
    // The loop has to run before the join. Joining first would block the owner while the worker
    // waits for it to serve the send.
    MSG msg;
    while (GetMessage(&msg, 0, 0, 0)) DispatchMessage(&msg);
    worker.join();
    EXPECT_EQ(answer.load(), 100);
    EXPECT_EQ(window.lastThread, owner);
}

TEST(Messages, PostedMessagesKeepTheirOrder) {
    Recorder window;
    ASSERT_TRUE(window.CreateMessageWindow());
    // Posting does not wait for a handler, so the messages can pile up before the loop reads them.
    // Id 5 goes last although it is the smallest, so only the order of posting gives 10, 11, 12,
    // 5.
    std::thread worker([&] {
        for (int id = 10; id <= 12; ++id) ::PostMessage(window.m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED));
        ::PostMessage(window.m_hWnd, WM_COMMAND, MAKEWPARAM(5, BN_CLICKED));
        ::PostMessage(window.m_hWnd, WM_QUIT);
    });
    MSG msg;
    while (GetMessage(&msg, 0, 0, 0)) DispatchMessage(&msg);
    worker.join();
    EXPECT_EQ(window.clicked, (std::vector<int>{10, 11, 12, 5}));
}

TEST(Messages, TwoThreadsSendingToEachOtherDoNotBlock) {
    Recorder mine;
    ASSERT_TRUE(mine.CreateMessageWindow());
    // A plain pointer, made visible by ready: it is written before the flag is set and read only
    // after the flag is seen.
    Recorder* theirs = nullptr;
    std::atomic<bool> ready{false}, done{false};
    std::thread other([&] {
        Recorder window;
        window.CreateMessageWindow();
        window.relayTo = mine.m_hWnd;
        theirs = &window;
        ready = true;
        MSG msg;
        // PeekMessage returns at once when the queue is empty, so done is noticed. GetMessage
        // would sleep on, as nothing is posted to this thread at the end.
        while (!done) {
            if (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    while (!ready) std::this_thread::yield();
    // The other thread's handler sends back to this thread, which is waiting in SendMessage.
    const LRESULT result = ::SendMessage(theirs->m_hWnd, WM_TEST_RELAY, 3);
    // Set only after the answer has arrived: the other thread must keep pumping until then, and
    // its window, which theirs points to, lives on that thread's stack.
    done = true;
    other.join();
    // Traced: the relay turns 3 into 4, the echo on this thread answers 8, and the relay adds 1,
    // giving 9.
    EXPECT_EQ(result, (3 + 1) * 2 + 1);
    EXPECT_EQ(mine.received.size(), 1u);
}

TEST(Messages, SendToAWindowWhoseThreadEndedAnswersZero) {
    HWND orphan = 0;
    std::thread([&] {
        static Recorder window;  // outlives the thread, as a leaked window would
        window.CreateMessageWindow();
        orphan = window.m_hWnd;
    }).join();
    // A served echo of 4 would answer 8, so 0 cannot be mistaken for a real reply.
    EXPECT_EQ(::SendMessage(orphan, WM_TEST_ECHO, 4), 0);
    EXPECT_FALSE(::PostMessage(orphan, WM_TEST_ECHO, 4));
}

TEST(Messages, ASendPendingWhenTheOwnerThreadEndsAnswersZero) {
    static Recorder window;
    std::atomic<bool> created{false};
    std::thread owner([&] {
        window.CreateMessageWindow();
        created = true;
        // The pause gives the main thread time to be waiting in SendMessage when this thread ends.
        // Should the send come later, it meets the case of the previous test and still answers 0.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // ends without serving
    });
    while (!created) std::this_thread::yield();
    EXPECT_EQ(::SendMessage(window.m_hWnd, WM_TEST_ECHO, 4), 0);
    owner.join();
    EXPECT_TRUE(window.received.empty());
}

TEST(Messages, TimersRepeatUntilKilledAndDieWithTheWindow) {
    Recorder window;
    ASSERT_TRUE(window.CreateMessageWindow());
    EXPECT_EQ(window.SetTimer(1, 10), 1u);
    // The count is tested before GetMessage, so the loop stops at exactly three ticks and does not
    // wait for a fourth.
    MSG msg;
    while (window.timers < 3 && GetMessage(&msg, 0, 0, 0)) DispatchMessage(&msg);
    EXPECT_EQ(window.timers, 3);
    EXPECT_TRUE(window.KillTimer(1));
    EXPECT_FALSE(window.KillTimer(1));
    // Three periods of the 10 ms timer: one still running would have left a message to find.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));

    window.SetTimer(2, 5);
    // Kept aside because DestroyWindow sets m_hWnd to 0, and the old handle is still needed for
    // IsWindow.
    const HWND handle = window.m_hWnd;
    window.DestroyWindow();
    EXPECT_EQ(window.m_hWnd, 0u);
    EXPECT_FALSE(IsWindow(handle));
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) << "a destroyed window's timer is gone";
}

// A window with default behaviour, and an object that subclasses it.
class Base : public CWnd {
public:
    // Distinct answers show who replied: 7 or 1 comes from here, 99 from the subclassing object.
    LRESULT DefWindowProc(UINT message, WPARAM, LPARAM) override { return message == WM_GETTEXTLENGTH ? 7 : 1; }
};
class Sub : public CWnd {
public:
    LRESULT WindowProc(UINT message, WPARAM w, LPARAM l) override {
        return message == WM_TEST_ECHO ? 99 : CWnd::WindowProc(message, w, l);
    }
};

TEST(Messages, SubclassingTakesMessagesAndPassesTheRestOn) {
    Base base;
    ASSERT_TRUE(base.CreateMessageWindow());
    {
        // The inner scope matters: the end of sub's life is what undoes the subclassing.
        Sub sub;
        ASSERT_TRUE(sub.SubclassWindow(base.m_hWnd));
        EXPECT_EQ(CWnd::FromHandle(base.m_hWnd), &sub);
        EXPECT_EQ(::SendMessage(base.m_hWnd, WM_TEST_ECHO), 99);
        // The length query is not one that Sub takes, so it travels through CWnd::WindowProc to
        // the base's default and comes back as 7.
        EXPECT_EQ(sub.GetWindowTextLength(), 7);
    }
    // The subclassing object is gone: the window is the base's again.
    EXPECT_EQ(CWnd::FromHandle(base.m_hWnd), &base);
    EXPECT_EQ(::SendMessage(base.m_hWnd, WM_TEST_ECHO), 1);

    Sub second;
    ASSERT_TRUE(second.SubclassWindow(base.m_hWnd));
    base.DestroyWindow();
    EXPECT_EQ(second.m_hWnd, 0u) << "destroying the window detaches its subclassing object";
}

}  // namespace
