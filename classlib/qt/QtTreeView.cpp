/*
 * Answers tree view messages by reading and changing a QTreeWidget, so that code written for a
 * CTreeCtrl works on Qt items. CreateQtTreeView builds the window object and registers its handle;
 * its messages then come to DefWindowProc, which tries handle first and passes the rest to
 * HandleWidgetMessage. An item's handle is the address of its QTreeWidgetItem, and items_ holds
 * the addresses that are valid, so it must change in step with the widget. The other way round, a
 * ticked box travels from Qt's itemChanged signal through checkChanged to the owner as WM_NOTIFY.
 */
#include "classlib/qt/QtTreeView.h"

#include "classlib/core/CTreeCtrl.h"
#include "classlib/qt/QtControls.h"
#include "classlib/qt/QtText.h"
#include "classlib/qt/QtWindow.h"

#include <QHeaderView>
#include <QPointer>
#include <QSet>
#include <QTreeWidget>

#include <algorithm>

namespace {

constexpr int kDataRole = Qt::UserRole;
constexpr int kCheckedRole = Qt::UserRole + 2;  // the check state last told to the owner

class TreeViewWnd : public CTreeCtrl {
public:
    TreeViewWnd(QTreeWidget* tree, CWnd* owner, const DialogControl& control)
        : tree_(tree), owner_(owner), id_(control.id), style_(control.style) {
        tree_->setColumnCount(1);
        tree_->setHeaderHidden(true);
        tree_->setRootIsDecorated((style_ & (TVS_LINESATROOT | TVS_HASBUTTONS)) != 0);
        tree_->setSelectionMode(QAbstractItemView::SingleSelection);
        tree_->setUniformRowHeights(true);
        tree_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
        tree_->header()->setStretchLastSection(true);
        tree_->setProperty("zavTree", true);
        QObject::connect(tree_, &QTreeWidget::itemChanged, [this](QTreeWidgetItem* item, int) { checkChanged(item); });
    }
    // Undoes the pairing made in Register; the tree widget itself is not deleted here.
    ~TreeViewWnd() override { QtSetWidget(m_hWnd, nullptr); }

