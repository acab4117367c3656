// The items of a list view show their whole text: a text wider than its column wraps
// (at a blank when it can, else anywhere, as a long path must), and the row grows.
#pragma once

#include <QStyledItemDelegate>

class WrappingItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Height of a text laid out in a width, with the given font.
    static int TextHeight(const QString& text, const QFont& font, int width);
};
