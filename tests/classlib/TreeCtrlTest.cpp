// The tree view of a dialog template: items with children and data, check boxes
// read and set by message, and the owner told of each change of a box, whether the
// person or the program made it.
#include "classlib/core/CTreeCtrl.h"
#include "classlib/ui/CDialog.h"
#include "classlib/qt/UiHarness.h"
#include "classlib/ui/UiThread.h"
#include "foundation/ModuleEntry.h"

#include <QKeyEvent>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Opens a modal dialog holding a single tree view, built from a template in memory, and drives it
// through CTreeCtrl. The work sits in a callback given to UiHarness::OnNextDialog before DoModal,
// since the control exists only while the dialog is open; EndDialog at its end lets DoModal
// return. Changes of a check box travel back as notifications through the message map into a list
// that the tests read. Some checks go to the Qt widget directly, to compare both views of the same
// items.
constexpr int kTree = 1601;

class TreeDialog : public CDialog {
public:
    // The caller's styles are added to the fixed ones, so each test decides whether the tree has
    // check boxes, buttons or lines.
    explicit TreeDialog(DWORD treeStyle) {
        DialogTemplate t;
        t.id = 39990;
        t.cx = 200;
        t.cy = 150;
        t.caption = "Arbre";
        t.style = WS_POPUP | WS_CAPTION | DS_SETFONT;
        DialogControl tree;
        tree.statement = "CONTROL";
        tree.className = "SysTreeView32";
        tree.id = kTree;
        tree.x = tree.y = 7;
        tree.cx = 186;
        tree.cy = 136;
        tree.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | treeStyle;
        t.controls.push_back(tree);
        InitModalIndirect(t);
    }
    // Ties the member to the control of the template. Until this exchange has run the member has
    // no window, so tests use it only inside the callback.
    void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, kTree, tree); }
    void OnItemChanged(NMHDR* header, LRESULT*) {
        // The cast is valid because NMTVITEMCHANGE begins with the NMHDR that the handler
        // receives.
        const auto* change = reinterpret_cast<const NMTVITEMCHANGE*>(header);
        // The state image's index lies in bits 12 to 15: 1 is an empty box, 2 a ticked one. A new
        // state of 0x2000 shifted by 12 gives 2, so checked is true.
        changes.push_back({change->hItem, ((change->uStateNew & TVIS_STATEIMAGEMASK) >> 12) == 2});
    }
    CTreeCtrl tree;
    struct Change {
        HTREEITEM item;
        bool checked;
    };
    std::vector<Change> changes;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(TreeDialog, CDialog)
ON_NOTIFY(TVN_ITEMCHANGED, kTree, OnItemChanged)
END_MESSAGE_MAP()

class TreeCtrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        UiThread::Init();
        ASSERT_TRUE(DllMain(ZAVSaveRestoreInstance(), DLL_PROCESS_ATTACH, nullptr));
    }
};

// Finds an item by its exact text at any depth. None or several matches give null, so a text used
// here must be unique in the tree.
QTreeWidgetItem* widgetItem(CDialog& d, const char* text) {
    auto* widget = static_cast<QTreeWidget*>(UiHarness::Widget(d, kTree));
    const QList<QTreeWidgetItem*> found =
        widget->findItems(QString::fromUtf8(text), Qt::MatchExactly | Qt::MatchRecursive);
    return found.size() == 1 ? found[0] : nullptr;
}

