// Wizard sheets of test pages: moves by the template ids the pages answer, buttons set
// from posted requests, PSM_PRESSBUTTON sent from a worker thread handled on the
// user-interface thread before SendMessage returns.
#include "classlib/core/CBitmap.h"
#include "classlib/qt/UiHarness.h"
#include "classlib/queues/MessageQueue.h"
#include "classlib/ui/CPropertySheet.h"
#include "classlib/ui/UiThread.h"
#include "foundation/ModuleEntry.h"

#include <gtest/gtest.h>

#include <QImage>
#include <Qt>

#include <atomic>
#include <filesystem>
#include <thread>

namespace {

// Runs wizard sheets modally while a callback given to UiHarness::OnNextWindow presses their
// buttons. TestPage stands in for real pages: its answers to Next, Back and Cancel are fields that
// a callback changes between moves, and it counts what it is asked. An answer of 0 moves to the
// neighbouring page, -1 stays, and a template id jumps to that page. Pages choose their buttons on
// activation, but the request is posted, so tests wait for the buttons before checking them.
class TestPage : public CPropertyPage {
public:
    TestPage(UINT id, UINT title, UINT subtitle, DWORD buttons, bool exterior = false)
        : CPropertyPage(id, 0, title, subtitle), buttons(buttons) {
        // Marks a page without the header band; the flag is set at construction, before the sheet
        // shows the page.
        if (exterior) m_psp.dwFlags |= PSP_HIDEHEADER;
    }
    DWORD buttons;
    LRESULT nextAnswer = 0;
    LRESULT backAnswer = 0;
    BOOL cancelAnswer = TRUE;
    int activations = 0;
    int nexts = 0;
    // Lets the worker test prove that OnWizardNext ran on the user-interface thread and not on the
    // caller's.
    DWORD nextThread = 0;

    BOOL OnSetActive() override {
        ++activations;
        // The cast relies on the page's parent being the sheet that activates it, so a TestPage
        // belongs only in a CPropertySheet.
        static_cast<CPropertySheet*>(GetParent())->SetWizardButtons(buttons);
        return CPropertyPage::OnSetActive();
    }
    LRESULT OnWizardNext() override {
        ++nexts;
        nextThread = MessageQueue::CurrentThreadNumber();
        return nextAnswer;
    }
    LRESULT OnWizardBack() override { return backAnswer; }
    BOOL OnQueryCancel() override { return cancelAnswer; }
};

class PropertySheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        UiThread::Init();
        ASSERT_TRUE(DllMain(ZAVSaveRestoreInstance(), DLL_PROCESS_ATTACH, nullptr));
        ASSERT_TRUE(watermark.LoadBitmap(10702));
        ASSERT_TRUE(header.LoadBitmap(10700));
        // Both bitmaps are loaded first because the sheet receives them in its constructor.
        sheet = std::make_unique<CPropertySheet>(10745u, nullptr, 0, watermark, nullptr, header);
        sheet->m_psh.dwFlags |= PSH_WIZARD | PSH_WIZARD97;
        // The order of adding fixes the indexes: welcome 0, kind 1, archive 2, progress 3.
        for (TestPage* page : {&welcome, &kind, &archive, &progress}) sheet->AddPage(page);
    }
    // Keeps messages flowing while it waits, and returns false if the flags never match in time.
    static bool waitButtons(CPropertySheet& s, DWORD flags) {
        return UiHarness::WaitUntil([&] { return s.WizardButtons() == flags; }, 3000);
    }

    CBitmap watermark, header;
    TestPage welcome{10720, 0, 0, PSWIZB_NEXT, true};
    TestPage kind{10719, 10777, 10778, PSWIZB_BACK | PSWIZB_NEXT};
    TestPage archive{10709, 10775, 10776, PSWIZB_BACK | PSWIZB_NEXT};
    TestPage progress{10714, 10743, 10754, PSWIZB_BACK | PSWIZB_FINISH};
    // Declared last, so it is destroyed first and the pages it points to outlive it.
    std::unique_ptr<CPropertySheet> sheet;
};

