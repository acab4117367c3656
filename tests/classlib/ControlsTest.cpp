// The controls of the module's templates, driven through their messages: list view
// with the result marks, check-list box, combo box, password edits, progress ranges,
// radio groups, timers in a modal loop and the real message box.
#include "classlib/core/CButton.h"
#include "classlib/core/CCheckListBox.h"
#include "classlib/core/CComboBox.h"
#include "classlib/core/CEdit.h"
#include "classlib/core/CListCtrl.h"
#include "classlib/core/CProgressCtrl.h"
#include "classlib/qt/ImageListImages.h"
#include "classlib/qt/QtText.h"
#include "classlib/qt/TextFit.h"
#include "classlib/qt/UiHarness.h"
#include "classlib/qt/WrappingItemDelegate.h"
#include "classlib/ui/CDialog.h"
#include "classlib/ui/CWaitCursor.h"
#include "classlib/ui/MessageBox.h"
#include "classlib/ui/UiThread.h"
#include "foundation/ModuleEntry.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTreeWidget>
#include <QLineEdit>
#include <QListWidget>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

// Checks that the control wrappers and the Qt widgets behind them agree. The fixture prepares the
// UI thread and attaches the module; a typical test then creates a dialog from a template and
// binds a wrapper to one of its controls by id. What is set through the wrapper is read back
// through it or through the widget that UiHarness finds for the same id, and simulated user
// actions travel the other way. Tests that enter a modal loop set up their timer first, because
// the blocking call returns only once something inside the loop has ended it.
class ControlsTest : public ::testing::Test {
protected:
    // Runs before each test, so the thread set-up and the attach call are repeated for each one. A
    // fatal failure here makes gtest skip the test body, which would otherwise look for templates
    // in a module that did not attach.
    void SetUp() override {
        UiThread::Init();
        ASSERT_TRUE(DllMain(ZAVSaveRestoreInstance(), DLL_PROCESS_ATTACH, nullptr));
    }
    // A modeless dialog on a template, for the duration of a test.
    std::unique_ptr<CDialog> open(UINT id) {
        auto dialog = std::make_unique<CDialog>();
        // EXPECT and not ASSERT: gtest's fatal assertions return without a value and so compile
        // only in void functions. When Create fails the caller still receives a dialog object, but
        // one without a window, and its own assertions fail next.
        EXPECT_TRUE(dialog->Create(id));
        return dialog;
    }
};