TEST_F(TreeCtrlTest, ItemsKeepTheirPlaceTextAndDataAndAreWalkedAsTheSystemWalksThem) {
    TreeDialog dialog(TVS_HASBUTTONS | TVS_LINESATROOT);
    UiHarness::OnNextDialog([&](CDialog& d) {
        CTreeCtrl& tree = dialog.tree;
        const HTREEITEM dossiers = tree.InsertItem("Dossiers");
        const HTREEITEM second = tree.InsertItem("COMPTA.1", dossiers);
        // Siblings follow the position asked for, not the order of creation: this one goes to the
        // front and the next is placed right after it, giving COMPTA.0, COMPTA.0b, COMPTA.1.
        const HTREEITEM first = tree.InsertItem("COMPTA.0", dossiers, TVI_FIRST);
        const HTREEITEM between = tree.InsertItem("COMPTA.0b", dossiers, first);
        // Placed under COMPTA.0 so that the deletion of its parent further down takes it away too.
        const HTREEITEM file = tree.InsertItem("Relev\xE9 \xE9t\xE9.btr", first);  // Windows-1252
        EXPECT_EQ(tree.GetCount(), 5u);
        EXPECT_EQ(tree.GetRootItem(), dossiers);
        EXPECT_EQ(tree.GetChildItem(dossiers), first);
        EXPECT_EQ(tree.GetNextSiblingItem(first), between);
        EXPECT_EQ(tree.GetNextSiblingItem(between), second);
        EXPECT_EQ(tree.GetNextSiblingItem(second), nullptr);
        EXPECT_EQ(tree.GetParentItem(file), first);
        EXPECT_EQ(tree.GetParentItem(dossiers), nullptr);
        EXPECT_TRUE(tree.ItemHasChildren(first));
        EXPECT_FALSE(tree.ItemHasChildren(file));
        EXPECT_EQ(tree.GetItemText(file), Chaine("Relev\xE9 \xE9t\xE9.btr"));
        EXPECT_NE(widgetItem(d, "Relevé été.btr"), nullptr) << "the widget shows the text in Unicode";

        EXPECT_TRUE(tree.SetItemData(file, 42));
        EXPECT_EQ(tree.GetItemData(file), 42u);
        // An item whose data was never set answers zero.
        EXPECT_EQ(tree.GetItemData(second), 0u);
        EXPECT_TRUE(tree.SelectItem(second));
        EXPECT_EQ(tree.GetSelectedItem(), second);

        // A deleted item and its children are handles no more: refused, never followed.
        EXPECT_TRUE(tree.DeleteItem(first));
        // Of five items, the deleted one and its child are gone; Dossiers and its two other
        // children remain.
        EXPECT_EQ(tree.GetCount(), 3u);
        EXPECT_FALSE(tree.SetItemData(file, 7));
        EXPECT_EQ(tree.GetItemText(file), Chaine());
        // A parent that no longer exists makes the insertion fail; the item does not fall back to
        // the root.
        EXPECT_EQ(tree.InsertItem("orphelin", file), nullptr);
        EXPECT_TRUE(tree.DeleteAllItems());
        EXPECT_EQ(tree.GetCount(), 0u);
        EXPECT_EQ(tree.GetRootItem(), nullptr);
        d.EndDialog(IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
}

TEST_F(TreeCtrlTest, CheckBoxesAreReadSetAndToldOncePerChange) {
    TreeDialog dialog(TVS_CHECKBOXES | TVS_HASBUTTONS);
    UiHarness::OnNextDialog([&](CDialog& d) {
        CTreeCtrl& tree = dialog.tree;
        const HTREEITEM parent = tree.InsertItem("COMPTA.1");
        const HTREEITEM child = tree.InsertItem("Ecritures.btr", parent);
        EXPECT_TRUE(dialog.changes.empty()) << "a new item is no change";
        EXPECT_FALSE(tree.GetCheck(child));

        EXPECT_TRUE(tree.SetCheck(child, TRUE));
        EXPECT_TRUE(tree.GetCheck(child));
        tree.SetCheck(child, TRUE);  // no change: nothing told
        ASSERT_EQ(dialog.changes.size(), 1u);
        EXPECT_EQ(dialog.changes[0].item, child);
        EXPECT_TRUE(dialog.changes[0].checked);

        // The person ticks the parent with the space bar.
        tree.SelectItem(parent);
        // The key acts on the selected item of the widget that has the focus, so both are set
        // before it is pressed.
        UiHarness::Widget(d, kTree)->setFocus();
        UiHarness::PressKey(d, Qt::Key_Space, 0, " ");
        EXPECT_TRUE(tree.GetCheck(parent));
        ASSERT_EQ(dialog.changes.size(), 2u);
        EXPECT_EQ(dialog.changes[1].item, parent);
        EXPECT_TRUE(dialog.changes[1].checked);

        // Goes past CTreeCtrl straight to the widget: the control must still read the new state
        // and the owner must be told, as the third change.
        widgetItem(d, "Ecritures.btr")->setCheckState(0, Qt::Unchecked);
        EXPECT_FALSE(tree.GetCheck(child));
        ASSERT_EQ(dialog.changes.size(), 3u);
        EXPECT_FALSE(dialog.changes[2].checked);
        d.EndDialog(IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
}

TEST_F(TreeCtrlTest, WithoutTheCheckBoxStyleNoItemHasABox) {
    TreeDialog dialog(TVS_HASLINES);
    UiHarness::OnNextDialog([&](CDialog& d) {
        const HTREEITEM item = dialog.tree.InsertItem("Dossiers");
        // Passes if the call is refused or if it is accepted without effect; only a box that then
        // reads as ticked is a failure.
        EXPECT_FALSE(dialog.tree.SetCheck(item, TRUE) && dialog.tree.GetCheck(item));
        // Without this flag Qt offers the person no box to tick either.
        EXPECT_FALSE(widgetItem(d, "Dossiers")->flags() & Qt::ItemIsUserCheckable);
        EXPECT_TRUE(dialog.changes.empty());
        d.EndDialog(IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
}

}  // namespace