TEST_F(PropertySheetTest, MovesByTheTemplateIdsThePagesAnswer) {
    const std::filesystem::path dir = std::filesystem::path(ZAV_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    UiHarness::OnNextWindow([&](CWnd& w) {
        auto& s = static_cast<CPropertySheet&>(w);
        EXPECT_EQ(s.GetActiveIndex(), 0);
        ASSERT_TRUE(waitButtons(s, PSWIZB_NEXT));
        EXPECT_FALSE(UiHarness::IsEnabled(s, ID_WIZBACK));
        EXPECT_TRUE(UiHarness::IsEnabled(s, ID_WIZNEXT));
        EXPECT_FALSE(UiHarness::IsVisible(s, ID_WIZFINISH));
        EXPECT_TRUE(UiHarness::SaveAsPng(s, (dir / "wizard-exterior.png").string()));

        EXPECT_TRUE(UiHarness::Click(s, ID_WIZNEXT));  // 0: the next page
        EXPECT_EQ(s.GetActiveIndex(), 1);
        ASSERT_TRUE(waitButtons(s, PSWIZB_BACK | PSWIZB_NEXT));
        EXPECT_EQ(kind.HeaderTitle(), "Type de sauvegarde...");
        EXPECT_TRUE(UiHarness::SaveAsPng(s, (dir / "wizard-interior.png").string()));

        kind.nextAnswer = 10714;  // a template id: that page, passing over the archive page
        EXPECT_TRUE(UiHarness::Click(s, ID_WIZNEXT));
        EXPECT_EQ(s.GetActiveIndex(), 3);
        EXPECT_FALSE(archive.IsCreated()) << "a page never shown is never created";
        ASSERT_TRUE(waitButtons(s, PSWIZB_BACK | PSWIZB_FINISH));
        EXPECT_TRUE(UiHarness::IsVisible(s, ID_WIZFINISH));
        EXPECT_FALSE(UiHarness::IsVisible(s, ID_WIZNEXT));

        // An answer of 0 would lead to the archive page at index 2; the id 10719 leads back to
        // index 1.
        progress.backAnswer = 10719;
        EXPECT_TRUE(UiHarness::Click(s, ID_WIZBACK));
        EXPECT_EQ(s.GetActiveIndex(), 1);
        ASSERT_TRUE(waitButtons(s, PSWIZB_BACK | PSWIZB_NEXT));
        kind.nextAnswer = -1;  // stay
        EXPECT_TRUE(UiHarness::Click(s, ID_WIZNEXT));
        EXPECT_EQ(s.GetActiveIndex(), 1);
        kind.backAnswer = 0;
        EXPECT_TRUE(UiHarness::Click(s, ID_WIZBACK));
        EXPECT_EQ(s.GetActiveIndex(), 0);
        // Once when the sheet opened and once on coming back.
        EXPECT_EQ(welcome.activations, 2);
        // Jumps without asking the current page: kind still answers -1 to Next, which would have
        // held the wizard there.
        s.SetActivePage(3);
        ASSERT_TRUE(waitButtons(s, PSWIZB_BACK | PSWIZB_FINISH));
        EXPECT_TRUE(UiHarness::Click(s, ID_WIZFINISH));
    });
    EXPECT_EQ(sheet->DoModal(), ID_WIZFINISH);
    EXPECT_EQ(sheet->m_hWnd, 0u);
    EXPECT_FALSE(welcome.IsCreated()) << "the pages' windows go with the sheet";
    QImage exterior(QString::fromStdString((dir / "wizard-exterior.png").string()));
    ASSERT_FALSE(exterior.isNull());
    // Two points on the same row, 20 pixels from either edge; they would match if the background
    // were plain.
    EXPECT_NE(exterior.pixel(20, 20), exterior.pixel(exterior.width() - 20, 20))
        << "the watermark is drawn at the left";
}

TEST_F(PropertySheetTest, PressButtonFromAWorkerRunsNextOnTheUserInterfaceThread) {
    const DWORD uiThread = MessageQueue::CurrentThreadNumber();
    std::atomic<int> seenByWorker{-1};
    UiHarness::OnNextWindow([&](CWnd& w) {
        auto& s = static_cast<CPropertySheet&>(w);
        std::atomic<bool> done{false};
        // The handle is copied into the worker, which reaches the sheet only through messages.
        std::thread worker([&, handle = s.m_hWnd] {
            ::PostMessage(handle, PSM_SETWIZBUTTONS, 0, PSWIZB_BACK);
            ::SendMessage(handle, PSM_PRESSBUTTON, PSBTN_NEXT);
            seenByWorker = welcome.nexts;  // handled before SendMessage returned
            done = true;
        });
        // Waiting this way keeps the user-interface thread serving messages. Joining at once would
        // deadlock, as the worker's SendMessage needs this thread to answer.
        EXPECT_TRUE(UiHarness::WaitUntil([&] { return done.load(); }));
        worker.join();
        EXPECT_EQ(s.GetActiveIndex(), 1);
        // Activating the new page sets its own buttons, replacing the Back alone that the worker
        // asked for.
        ASSERT_TRUE(waitButtons(s, PSWIZB_BACK | PSWIZB_NEXT));

        kind.cancelAnswer = FALSE;  // the page keeps the wizard open
        // Escape and Cancel put the same question to the page, and while it answers FALSE neither
        // closes the sheet.
        UiHarness::PressKey(s, Qt::Key_Escape);
        EXPECT_TRUE(UiHarness::Click(s, IDCANCEL));
        EXPECT_NE(s.m_hWnd, 0u);
        kind.cancelAnswer = TRUE;
        EXPECT_TRUE(UiHarness::Click(s, IDCANCEL));
    });
    EXPECT_EQ(sheet->DoModal(), IDCANCEL);
    EXPECT_EQ(seenByWorker.load(), 1);
    EXPECT_EQ(welcome.nextThread, uiThread);
}

TEST_F(PropertySheetTest, APageRefusingActivationIsPassedOver) {
    struct Refusing : TestPage {
        using TestPage::TestPage;
        BOOL OnSetActive() override {
            // The base runs first so that the attempt is counted even though it is then refused.
            TestPage::OnSetActive();
            return FALSE;
        }
    };
    Refusing refusing{10709, 0, 0, PSWIZB_NEXT};
    CPropertySheet plain("Essai");
    plain.SetWizardMode();
    // These two pages are declared after the sheet and so destroyed before it, which works because
    // a page leaves its sheet when it is deleted.
    TestPage first{10719, 0, 0, PSWIZB_NEXT};
    TestPage last{10714, 0, 0, PSWIZB_FINISH};
    plain.AddPage(&first);
    plain.AddPage(&refusing);
    plain.AddPage(&last);
    UiHarness::OnNextWindow([&](CWnd& w) {
        auto& s = static_cast<CPropertySheet&>(w);
        EXPECT_TRUE(UiHarness::Click(s, ID_WIZNEXT));
        // From index 0 straight to 2: the refusal at index 1 carries the move onward instead of
        // stopping it.
        EXPECT_EQ(s.GetActiveIndex(), 2);
        s.PressButton(PSBTN_FINISH);  // posted: handled by the modal loop
    });
    EXPECT_EQ(plain.DoModal(), ID_WIZFINISH);
    // Asked once on the way and not again.
    EXPECT_EQ(refusing.activations, 1);
}

}  // namespace

namespace {

TEST(PropertySheetPages, APageDeletedBeforeItsSheetLeavesIt) {
    auto sheet = std::make_unique<CPropertySheet>("Essai");
    auto first = std::make_unique<CPropertyPage>(10719);
    auto second = std::make_unique<CPropertyPage>(10714);
    sheet->AddPage(first.get());
    sheet->AddPage(second.get());
    // Deleting the page takes it out of the sheet, so the count drops to 1 and the second page
    // moves up to index 0.
    first.reset();
    EXPECT_EQ(sheet->GetPageCount(), 1);
    EXPECT_EQ(sheet->GetPage(0), second.get());
    // The reverse order: the surviving page must no longer refer to the sheet when its own turn
    // comes.
    sheet.reset();
    second.reset();  // the sheet went first: nothing to leave
}

}  // namespace
