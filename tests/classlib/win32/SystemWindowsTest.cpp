// The class library on the system's windows, under Wine with an X server: the dialogs are
// made from the templates windres compiled into this program, driven by messages to their
// controls by id and by keys, as the component's code and a person drive them.
#include "WindowDriver.h"
#include "WindowProbe.h"

#include "classlib/core/CBitmap.h"
#include "classlib/core/CCheckListBox.h"
#include "classlib/core/CListCtrl.h"
#include "classlib/core/CTreeCtrl.h"
#include "classlib/core/ResourceChain.h"
#include "classlib/core/WinMessages.h"
#include "classlib/ui/CDataExchange.h"
#include "classlib/ui/CDialog.h"
#include "classlib/ui/CPropertySheet.h"
#include "classlib/ui/MessageBox.h"
#include "classlib/ui/UiThread.h"
#include "classlib/ui/ScriptedUser.h"
#include "foundation/ModuleEntry.h"
#include "host/ui/CURLButton.h"
#include "host/ui/EButtonEdit.h"
#include "resources/resource.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace {

constexpr unsigned kReturn = 0x0D;  // VK_RETURN
constexpr unsigned kEscape = 0x1B;  // VK_ESCAPE

class SystemWindowsTest : public ::testing::Test {
protected:
    // Runs before each test, so DllMain gets its attach call once per test in this process. If it
    // fails, the assertion keeps the test body from running.
    void SetUp() override {
        UiThread::Init();
        ASSERT_TRUE(DllMain(ZAVSaveRestoreInstance(), DLL_PROCESS_ATTACH, nullptr));
    }
};

TEST_F(SystemWindowsTest, MessageBoxIsTheSystemsWithItsTextsAndAnswer) {
    const char* caption = "Remplacer la sauvegarde ?";
    std::string shownText;
    // Set up before the MessageBox call because that call blocks until the box is answered. Until
    // a window with this caption exists the step answers false and is tried again.
    Driver driver([&] {
        const HWND box = probe::FindTopWindow(caption);
        if (!box) return false;
        // The icon of a question box can be a Static control too, so the longest text among the
        // Static children is kept; that finds the message whatever the order of the children.
        for (const HWND child : ChildWindows(box))
            if (probe::ClassName(child) == "Static" && probe::Text(child).size() > shownText.size())
                shownText = probe::Text(child);
        photograph(box, "message-box");
        SendMessage(GetDlgItemHandle(box, IDNO), BM_CLICK);
        return true;
    });
    const int answer =
        MessageBox(0, "Le fichier existe d\xE9j\xE0. Voulez-vous le remplacer ?", caption, MB_YESNO | MB_ICONQUESTION);
    ASSERT_TRUE(driver.Finished()) << "no message box captioned as asked appeared";
    EXPECT_EQ(answer, IDNO);
    EXPECT_EQ(shownText, "Le fichier existe d\xE9j\xE0. Voulez-vous le remplacer ?");
}

// The backup dialog's template with its data exchange, as a dialog of the component has it.
class BackupTemplateDialog : public CDialog {
public:
    BackupTemplateDialog() : CDialog(IDD_SAVE) {}
    Chaine destination;
    int usePassword = 0;
    int timerTicks = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Text(dx, IDC_DEST_PATH, destination);
        DDX_Check(dx, IDC_USE_PASSWORD, usePassword);
    }
    // The base class comes first, so the members are in the controls before the timer starts. The
    // test waits for two ticks of timer 7, which shows that window timers reach OnTimer while the
    // modal loop runs.
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        SetTimer(7, 30);
        return TRUE;
    }
    void OnTimer(UINT_PTR id) override {
        if (id == 7) ++timerTicks;
    }
};

