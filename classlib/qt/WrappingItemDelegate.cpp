/*
 * Draws and measures view items whose text wraps to the column. The style draws the item without
 * its text, and paint then draws the text itself from a layout. Both paint and sizeHint break
 * lines through layOut, so the row height follows the same wrapping rule as the drawing.
 */
#include "classlib/qt/WrappingItemDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QTextLayout>
#include <QTreeView>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMargin = 3;  // each side of the text, as the style's item margin

// Lays the text out in lines no wider than width; returns the height used.
qreal layOut(QTextLayout& layout, int width) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // At least one pixel, since the margins and an icon can take more than a narrow column
        // has.
        line.setLineWidth(std::max(width, 1));
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

int columnWidth(const QStyleOptionViewItem& option, const QModelIndex& index) {
    // While a size is being asked for, option.rect need not hold the cell's width yet, so a tree
    // view is asked for its column's width.
    if (const auto* tree = qobject_cast<const QTreeView*>(option.widget)) return tree->columnWidth(index.column());
    return option.rect.width();
}

}  // namespace

int WrappingItemDelegate::TextHeight(const QString& text, const QFont& font, int width) {
    QTextLayout layout(text, font);
    return static_cast<int>(std::ceil(layOut(layout, width)));
}

void WrappingItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QString text = item.text;
    // With the text emptied the style still draws background, selection and icon, but no
    // single-line text under the wrapped one.
    item.text.clear();
    const QStyle* style = item.widget ? item.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);

    QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &item, item.widget);
    if (area.width() <= 0) area = item.rect;
    area.adjust(kMargin, 0, -kMargin, 0);
    QTextLayout layout(text, item.font);
    const qreal height = layOut(layout, area.width());
    painter->save();
    const bool selected = (item.state & QStyle::State_Selected) != 0;
    painter->setPen(item.palette.color(item.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled,
                                       selected ? QPalette::HighlightedText : QPalette::Text));
    // Centres the text, but a text taller than the cell starts at its top: in a cell of 40, a
    // height of 16 starts 12 lower, a height of 50 starts at 0.
    const qreal top = area.top() + std::max<qreal>(0, (area.height() - height) / 2);
    layout.draw(painter, QPointF(area.left(), top));
    painter->restore();
}

QSize WrappingItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QSize base = QStyledItemDelegate::sizeHint(option, index);
    // A column of 200 leaves 194 for the text; an icon 16 wide takes 22 more, which leaves 172.
    int textWidth = columnWidth(option, index) - 2 * kMargin;
    if (item.features & QStyleOptionViewItem::HasDecoration) textWidth -= item.decorationSize.width() + 2 * kMargin;
    const int height = TextHeight(item.text, item.font, textWidth) + 2;
    // The wrapped text can only make the row taller than the style's own hint, so icons keep their
    // room.
    return QSize(base.width(), std::max(base.height(), height));
}