    void Register() {
        RegisterHandle(owner_, id_);
        QtSetWidget(m_hWnd, tree_);
    }

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        LRESULT result = 0;
        // tree_ becomes null when Qt deletes the widget, and the tree messages are then no longer
        // tried.
        if (tree_ && handle(message, wParam, lParam, result)) return result;
        if (HandleWidgetMessage(tree_, style_, message, wParam, lParam, result)) return result;
        return 0;
    }

private:
    bool handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
        switch (message) {
        case TVM_INSERTITEM:
            result = reinterpret_cast<LRESULT>(insert(reinterpret_cast<const TVINSERTSTRUCT*>(lParam)));
            return true;
        case TVM_DELETEITEM: result = remove(reinterpret_cast<HTREEITEM>(lParam)); return true;
        case TVM_EXPAND: {
            QTreeWidgetItem* item = known(reinterpret_cast<HTREEITEM>(lParam));
            if (item) item->setExpanded((wParam & TVE_EXPAND) != 0);
            result = item ? TRUE : FALSE;
            return true;
        }
        case TVM_GETCOUNT: result = static_cast<LRESULT>(items_.size()); return true;
        case TVM_GETNEXTITEM:
            result = reinterpret_cast<LRESULT>(next(static_cast<UINT>(wParam), reinterpret_cast<HTREEITEM>(lParam)));
            return true;
        case TVM_SELECTITEM: {
            QTreeWidgetItem* item = known(reinterpret_cast<HTREEITEM>(lParam));
            if (item) tree_->setCurrentItem(item);
            result = item ? TRUE : FALSE;
            return true;
        }
        case TVM_GETITEM: result = get(reinterpret_cast<TVITEM*>(lParam)); return true;
        case TVM_SETITEM: {
            const TVITEM* it = reinterpret_cast<const TVITEM*>(lParam);
            QTreeWidgetItem* item = it ? known(it->hItem) : nullptr;
            if (item) apply(item, *it);
            result = item ? TRUE : FALSE;
            return true;
        }
        default: return false;
        }
    }

    // A null item becomes a null handle; next relies on this to report that there is no such item.
    static HTREEITEM handleOf(QTreeWidgetItem* item) { return reinterpret_cast<HTREEITEM>(item); }
    // The item behind a handle this tree gave and still holds; null for any other.
    QTreeWidgetItem* known(HTREEITEM handle) const {
        // The address is only looked up, not followed, so constants such as TVI_ROOT simply give
        // null.
        auto* item = reinterpret_cast<QTreeWidgetItem*>(handle);
        return items_.contains(item) ? item : nullptr;
    }

    HTREEITEM insert(const TVINSERTSTRUCT* insert) {
        if (!insert) return nullptr;
        // A null parent here means the top level, which both TVI_ROOT and a null handle ask for.
        // The next test tells this apart from an unknown parent, which is refused before anything
        // is allocated.
        QTreeWidgetItem* parent = insert->hParent == TVI_ROOT || !insert->hParent ? nullptr : known(insert->hParent);
        if (!parent && insert->hParent && insert->hParent != TVI_ROOT) return nullptr;
        auto* item = new QTreeWidgetItem;
        const int count = parent ? parent->childCount() : tree_->topLevelItemCount();
        // The item goes last unless TVI_FIRST or a sibling under the same parent says otherwise.
        // Inserting after the sibling at index 1 gives position 2; an unknown handle or an item of
        // another parent leaves the new one at the end.
        int at = count;
        if (insert->hInsertAfter == TVI_FIRST) {
            at = 0;
        } else if (QTreeWidgetItem* after = known(insert->hInsertAfter); after && after->parent() == parent) {
            at = (parent ? parent->indexOfChild(after) : tree_->indexOfTopLevelItem(after)) + 1;
        }
        const QSignalBlocker quiet(tree_);  // a new item is no change of state to tell
        if (style_ & TVS_CHECKBOXES) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, Qt::Unchecked);
            item->setData(0, kCheckedRole, false);
        } else {
            item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);  // Qt's items are checkable by default
        }
        if (parent)
            parent->insertChild(at, item);
        else
            tree_->insertTopLevelItem(at, item);
        items_.insert(item);
        // Comes after the insertion because setExpanded and setSelected have no effect on an item
        // that is in no tree.
        apply(item, insert->item);
        return handleOf(item);
    }

    BOOL remove(HTREEITEM handle) {
        if (handle == TVI_ROOT || !handle) {
            // The set is emptied first, so no handle passes known while the widget deletes its
            // items.
            items_.clear();
            tree_->clear();
            return TRUE;
        }
        QTreeWidgetItem* item = known(handle);
        if (!item) return FALSE;
        // Must precede the delete, since forget walks the children of the living item.
        forget(item);
        delete item;
        return TRUE;
    }

    // Deleting an item deletes its whole subtree, so the handles of all its descendants must
    // become invalid with it.
    void forget(QTreeWidgetItem* item) {
        items_.remove(item);
        for (int i = 0; i < item->childCount(); ++i) forget(item->child(i));
    }

    HTREEITEM next(UINT code, HTREEITEM handle) const {
        QTreeWidgetItem* item = known(handle);
        switch (code) {
        case TVGN_ROOT: return handleOf(tree_->topLevelItem(0));
        case TVGN_CARET: return handleOf(tree_->currentItem());
        case TVGN_CHILD:
            // TVI_ROOT or a null handle asks for the first top-level item; any other handle that
            // is not known has no child.
            if (!item) return handle == TVI_ROOT || !handle ? handleOf(tree_->topLevelItem(0)) : nullptr;
            return handleOf(item->child(0));
        case TVGN_PARENT: return item ? handleOf(item->parent()) : nullptr;
        case TVGN_NEXT: {
            if (!item) return nullptr;
            QTreeWidgetItem* parent = item->parent();
            const int index = parent ? parent->indexOfChild(item) : tree_->indexOfTopLevelItem(item);
            // Qt returns null for an index past the end, which ends a walk over siblings: the last
            // of three has index 2, and asking for 3 gives a null handle.
            return handleOf(parent ? parent->child(index + 1) : tree_->topLevelItem(index + 1));
        }
        default: return nullptr;
        }
    }

    BOOL get(TVITEM* it) const {
        QTreeWidgetItem* item = it ? known(it->hItem) : nullptr;
        if (!item) return FALSE;
        // A negative cchTextMax counts as zero, as the cast to the unsigned WPARAM would otherwise
        // make it a huge buffer size.
        if (it->mask & TVIF_TEXT)
            AnswerTextRequest(QtToCp1252(item->text(0)), WM_GETTEXT, static_cast<WPARAM>(std::max(it->cchTextMax, 0)),
                              reinterpret_cast<LPARAM>(it->pszText));
        if (it->mask & TVIF_PARAM) it->lParam = static_cast<LPARAM>(item->data(0, kDataRole).toLongLong());
        if (it->mask & TVIF_CHILDREN) it->cChildren = item->childCount() > 0 ? 1 : 0;
        // A zero stateMask asks for all state bits; otherwise only the bits named in it are
        // returned.
        if (it->mask & TVIF_STATE) it->state = stateOf(item) & (it->stateMask ? it->stateMask : ~0u);
        return TRUE;
    }

    UINT stateOf(QTreeWidgetItem* item) const {
        UINT state = 0;
        if (item->isSelected()) state |= TVIS_SELECTED;
        if (item->isExpanded()) state |= TVIS_EXPANDED;
        // The check state travels as a state image index held from bit 12 up: 1 is cleared
        // (0x1000) and 2 is ticked (0x2000).
        if (style_ & TVS_CHECKBOXES) state |= INDEXTOSTATEIMAGEMASK(item->checkState(0) == Qt::Checked ? 2 : 1);
        return state;
    }

    // Copies only the fields named in the mask, for new items and for TVM_SETITEM alike. Within
    // the state, only bits also named in stateMask are touched, so a caller can expand an item
    // without changing its selection.
    void apply(QTreeWidgetItem* item, const TVITEM& it) {
        if (it.mask & TVIF_TEXT) {
            // A null text pointer with TVIF_TEXT set clears the text.
            const QString text = QtFromCp1252(it.pszText ? it.pszText : "");
            item->setText(0, text);
            item->setToolTip(0, text);
        }
        // Stored as a 64-bit integer, so that a pointer passed as lParam comes back whole from get
        // and checkChanged.
        if (it.mask & TVIF_PARAM) item->setData(0, kDataRole, QVariant::fromValue<qlonglong>(it.lParam));
        if (!(it.mask & TVIF_STATE)) return;
        if (it.stateMask & TVIS_EXPANDED) item->setExpanded((it.state & TVIS_EXPANDED) != 0);
        if (it.stateMask & TVIS_SELECTED) item->setSelected((it.state & TVIS_SELECTED) != 0);
        // With state 0x2000 the shift gives 2 and the box is ticked; any other index clears it.
        // Unless signals are blocked, as in insert, a change made here reaches checkChanged.
        if ((it.stateMask & TVIS_STATEIMAGEMASK) && (style_ & TVS_CHECKBOXES))
            item->setCheckState(0, ((it.state & TVIS_STATEIMAGEMASK) >> 12) == 2 ? Qt::Checked : Qt::Unchecked);
    }

    // A check box ticked or cleared, by the person or by a message: the owner is told,
    // as the system's tree view tells it, once per change.
    void checkChanged(QTreeWidgetItem* item) {
        if (!(style_ & TVS_CHECKBOXES) || !items_.contains(item)) return;
        const bool checked = item->checkState(0) == Qt::Checked;
        // itemChanged also fires for new text, tooltips and data, so the state last told is
        // compared to let only real changes through.
        if (item->data(0, kCheckedRole).toBool() == checked) return;
        // Stored before the owner is told. This setData fires itemChanged again, and the nested
        // call finds the two states equal and returns, so the owner hears of the change once.
        item->setData(0, kCheckedRole, checked);
        // The new state comes before the old one: a box just ticked sends index 2, then index 1.
        NMTVITEMCHANGE change{{m_hWnd, static_cast<UINT_PTR>(id_), TVN_ITEMCHANGED},
                              TVIF_STATE,
                              handleOf(item),
                              INDEXTOSTATEIMAGEMASK(checked ? 2 : 1),
                              INDEXTOSTATEIMAGEMASK(checked ? 1 : 2),
                              static_cast<LPARAM>(item->data(0, kDataRole).toLongLong())};
        if (owner_ && owner_->m_hWnd)
            ::SendMessage(owner_->m_hWnd, WM_NOTIFY, static_cast<WPARAM>(id_), reinterpret_cast<LPARAM>(&change));
    }

    QPointer<QTreeWidget> tree_;
    CWnd* owner_;
    int id_;
    DWORD style_;
    // Every item insert has added and remove has not yet taken away; a handle is followed only if
    // its address is in here.
    QSet<QTreeWidgetItem*> items_;
};

}  // namespace

// The caller owns the returned window object, while the tree is only pointed to.
std::unique_ptr<CWnd> CreateQtTreeView(QTreeWidget* tree, CWnd* owner, const DialogControl& control) {
    auto wnd = std::make_unique<TreeViewWnd>(tree, owner, control);
    wnd->Register();
    return wnd;
}