TEST_F(SystemWindowsTest, BackupDialogFromItsTemplateExchangesFrenchTextsWithItsControls) {
    BackupTemplateDialog dialog;
    // The literal is cut after "Donn\xE9" because the next letter, "e", is a hex digit and would
    // be read as part of the escape. "Soci\xE9t" needs no cut, as "t" is not one.
    dialog.destination =
        "C:\\Donn\xE9"
        "es\\Soci\xE9t\xE9.zip";
    dialog.usePassword = 1;
    Chaine shownAtStart;
    UINT checkedAtStart = 0;
    bool hiddenStaysHidden = false;
    std::string fontName;
    int fontHeight = 0;
    // The script first reads what the members put into the controls, then changes the controls and
    // sends OK. The first half tests the exchange towards the window and the second half the way
    // back, so the readings must be taken before the edits.
    Driver driver([&] {
        if (!dialog.m_hWnd || dialog.timerTicks < 2) return false;
        dialog.GetDlgItemText(IDC_DEST_PATH, shownAtStart);
        checkedAtStart = dialog.IsDlgButtonChecked(IDC_USE_PASSWORD);
        hiddenStaysHidden = !dialog.GetDlgItem(IDC_LAST_EXERCICE)->IsWindowVisible();
        fontName = probe::FontName(dialog.GetDlgItem(IDC_DEST_PATH)->m_hWnd, &fontHeight);
        photograph(dialog.m_hWnd, "backup-dialog");
        // The user's own typing, then OK: the members receive the controls' values.
        dialog.SetDlgItemText(IDC_DEST_PATH, "D:\\Archives\\\xC9t\xE9 2026.zip");
        dialog.CheckDlgButton(IDC_USE_PASSWORD, BST_UNCHECKED);
        // The message a click on OK sends to its dialog: the control's id in the low word and the
        // notification in the high word.
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED));
        return true;
    });
    const std::intptr_t result = dialog.DoModal();
    ASSERT_TRUE(driver.Finished()) << "the dialog did not run its timer or never showed";
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(shownAtStart,
              "C:\\Donn\xE9"
              "es\\Soci\xE9t\xE9.zip");
    EXPECT_EQ(checkedAtStart, static_cast<UINT>(BST_CHECKED));
    EXPECT_TRUE(hiddenStaysHidden) << "a control the template hides is not shown";
    EXPECT_EQ(fontName, "MS Sans Serif");
    EXPECT_EQ(dialog.destination, "D:\\Archives\\\xC9t\xE9 2026.zip");
    // The box started checked from usePassword = 1 and was cleared in the window, so 0 here can
    // only have come back through DoDataExchange.
    EXPECT_EQ(dialog.usePassword, 0);
    EXPECT_EQ(dialog.m_hWnd, 0u) << "the window is gone with the modal loop";
}

TEST_F(SystemWindowsTest, EscapeIsCancelAndEnterPressesTheDefaultButton) {
    struct Case {
        unsigned key;
        std::intptr_t expected;
    };
    // IDC_SAUVEGARDER is the template's default button; this dialog ends with its id.
    class EndsOnBackup : public CDialog {
    public:
        EndsOnBackup() : CDialog(IDD_SAVE) {}

    protected:
        // Only the backup button is taken over. The rest goes to the base class, which is what
        // turns Escape into an end with IDCANCEL; without that call the first case would not close
        // the dialog.
        BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
            if (LOWORD(wParam) == IDC_SAUVEGARDER) {
                EndDialog(IDC_SAUVEGARDER);
                return TRUE;
            }
            return CDialog::OnCommand(wParam, lParam);
        }
    };
    // Each key gets a fresh dialog and driver, since the key ends the modal loop. The two expected
    // results differ, so a key that did the other's work would be noticed.
    for (const Case& c : {Case{kEscape, IDCANCEL}, Case{kReturn, IDC_SAUVEGARDER}}) {
        EndsOnBackup dialog;
        bool pressed = false;
        Driver driver([&] {
            if (!dialog.m_hWnd) return false;
            if (!pressed) {
                // The window can exist before any control has the focus, and the key needs a
                // window to go to, so the step is tried again until there is one. The pressed flag
                // keeps a repeated call from sending a second key.
                const HWND focus = probe::FocusedWindow();
                if (!focus) return false;
                probe::PressKey(focus, c.key);
                pressed = true;
            }
            return true;
        });
        EXPECT_EQ(dialog.DoModal(), c.expected) << "key " << c.key;
    }
}