TEST_F(ControlsTest, ResultListWithTheMarksImageList) {
    // Declared before the dialog and the list, so it is destroyed after them: the list is handed a
    // pointer to this object and must not outlive it.
    CImageList marks;
    ASSERT_TRUE(marks.Create(10701, 16, 0, RGB(255, 0, 255)));
    ASSERT_EQ(marks.GetImageCount(), 4);
    const QImage success = ImageListImages::Pixmap(marks, 1).toImage();
    EXPECT_EQ(success.size(), QSize(16, 16));
    // Counts the fully transparent pixels of a 16 x 16 mark, 256 in all. Zero would mean the mask
    // colour was not applied, and 256 that the whole picture was masked away; a good mark lies
    // strictly between.
    int transparent = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) transparent += qAlpha(success.pixel(x, y)) == 0;
    EXPECT_GT(transparent, 0) << "magenta is the transparent colour";
    EXPECT_LT(transparent, 256) << "the mark itself is drawn";

    auto dialog = open(10722);
    CListCtrl list;
    ASSERT_TRUE(list.SubclassDlgItem(27334, dialog.get()));
    // The new flag is joined to the current ones, since setting the style on its own would drop
    // whatever the list already had.
    list.SetExtendedStyle(list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    EXPECT_EQ(list.GetExtendedStyle() & LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    // SetImageList hands back the list that was attached before, hence null on this first call.
    EXPECT_EQ(list.SetImageList(&marks, LVSIL_SMALL), nullptr);
    // The literal is cut after \xE2 because a hex escape takes in each hex digit that follows: the
    // "c" of "che" would become part of the escape. The other split strings here are cut for the
    // same reason.
    EXPECT_EQ(list.InsertColumn(0,
                                "T\xE2"
                                "che",
                                LVCFMT_LEFT, 120),
              0);
    EXPECT_EQ(list.InsertColumn(1, "R\xE9sultat", LVCFMT_LEFT, 500), 1);
    const char* lines[] = {"Sauvegarde ZIP",
                           "Erreur d'\xE9"
                           "criture",
                           "Envoi"};
    for (int i = 0; i < 3; ++i) {
        // Row 1, the error line, gets image 2 and the other two rows image 1, so the later
        // GetItemImage(1) cannot pass with a single image shared by all rows. InsertItem returns
        // the index where the row landed, which equals i because each row is added at the end.
        EXPECT_EQ(list.InsertItem(i, "Sauvegarde ZIP", i == 1 ? 2 : 1), i);
        EXPECT_TRUE(list.SetItemText(i, 1, lines[i]));
    }
    EXPECT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(list.GetItemText(1, 1), Chaine(lines[1]));
    EXPECT_EQ(list.GetItemText(2, 0), "Sauvegarde ZIP");
    EXPECT_EQ(list.GetItemImage(1), 2);
    // Inserting at 0 pushes the existing rows down by one, so row 1 now holds what was row 0. Code
    // that keeps row indexes across an insertion in front has to shift them.
    EXPECT_EQ(list.InsertItem(0, "premier"), 0) << "inserted in front";
    EXPECT_EQ(list.GetItemText(1, 0), "Sauvegarde ZIP");
    EXPECT_TRUE(list.DeleteAllItems());
    EXPECT_EQ(list.GetItemCount(), 0);
}

// A message longer than its column wraps whole inside the list: nothing past the right
// edge, no horizontal scroll, the row as tall as its lines; the cell's tooltip holds it too.
TEST_F(ControlsTest, ResultListShowsEachMessageWhole) {
    auto dialog = open(10722);
    dialog->ShowWindow(SW_SHOW);
    CListCtrl list;
    ASSERT_TRUE(list.SubclassDlgItem(27334, dialog.get()));
    list.InsertColumn(0,
                      "T\xE2"
                      "che",
                      LVCFMT_LEFT, 120);
    list.InsertColumn(1, "R\xE9sultat", LVCFMT_LEFT, 500);
    const Chaine message =
        "Certains fichiers (C:\\ZAV\\Dossiers\\Durand\\Exercices\\2026\\Comptabilit\xE9"
        "Analytique"
        "DesEtablissementsSecondairesDuGroupe.btr) sont en acc\xE8s exclusif. Erreur 32 : Le processus ne "
        "peut pas acc\xE9"
        "der au fichier car ce fichier est utilis\xE9 par un autre processus.";
    // Row 0 keeps a one-line message and serves as the yardstick for the height of row 1, which
    // gets the long one.
    list.InsertItem(0, "Sauvegarde ZIP");
    list.SetItemText(0, 1, "Erreur");
    list.InsertItem(1, "Sauvegarde ZIP");
    list.SetItemText(1, 1, message);
    auto* tree = qobject_cast<QTreeWidget*>(UiHarness::Widget(*dialog, 27334));
    ASSERT_NE(tree, nullptr);
    // The condition is never true, so the call runs to its full limit; the sizes read below would
    // otherwise be those from before the layout.
    UiHarness::WaitUntil([] { return false; }, 100);  // the layout settles
    const QString shown = QtFromCp1252(message.c_str());
    QTreeWidgetItem* row = tree->topLevelItem(1);
    // The width is read back from the header and not taken as the 500 asked for above, because the
    // checks must hold for the column as it is really shown.
    const int width = tree->header()->sectionSize(1);
    EXPECT_LE(tree->header()->sectionViewportPosition(1) + width, tree->viewport()->width());
    EXPECT_EQ(tree->horizontalScrollBar()->maximum(), 0);
    // The expected height comes from the delegate's own measuring function, given the column width
    // less 6 pixels. If the space the delegate leaves around its text changes, this figure has to
    // follow.
    const int lines = WrappingItemDelegate::TextHeight(shown, tree->font(), width - 6);
    EXPECT_GE(tree->visualItemRect(row).height(), lines);
    EXPECT_GT(tree->visualItemRect(row).height(), 2 * tree->visualItemRect(tree->topLevelItem(0)).height())
        << "three lines or more";
    EXPECT_EQ(row->toolTip(1), shown);
    EXPECT_TRUE(UiHarness::SaveAsPng(*dialog, testing::TempDir() + "zav-result-list-wrapped.png"));
}

class SelectionPage : public CDialog {
public:
    // Counts the notifications that reach the parent through the message map, which lets the test
    // tell a change made by the program from one made by the user.
    int checkChanges = 0;
    void OnCheckChange() { ++checkChanges; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(SelectionPage, CDialog)
ON_CLBN_CHKCHANGE(27327, OnCheckChange)
END_MESSAGE_MAP()

TEST_F(ControlsTest, CheckListBoxAndComboBox) {
    // Built directly and not with open(), which makes a plain CDialog without the counter and its
    // message map.
    auto dialog = std::make_unique<SelectionPage>();
    ASSERT_TRUE(dialog->Create(10707));
    CCheckListBox folders;
    ASSERT_TRUE(folders.SubclassDlgItem(27327, dialog.get()));
    // LBS_SORT: sorted without regard to case.
    EXPECT_EQ(folders.AddString("Martin"), 0);
    // Each AddString returns the sorted position at that moment, and later additions can move it:
    // "Martin" goes in at 0, is pushed to 1 by "durand" and to 2 by "Étienne". Item data and
    // checks are therefore set by the final indexes.
    EXPECT_EQ(folders.AddString("durand"), 0);
    EXPECT_EQ(folders.AddString("\xC9tienne"), 1) << "accented capitals sort as their letters";
    EXPECT_EQ(folders.GetCount(), 3);
    Chaine text;
    folders.GetText(2, text);
    EXPECT_EQ(text, "Martin");
    folders.SetItemData(2, 77);
    EXPECT_EQ(folders.GetItemData(2), 77u);
    EXPECT_EQ(folders.FindStringExact(-1, "MARTIN"), 2);
    EXPECT_EQ(folders.GetCheck(0), 0);
    folders.SetCheck(0, 1);
    EXPECT_EQ(folders.GetCheck(0), 1);
    EXPECT_EQ(dialog->checkChanges, 0) << "the program's own changes notify nothing";

    // A user's tick of a box changes the item (and notifies the parent).
    auto* widget = qobject_cast<QListWidget*>(UiHarness::Widget(*dialog, 27327));
    ASSERT_NE(widget, nullptr);
    // Changing the state on the Qt item stands for the user's click. It has to reach the parent as
    // exactly one notification and be visible through the wrapper's GetCheck.
    widget->item(1)->setCheckState(Qt::Checked);
    EXPECT_EQ(dialog->checkChanges, 1);
    EXPECT_EQ(folders.GetCheck(1), 1);

    CComboBox years;
    ASSERT_TRUE(years.SubclassDlgItem(10782, dialog.get()));
    EXPECT_EQ(years.GetCurSel(), CB_ERR);
    years.AddString("Tous les exercices");
    years.AddString("2023");
    years.AddString("2024");
    EXPECT_EQ(years.GetCount(), 3);
    EXPECT_EQ(years.GetCurSel(), CB_ERR) << "adding selects nothing";
    EXPECT_EQ(years.SetCurSel(2), 2);
    Chaine year;
    years.GetLBText(years.GetCurSel(), year);
    EXPECT_EQ(year, "2024");
    EXPECT_EQ(years.GetWindowTextChaine(), "2024");
    // Only indexes 0 to 2 exist. An index out of range returns CB_ERR and also clears the
    // selection, so the earlier choice of "2024" is lost and not kept.
    EXPECT_EQ(years.SetCurSel(5), CB_ERR);
    EXPECT_EQ(years.GetCurSel(), CB_ERR);
    years.ResetContent();
    EXPECT_EQ(years.GetCount(), 0);
}

TEST_F(ControlsTest, PasswordEditsAndTextLimit) {
    auto dialog = open(10712);
    auto* password = qobject_cast<QLineEdit*>(UiHarness::Widget(*dialog, 27347));
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    CEdit edit;
    ASSERT_TRUE(edit.SubclassDlgItem(27347, dialog.get()));
    // The limit is set through the wrapper and read on the Qt widget, which shows that both stand
    // for the same control. The text set next has 12 characters and so fits within 20.
    edit.LimitText(20);
    EXPECT_EQ(password->maxLength(), 20);
    edit.SetWindowText("m\xF4t de passe");
    EXPECT_EQ(edit.GetWindowTextChaine(), Chaine("m\xF4t de passe"));
    EXPECT_EQ(password->text(), QString::fromUtf8("môt de passe"));
}

TEST_F(ControlsTest, ProgressRangesOf16And32Bits) {
    auto dialog = open(10713);
    CProgressCtrl bar;
    ASSERT_TRUE(bar.SubclassDlgItem(27340, dialog.get()));
    struct Case {
        bool wide;
        int lower;
        int upper;
        int expectLower;
        int expectUpper;
    };
    // Each row goes through SetRange when wide is false and SetRange32 when it is true. 70000 cast
    // to short is 70000 - 65536 = 4464, and -1 comes back as 65535, whereas the 32-bit call
    // returns -32768 unchanged.
    const Case cases[] = {
        {false, 0, 200, 0, 200},
        {false, 0, 70000, 0, 70000 & 0xFFFF},  // the 16-bit message keeps the low 16 bits
        {false, -1, 100, 65535, 100},          // read back as unsigned
        {true, -32768, 32767, -32768, 32767},  // the 32-bit message keeps the sign
        {true, 50, 20, 50, 20},                // reversed bounds are kept as given
    };
    for (const Case& c : cases) {
        if (c.wide)
            bar.SetRange32(c.lower, c.upper);
        else
            bar.SetRange(static_cast<short>(c.lower), static_cast<short>(c.upper));
        int lower = 0, upper = 0;
        bar.GetRange(lower, upper);
        EXPECT_EQ(lower, c.expectLower) << c.lower << ".." << c.upper;
        EXPECT_EQ(upper, c.expectUpper) << c.lower << ".." << c.upper;
    }
    // Puts a known range back, because the last case above left the reversed bounds 50 and 20.
    // With 0 to 100, position 150 is held at 100; then 40 plus one step of 5 gives 45.
    bar.SetRange32(0, 100);
    bar.SetPos(150);
    EXPECT_EQ(bar.GetPos(), 100) << "the position stays inside the range";
    bar.SetPos(40);
    bar.SetStep(5);
    bar.StepIt();
    EXPECT_EQ(bar.GetPos(), 45);
}

class TypePage : public CDialog {
public:
    TypePage() : CDialog(10724) {}
    int type = 1;
    // The radio group is exchanged as one number, counted from 0 at button 10775. With type at 1,
    // filling the dialog ticks the second button, 10776.
    void DoDataExchange(CDataExchange* dx) override { DDX_Radio(dx, 10775, type); }
};

TEST_F(ControlsTest, RadioGroupExchangesTheIndexOfTheTickedButton) {
    TypePage page;
    ASSERT_TRUE(page.Create(10724));
    EXPECT_EQ(page.IsDlgButtonChecked(10775), 0u);
    EXPECT_EQ(page.IsDlgButtonChecked(10776), 1u) << "OnInitDialog ticked the member's index";
    EXPECT_TRUE(UiHarness::Click(page, 10775));
    EXPECT_EQ(page.IsDlgButtonChecked(10776), 0u) << "the group is exclusive";
    // The click changes the buttons only; type stays 1 until UpdateData(TRUE) copies the dialog's
    // state back into the member.
    ASSERT_TRUE(page.UpdateData(TRUE));
    EXPECT_EQ(page.type, 0);
}

// The polling pattern of the backup dialog: a 20 ms timer inside the modal loop.
class PollingDialog : public CDialog {
public:
    PollingDialog() : CDialog(10713) {}
    int ticks = 0;
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        // Started from OnInitDialog because a timer needs the window, which exists by then, and
        // because DoModal does not return to its caller until the dialog ends.
        SetTimer(1, 20);
        return TRUE;
    }
    void OnTimer(UINT_PTR id) override {
        if (id != 1) return;
        // The timer is killed before the dialog is ended, so no fourth tick can be counted while
        // the loop winds down and the test can ask for exactly 3.
        if (++ticks == 3) {
            KillTimer(1);
            EndDialog(IDOK);
        }
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(PollingDialog, CDialog)
ON_WM_TIMER()
END_MESSAGE_MAP()

TEST_F(ControlsTest, TimersRunInsideTheModalLoop) {
    PollingDialog dialog;
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.ticks, 3);
}

TEST_F(ControlsTest, RealMessageBoxShowsTheStylesButtons) {
    QStringList labels;
    // Queued before the blocking AfxMessageBox call and run by the event loop of the box itself.
    // The labels are read before the click, since the click closes the box; capturing them by
    // reference holds because this function is still waiting in that call.
    QTimer::singleShot(50, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        for (QAbstractButton* button : box->buttons()) labels << button->text();
        for (QAbstractButton* button : box->buttons())
            if (button->text() == QStringLiteral("&Non")) button->click();
    });
    EXPECT_EQ(AfxMessageBox("Ce fichier existe d\xE9j\xE0. Voulez-vous le remplacer ?", MB_YESNO | MB_ICONQUESTION),
              IDNO);
    EXPECT_EQ(labels, (QStringList{QStringLiteral("&Oui"), QStringLiteral("&Non")}));
}

// Messages of one to several lines, with a long path among them: each shows whole in its box.
TEST_F(ControlsTest, RealMessageBoxShowsItsTextWhole) {
    const char* const texts[] = {
        "Sauvegarde cr\xE9\xE9"
        "e avec succ\xE8s",
        "Le r\xE9pertoire \xAB /home/utilisateur/zav-desktop-fjrkytf7/absent \xBB de l'archive n'existe pas : "
        "cr\xE9"
        "ez-le ou choisissez un autre emplacement.",
        "Le r\xE9pertoire \xAB /tmp/zav-desktop-fjrkytf7/absent \xBB de l'archive n'existe pas : cr\xE9"
        "ez-le ou "
        "choisissez un autre emplacement.",
        "Les fichiers suivants sont en acc\xE8s exclusif par un autre programme : Dossiers/Durand/Infos.btr, "
        "Dossiers/Durand/COMPTA.1/Ecritures.btr, Dossiers/Durand/COMPTA.1/Grand livre.btr. Fermez ce programme "
        "puis recommencez la sauvegarde.",
    };
    for (const char* text : texts) {
        std::vector<TextFit::ClippedControl> clipped;
        bool seen = false;
        // The timer lives for one pass of the loop, so its callback, which refers to this pass's
        // variables, ends with them. It keeps polling until the box is visible, because a box that
        // has not been laid out yet has no sizes worth measuring.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            seen = true;
            clipped = TextFit::Clipped(box);
            box->buttons().front()->click();
        });
        poll.start(30);
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        // Without this check a box that was never seen would leave clipped empty and pass for a
        // message shown whole.
        EXPECT_TRUE(seen) << text;
        for (const TextFit::ClippedControl& cut : clipped)
            ADD_FAILURE() << cut.text.toStdString() << ": needs " << cut.needed.height() << " has "
                          << cut.given.height();
    }
    // A selectable label (as a message box's) squeezed below its lines is still seen cut.
    QLabel squeezed(QString::fromLatin1(texts[3]));
    squeezed.setWordWrap(true);
    squeezed.setTextInteractionFlags(Qt::TextSelectableByMouse);
    squeezed.resize(300, 30);
    EXPECT_EQ(TextFit::Clipped(&squeezed).size(), 1u);
}

