/*
 * Measures texts in a list box's own font and keeps its horizontal extent as a property on the Qt
 * widget, so the value goes away with the widget.
 */
#include "classlib/ui/ListBoxExtent.h"

#include "classlib/qt/QtText.h"
#include "classlib/qt/QtWindow.h"
#include "classlib/ui/UiThread.h"

#include <QFontMetrics>
#include <QListWidget>

namespace {
constexpr const char* kExtentProperty = "zavHorizontalExtent";

// Null when the handle has no widget or another kind of widget; callers then answer 0 or do
// nothing.
QListWidget* listOf(const CWnd& listBox) { return qobject_cast<QListWidget*>(QtWidget(listBox.m_hWnd)); }
}  // namespace

int ListBoxTextExtent(const CWnd& listBox, const Chaine& text) {
    QListWidget* list = listOf(listBox);
    if (!list) return 0;
    return QFontMetrics(list->font()).horizontalAdvance(QtFromCp1252(text));
}

void SetListBoxHorizontalExtent(CWnd& listBox, int width) {
    QListWidget* list = listOf(listBox);
    if (!list) return;
    // Kept for the getter; scrolling itself follows Qt's item widths.
    list->setProperty(kExtentProperty, width);
    // Items wider than the view scroll sideways, as the extent asks.
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
}

int GetListBoxHorizontalExtent(const CWnd& listBox) {
    QListWidget* list = listOf(listBox);
    return list ? list->property(kExtentProperty).toInt() : 0;
}