TEST_F(SystemWindowsTest, AWorkerSetsAControlTextThroughTheSystemsCrossThreadSend) {
    BackupTemplateDialog dialog;
    std::thread worker;
    Chaine seen;
    Driver driver([&] {
        if (!dialog.m_hWnd) return false;
        // A joinable worker doubles as the "already started" mark. The first call starts it and
        // returns at once, because the text is sent from another thread and this thread must go
        // back to its message loop to receive it; waiting for the worker here would block both.
        if (!worker.joinable()) {
            CWnd* edit = dialog.GetDlgItem(IDC_DEST_PATH);
            worker = std::thread([edit] {
                edit->SetWindowText(
                    "\xC9l\xE8ve \xE0 l'\xE9"
                    "cole");
            });
            return false;
        }
        dialog.GetDlgItemText(IDC_DEST_PATH, seen);
        // The destination starts empty, so an empty text means that the worker's message has not
        // been handled yet. Later calls look again until it has.
        if (seen.IsEmpty()) return false;
        dialog.EndDialog(IDCANCEL);
        return true;
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // Destroying a std::thread that is still joinable ends the program, so it is joined before the
    // checks. If the dialog never opened, no thread was started and there is nothing to join.
    if (worker.joinable()) worker.join();
    EXPECT_EQ(seen,
              "\xC9l\xE8ve \xE0 l'\xE9"
              "cole");
}

// The result dialog: a report list view whose columns and items carry French texts.
class ResultTemplateDialog : public CDialog {
public:
    ResultTemplateDialog() : CDialog(IDD_SAVE_ERROR) {}
    CListCtrl list;

protected:
    void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, IDC_RESULT_LIST, list); }
    // The base class has to run first: its data exchange ties the list member to the control, and
    // the columns and items below need that control. Items come after the columns, and each second
    // text is set on a row that already exists.
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        list.InsertColumn(0, "Fichier", LVCFMT_LEFT, 180);
        list.InsertColumn(1, "R\xE9sultat", LVCFMT_LEFT, 200);
        list.InsertItem(0, "Soci\xE9t\xE9.btr");
        list.SetItemText(0, 1, "Fichier verrouill\xE9 par un autre programme");
        list.InsertItem(1, "Exercice 2026.btr");
        list.SetItemText(1, 1, "Sauvegard\xE9");
        return TRUE;
    }
};