TEST_F(ControlsTest, WaitCursorForItsScope) {
    EXPECT_EQ(CWaitCursor::Depth(), 0);
    {
        // The inner braces end the cursor's life early. Its constructor raises the depth to 1 and
        // sets the override cursor, and its destructor must undo both before the checks that
        // follow.
        CWaitCursor wait;
        EXPECT_EQ(CWaitCursor::Depth(), 1);
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(CWaitCursor::Depth(), 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace

namespace {

TEST_F(ControlsTest, MultiLineEditGivesItsLinesWithCarriageReturns) {
    auto dialog = open(10708);
    CWnd* comment = dialog->GetDlgItem(27331);
    ASSERT_NE(comment, nullptr);
    comment->SetWindowText("premi\xE8re ligne\r\nseconde ligne");
    auto* widget = UiHarness::Widget(*dialog, 27331);
    ASSERT_NE(widget, nullptr);
    // Compares the exact class name, so a single-line edit, or a subclass with its own
    // meta-object, would fail here.
    EXPECT_STREQ(widget->metaObject()->className(), "QPlainTextEdit");
    EXPECT_EQ(comment->GetWindowTextChaine(), Chaine("premi\xE8re ligne\r\nseconde ligne"));
    // The line break counts as two characters: 14 for the first line, 2 for the return and line
    // feed, 13 for the second, 29 in all. Callers that size a buffer from this length depend on
    // it.
    EXPECT_EQ(comment->GetWindowTextLength(), 29);
}

}  // namespace