TEST_F(SystemWindowsTest, ResultListShowsAndGivesBackItsItems) {
    ResultTemplateDialog dialog;
    Chaine first, second;
    int count = 0;
    Driver driver([&] {
        if (!dialog.m_hWnd) return false;
        count = dialog.list.GetItemCount();
        // Row 0 is read in its second column and row 1 in its first, so two readings cover both
        // rows and both ways a text gets in, SetItemText and InsertItem.
        first = dialog.list.GetItemText(0, 1);
        second = dialog.list.GetItemText(1, 0);
        photograph(dialog.m_hWnd, "result-dialog");
        dialog.GetDlgItem(IDOK)->SendMessage(BM_CLICK);
        return true;
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    ASSERT_TRUE(driver.Finished());
    EXPECT_EQ(count, 2);
    EXPECT_EQ(first, "Fichier verrouill\xE9 par un autre programme");
    EXPECT_EQ(second, "Exercice 2026.btr");
}

// A wizard page as the component's pages behave: it sets the sheet's buttons when shown
// and answers Next and Cancel as its test says.
class WizardPage : public CPropertyPage {
public:
    // An exterior page, such as the welcome or the success page, fills the wizard-97 sheet without
    // the header band, so it gets PSP_HIDEHEADER and no titles. The flag is set in the
    // constructor, before the page is added to a sheet.
    WizardPage(UINT id, DWORD buttons, UINT title = 0, UINT subTitle = 0, bool exterior = false)
        : CPropertyPage(id, 0, title, subTitle), buttons_(buttons) {
        if (exterior) m_psp.dwFlags |= PSP_HIDEHEADER;
    }
    // What the page answers to Next: 0 goes to the following page, and the id of a page's template
    // goes to that page. With IDD_SAVE_PAGE_SUCCES the welcome page leads from index 0 to index 2.
    LRESULT nextAnswer = 0;
    bool refuseCancel = false;
    int cancelsAsked = 0;

protected:
    BOOL OnSetActive() override {
        // The buttons belong to the sheet and not to the page, so they are set again each time a
        // page becomes active; otherwise those of the page just left would remain. The cast relies
        // on the page's parent being the sheet.
        static_cast<CPropertySheet*>(GetParent())->SetWizardButtons(buttons_);
        return TRUE;
    }
    LRESULT OnWizardNext() override { return nextAnswer; }
    BOOL OnQueryCancel() override {
        // Counted before the answer is chosen, so refused and accepted requests both count.
        ++cancelsAsked;
        return refuseCancel ? FALSE : TRUE;
    }

private:
    DWORD buttons_;
};

// The backup wizard's welcome, comment and success pages in a wizard-97 sheet with the
// component's header and watermark bitmaps.
class WizardFixture {
public:
    WizardFixture()
        : welcome(IDD_SAVE_PAGE_PRESENTATION, PSWIZB_NEXT, 0, 0, true),
          comment(IDD_SAVE_PAGE_COMMENTAIRE, PSWIZB_BACK | PSWIZB_NEXT, IDS_HDR_COMMENTAIRE, IDS_SUB_COMMENTAIRE),
          success(IDD_SAVE_PAGE_SUCCES, PSWIZB_BACK | PSWIZB_FINISH, 0, 0, true) {
        // The bitmaps are loaded before the sheet is made because its constructor receives them.
        // The wizard flags then go in before DoModal() creates the window, and the order of the
        // AddPage calls gives the pages their indexes 0, 1 and 2.
        watermark.LoadBitmap(IDB_WIZ_WATERMARK);
        header.LoadBitmap(IDB_WIZ_HEADER);
        sheet = std::make_unique<CPropertySheet>(IDS_RESTORE_WIZARD_CAPTION, nullptr, 0, watermark, nullptr, header);
        sheet->m_psh.dwFlags |= PSH_WIZARD97 | PSH_WIZARD;
        sheet->AddPage(&welcome);
        sheet->AddPage(&comment);
        sheet->AddPage(&success);
    }
    // The sheet is given the addresses of these pages. Members are destroyed in reverse order, so
    // with the sheet declared last it goes first, while its pages and bitmaps still exist.
    WizardPage welcome, comment, success;
    CBitmap watermark, header;
    std::unique_ptr<CPropertySheet> sheet;
};

TEST_F(SystemWindowsTest, WizardGoesNextBackToATemplateAndFinishes) {
    WizardFixture w;
    CPropertySheet& sheet = *w.sheet;
    auto on = [&](int index) { return [&sheet, index] { return sheet.m_hWnd && sheet.GetActiveIndex() == index; }; };
    auto press = [&](int button) {
        return [&sheet, button] {
            sheet.PressButton(button);
            return true;
        };
    };
    std::vector<Chaine> captions;
    auto picture = [&](const char* name) {
        return [&sheet, &captions, name] {
            captions.push_back(sheet.GetWindowTextChaine());
            photograph(sheet.m_hWnd, name);
            return true;
        };
    };
    bool backToWelcome = false;
    // The route is 0, 1, back to 0, then 2. The first Next is pressed while nextAnswer is still 0
    // and reaches the comment page; only after the return is the answer changed, so the second
    // Next from the same page passes over index 1.
    Driver driver(inTurn({on(0), picture("wizard-welcome"), press(PSBTN_NEXT), on(1), picture("wizard-comment"),
                          press(PSBTN_BACK), on(0),
                          [&] {
                              backToWelcome = true;
                              w.welcome.nextAnswer = IDD_SAVE_PAGE_SUCCES;  // straight to the end
                              return true;
                          },
                          press(PSBTN_NEXT), on(2), picture("wizard-success"), press(PSBTN_FINISH)}),
                  20000);
    const std::intptr_t result = sheet.DoModal();
    EXPECT_TRUE(driver.Finished()) << "the wizard stopped at page " << sheet.GetActiveIndex();
    EXPECT_TRUE(backToWelcome);
    EXPECT_EQ(result, ID_WIZFINISH);
    EXPECT_EQ(sheet.m_hWnd, 0u);
    Chaine sheetCaption;
    ASSERT_TRUE(AfxLoadString(IDS_RESTORE_WIZARD_CAPTION, sheetCaption));
    // One caption for each picture: welcome, comment and success. The count is asserted first
    // because the loop below would pass on an empty list.
    ASSERT_EQ(captions.size(), 3u);
    for (const Chaine& caption : captions) EXPECT_EQ(caption, sheetCaption) << "every page shows the sheet's caption";
}

// A sheet that names itself once made, as the backup wizard does from its first template.
class TitledSheet : public CPropertySheet {
public:
    using CPropertySheet::CPropertySheet;
    int initialised = 0;

protected:
    // The title set here differs from the IDS_RESTORE_WIZARD_CAPTION given to the constructor, so
    // the test can tell whether a change of page puts the first caption back. The counter shows
    // that this runs once for the sheet and not once for each page.
    BOOL OnInitDialog() override {
        ++initialised;
        SetTitle(
            "Sauvegarde des donn\xE9"
            "es");
        return TRUE;
    }
};

TEST_F(SystemWindowsTest, ACaptionTheSheetSetsOnItsInitStaysOnEveryPage) {
    WizardPage welcome(IDD_SAVE_PAGE_PRESENTATION, PSWIZB_NEXT, 0, 0, true);
    WizardPage comment(IDD_SAVE_PAGE_COMMENTAIRE, PSWIZB_BACK | PSWIZB_NEXT, IDS_HDR_COMMENTAIRE, IDS_SUB_COMMENTAIRE);
    TitledSheet sheet(IDS_RESTORE_WIZARD_CAPTION);
    sheet.m_psh.dwFlags |= PSH_WIZARD97 | PSH_WIZARD;
    sheet.AddPage(&welcome);
    sheet.AddPage(&comment);
    std::vector<Chaine> captions;
    auto on = [&](int index) { return [&sheet, index] { return sheet.m_hWnd && sheet.GetActiveIndex() == index; }; };
    auto note = [&] {
        captions.push_back(sheet.GetWindowTextChaine());
        return true;
    };
    // The caption is noted on page 0 and again on page 1, after the sheet has changed pages. The
    // script then cancels; the page allows it by default, hence the IDCANCEL below.
    Driver driver(inTurn({on(0), note,
                          [&] {
                              sheet.PressButton(PSBTN_NEXT);
                              return true;
                          },
                          on(1), note,
                          [&] {
                              sheet.PressButton(PSBTN_CANCEL);
                              return true;
                          }}),
                  20000);
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    EXPECT_EQ(sheet.initialised, 1);
    ASSERT_EQ(captions.size(), 2u);
    for (const Chaine& caption : captions)
        EXPECT_EQ(caption,
                  "Sauvegarde des donn\xE9"
                  "es");
}

TEST_F(SystemWindowsTest, WizardCancelAsksThePageAndEndDialogDoesNot) {
    {
        WizardFixture w;
        CPropertySheet& sheet = *w.sheet;
        w.welcome.refuseCancel = true;
        bool stayedOpen = false;
        // The first Cancel is refused, and the script waits for the page's count to reach 1 before
        // it looks at the window, so it knows the request was really answered. It then lifts the
        // refusal and presses again: two requests in all, and IDCANCEL from the second.
        Driver driver(inTurn({[&] { return sheet.m_hWnd && sheet.GetActiveIndex() == 0; },
                              [&] {
                                  sheet.PressButton(PSBTN_CANCEL);
                                  return true;
                              },
                              [&] { return w.welcome.cancelsAsked == 1; },
                              [&] {
                                  stayedOpen = sheet.m_hWnd != 0;
                                  w.welcome.refuseCancel = false;
                                  sheet.PressButton(PSBTN_CANCEL);
                                  return true;
                              }}));
        EXPECT_EQ(sheet.DoModal(), IDCANCEL);
        EXPECT_TRUE(stayedOpen) << "a page refusing Cancel keeps the wizard open";
        EXPECT_EQ(w.welcome.cancelsAsked, 2);
    }
    {
        WizardFixture w;
        CPropertySheet& sheet = *w.sheet;
        // The page would refuse if it were asked, so the sheet closing with IDABORT and a count of
        // 0 shows that EndDialog() goes past OnQueryCancel.
        w.welcome.refuseCancel = true;
        Driver driver([&] {
            if (!sheet.m_hWnd) return false;
            sheet.EndDialog(IDABORT);
            return true;
        });
        EXPECT_EQ(sheet.DoModal(), IDABORT);
        EXPECT_EQ(w.welcome.cancelsAsked, 0) << "ending from the code asks nothing";
    }
}

// The restore wizard's folder choice: a sorted check-list box, each folder with its box.
class FolderChoicePage : public CPropertyPage {
public:
    FolderChoicePage() : CPropertyPage(IDD_RESTORE_SELECTION) {}
    CCheckListBox folders;
    int changes = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, IDC_FOLDER_LIST, folders); }
    BOOL OnInitDialog() override {
        CPropertyPage::OnInitDialog();
        // The names go in unsorted and the list puts them in the order Dupont, Durand, \xC9tienne,
        // Martin, at indexes 0 to 3.
        for (const char* name : {"Martin", "Dupont", "\xC9tienne", "Durand"}) folders.AddString(name);
        // Looked up by name because sorting moves the items: "Durand" is added fourth but stands
        // at index 1. The -1 starts the search at the top of the list.
        folders.SetCheck(folders.FindStringExact(-1, "Durand"), BST_CHECKED);
        return TRUE;
    }
    void OnCheckChange() { ++changes; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(FolderChoicePage, CPropertyPage)
ON_CLBN_CHKCHANGE(IDC_FOLDER_LIST, OnCheckChange)
END_MESSAGE_MAP()

TEST_F(SystemWindowsTest, CheckListKeepsEachItemsBoxThroughSortingClicksKeysAndDeletions) {
    FolderChoicePage page;
    CPropertySheet sheet(IDS_RESTORE_WIZARD_CAPTION);
    sheet.m_psh.dwFlags |= PSH_WIZARD97 | PSH_WIZARD;
    sheet.AddPage(&page);
    // Gives the checked names in the order shown, each followed by a semicolon, so one comparison
    // checks both which boxes are set and where their items stand.
    auto checkedNames = [&] {
        std::string names;
        for (int i = 0; i < page.folders.GetCount(); ++i) {
            Chaine name;
            page.folders.GetText(i, name);
            if (page.folders.GetCheck(i) == BST_CHECKED) names += name.Str() + ";";
        }
        return names;
    };
    std::string atStart, afterClick, afterSpace, afterDelete;
    int changesByClick = 0;
    Driver driver([&] {
        if (!page.folders.m_hWnd) return false;
        atStart = checkedNames();
        RECT first{};
        page.folders.SendMessage(0x0198 /* LB_GETITEMRECT */, 0, reinterpret_cast<LPARAM>(&first));
        // The click is aimed from the item's own rectangle, since its height depends on the font:
        // with a top of 0 and a bottom of 16 it lands at y = 8. The x of 3 falls on the box at the
        // left edge and not on the name.
        const int middle = (first.top + first.bottom) / 2;
        page.folders.SendMessage(0x0201, 1, MAKELPARAM(3, middle));  // a click on the first box
        page.folders.SendMessage(0x0202, 0, MAKELPARAM(3, middle));
        changesByClick = page.changes;
        afterClick = checkedNames();
        page.folders.SendMessage(LB_SETCURSEL, 3);
        page.folders.SendMessage(0x0102, ' ', 1);  // the space bar on the selected "Martin"
        afterSpace = checkedNames();
        photograph(sheet.m_hWnd, "check-list");
        // Removes "Dupont", which is checked. "Durand", "\xC9tienne" and "Martin" move up one
        // place, and the unchecked name between the two checked ones would reveal a box that
        // stayed at its old index.
        page.folders.DeleteString(0);
        afterDelete = checkedNames();
        sheet.EndDialog(IDCANCEL);
        return true;
    });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    ASSERT_TRUE(driver.Finished());
    EXPECT_EQ(atStart, "Durand;") << "the box follows its item into the sorted place";
    EXPECT_EQ(changesByClick, 1);
    EXPECT_EQ(afterClick, "Dupont;Durand;");
    EXPECT_EQ(afterSpace, "Dupont;Durand;Martin;");
    EXPECT_EQ(afterDelete, "Durand;Martin;") << "the boxes below a deleted item move up with their items";
    // One change from the click and one from the space bar. The SetCheck call in OnInitDialog and
    // the deletion are made by the code and are not reported.
    EXPECT_EQ(page.changes, 2);
}

// This program's own tree template (TestProgram.rc).
constexpr UINT kTreeTemplate = 31000;
// The id of the tree control in that template, used by DDX_Control to find it.
constexpr int kTree = 100;

class TreeDialog : public CDialog {
public:
    TreeDialog() : CDialog(kTreeTemplate) {}
    CTreeCtrl tree;
    HTREEITEM root = nullptr, company = nullptr, year = nullptr;

protected:
    void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, kTree, tree); }
    // The base class ties the tree to its control before the first insertion. The root is inserted
    // before its children because they need its handle, and it is expanded last, once it has
    // children to show.
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        root = tree.InsertItem(
            "Donn\xE9"
            "es");
        company = tree.InsertItem("Soci\xE9t\xE9.btr", root);
        year = tree.InsertItem("Exercice 2026.btr", root);
        tree.SetItemData(year, 2026);
        tree.Expand(root, TVE_EXPAND);
        return TRUE;
    }
};

TEST_F(SystemWindowsTest, TreeViewTakesAndGivesBackFrenchItemTextsDataAndChecks) {
    TreeDialog dialog;
    Chaine company, renamed;
    std::uintptr_t data = 0;
    // Both start at the opposite of what is expected, so neither check can pass unless the driver
    // really read the tree.
    BOOL checked = FALSE, unchecked = TRUE;
    UINT count = 0;
    Driver driver([&] {
        if (!dialog.m_hWnd) return false;
        count = dialog.tree.GetCount();
        company = dialog.tree.GetItemText(dialog.company);
        // The item is renamed before its data is read, so the 2026 found afterwards shows that
        // changing the text left the data alone. The handle kept in the dialog still finds the
        // item under its new name.
        dialog.tree.SetItemText(dialog.year, "Exercice cl\xF4tur\xE9 2025.btr");
        renamed = dialog.tree.GetItemText(dialog.year);
        data = dialog.tree.GetItemData(dialog.year);
        dialog.tree.SetCheck(dialog.company, TRUE);
        checked = dialog.tree.GetCheck(dialog.company);
        unchecked = dialog.tree.GetCheck(dialog.year);
        photograph(dialog.m_hWnd, "tree");
        dialog.EndDialog(IDOK);
        return true;
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    ASSERT_TRUE(driver.Finished());
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(company, "Soci\xE9t\xE9.btr");
    EXPECT_EQ(renamed, "Exercice cl\xF4tur\xE9 2025.btr");
    EXPECT_EQ(data, 2026u) << "the item's data survives a change of its text";
    EXPECT_TRUE(checked);
    EXPECT_FALSE(unchecked);
}

// A dialog the code builds in memory, as the folder password dialog does.
class BuiltDialog : public CDialog {
public:
    BuiltDialog() {
        DialogTemplate t;
        t.cx = 240;
        t.cy = 92;
        t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
        t.caption = "Mot de passe du dossier";
        // Each control starts at x = 7, and a width of 226 leaves the same margin on the right: 7
        // + 226 + 7 = 240, the width of the dialog. The texts are UTF-8 here, unlike the
        // single-byte strings elsewhere in these tests.
        auto add = [&](const char* className, const char* utf8, int id, int y, int cx, DWORD style) {
            DialogControl c;
            c.className = className;
            c.text = utf8;
            c.id = id;
            c.x = 7;
            c.y = y;
            c.cx = cx;
            c.cy = 14;
            c.style = WS_CHILD | WS_VISIBLE | style;
            t.controls.push_back(c);
        };
        add("Static", "Le dossier \xC2\xAB Soci\xC3\xA9t\xC3\xA9 \xC2\xBB est prot\xC3\xA9g\xC3\xA9.", 10, 7, 226,
            SS_LEFT | SS_NOPREFIX);
        add("Edit", "", 11, 30, 226, ES_PASSWORD | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP);
        add("Button", "OK", IDOK, 60, 50, BS_DEFPUSHBUTTON | WS_TABSTOP);
        // Comes last because the template has to hold all its controls when it is handed over.
        InitModalIndirect(t);
    }
    Chaine password;

protected:
    void DoDataExchange(CDataExchange* dx) override { DDX_Text(dx, 11, password); }
};

TEST_F(SystemWindowsTest, ADialogBuiltInMemoryIsTheSystemsToo) {
    BuiltDialog dialog;
    std::string caption, message;
    DWORD editStyle = 0;
    Driver driver([&] {
        if (!dialog.m_hWnd) return false;
        caption = probe::Text(dialog.m_hWnd);
        message = probe::Text(dialog.GetDlgItem(10)->m_hWnd);
        // Asks the control itself for its style, which shows that ES_PASSWORD went from the
        // in-memory template to the system's window.
        editStyle = static_cast<DWORD>(dialog.GetDlgItem(11)->SendMessage(WM_ZAV_GETSTYLE));
        photograph(dialog.m_hWnd, "built-dialog");
        dialog.SetDlgItemText(11, "s\xE9same");
        // The key goes to the edit and not to the button: Enter in a single-line edit has to reach
        // the default button, OK, whose command then copies the typed text into password.
        probe::PressKey(dialog.GetDlgItem(11)->m_hWnd, kReturn);  // Enter: the default button
        return true;
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    ASSERT_TRUE(driver.Finished());
    EXPECT_EQ(caption, "Mot de passe du dossier");
    // The text went in as UTF-8, where \xC3\xA9 is one letter, and is read back with the single
    // byte \xE9 for it.
    EXPECT_EQ(message, "Le dossier \xAB Soci\xE9t\xE9 \xBB est prot\xE9g\xE9.");
    EXPECT_TRUE(editStyle & ES_PASSWORD);
    EXPECT_EQ(dialog.password, "s\xE9same");
}

// The host's controls on the backup dialog's template: the destination box with its
// button, the site's address as a link.
class RefusesShortNames : public EButtonEdit {
public:
    // Refuses texts under three characters: "ab" and "x" are invalid, "D:\\Sauvegardes" is valid.
    // The counter lets the test see when the control asks for a check, which its state alone would
    // not show.
    EditState Validate(Chaine const& text) override {
        ++checks;
        return text.Length() < 3 ? eEditInvalid : eEditValid;
    }
    int checks = 0;
};

class HostControlsDialog : public CDialog {
public:
    HostControlsDialog() : CDialog(IDD_SAVE) {}
    RefusesShortNames destination;
    CURLButton site;
    int buttonClicks = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Control(dx, IDC_DEST_PATH, destination);
        DDX_Control(dx, IDC_SITE_LINK, site);
    }
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        destination.ShowButton(true);
        site.SetURL("https://sauvegarde.exemple.fr/");
        site.SetWindowText("sauvegarde.exemple.fr");
        return TRUE;
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        // A click notification has 0 in the high word. The edit's other notifications carry the
        // same id with another code and go on to the base class, so typing is not counted as a
        // click.
        if (LOWORD(wParam) == IDC_DEST_PATH && HIWORD(wParam) == 0) {
            ++buttonClicks;
            return TRUE;
        }
        return CDialog::OnCommand(wParam, lParam);
    }
};

TEST_F(SystemWindowsTest, HostControlsTheirButtonTheTypingPauseAndTheLink) {
    ScriptedUser user;
    HostControlsDialog dialog;
    // These start at the opposite of the expected states, so a step that did not run cannot pass
    // for a correct answer.
    EButtonEdit::EditState shortName = EButtonEdit::eEditValid, longName = EButtonEdit::eEditInvalid;
    EButtonEdit::EditState afterPause = EButtonEdit::eEditValid;
    bool checkedByThePause = false, stateAskedAgain = true;
    Driver driver(inTurn({[&] { return dialog.m_hWnd != 0; },
                          [&] {
                              // The button is a child window of the edit. While it does not exist
                              // the step returns before it has done anything, so trying it again
                              // cannot click twice.
                              const std::vector<HWND> inner = ChildWindows(dialog.destination.m_hWnd);
                              if (inner.empty()) return false;
                              SendMessage(inner.front(), BM_CLICK);
                              dialog.destination.SetWindowText("ab");
                              // Read straight after the text is set, with no typing pause between,
                              // so State() has to judge the new text and not give the answer for
                              // an earlier one. The "x" set last is left unread for the next step.
                              shortName = dialog.destination.State();
                              dialog.destination.SetWindowText("D:\\Sauvegardes");
                              longName = dialog.destination.State();
                              dialog.destination.SetWindowText("x");
                              return true;
                          },
                          [&] {
                              // The typing pause checks the text by itself; State() then asks nothing more.
                              const int before = dialog.destination.checks;
                              UiThread::ProcessEvents(5000, [&] { return dialog.destination.checks > before; });
                              checkedByThePause = dialog.destination.checks > before;
                              // The count is taken after the pause has had its check and compared
                              // after State(): if it is unchanged, the state came from the result
                              // already found.
                              const int checks = dialog.destination.checks;
                              afterPause = dialog.destination.State();
                              stateAskedAgain = dialog.destination.checks != checks;
                              photograph(dialog.m_hWnd, "host-controls");
                              dialog.site.SendMessage(0x0201, 1, MAKELPARAM(4, 4));  // a click on the link
                              dialog.site.SendMessage(0x0202, 0, MAKELPARAM(4, 4));
                              dialog.EndDialog(IDCANCEL);
                              return true;
                          }}));
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    ASSERT_TRUE(driver.Finished());
    EXPECT_EQ(dialog.buttonClicks, 1) << "the inner button tells the parent, with the edit's id";
    EXPECT_EQ(shortName, EButtonEdit::eEditInvalid);
    EXPECT_EQ(longName, EButtonEdit::eEditValid);
    EXPECT_TRUE(checkedByThePause) << "the text is checked once typing pauses";
    EXPECT_EQ(afterPause, EButtonEdit::eEditInvalid);
    EXPECT_FALSE(stateAskedAgain);
    // The click on the link ends up as a request that the scripted user records, and exactly one
    // is expected.
    ASSERT_EQ(user.Requests().size(), 1u);
    EXPECT_EQ(user.Requests()[0].kind, ScriptedUser::Request::OpenUrl);
}

TEST_F(SystemWindowsTest, AnUnknownTemplateIsRefused) {
    CDialog dialog(1);
    // No driver is needed: without a template no window is made, no modal loop starts, and
    // DoModal() returns -1 at once.
    EXPECT_EQ(dialog.DoModal(), -1);
    EXPECT_EQ(dialog.m_hWnd, 0u);
}

}  // namespace
