/*
 * Describes the program's visible windows as lines of text, on request through a directory.
 * StartIfAsked starts a timer that polls for a request; answer reads and removes it, then has
 * describe write one report for all visible top-level windows. Each line opens with a keyword such
 * as "text", "edit", "tree" or "item", which a reader can split on. The finished report appears
 * under its final name last, so its presence means the answer is complete.
 */
#include "GuiReport.h"

#include "classlib/qt/QtText.h"
#include "classlib/qt/TextFit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextStream>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>

#include <cstdlib>

namespace GuiReport {

namespace {

QString visibleText(const QWidget* widget) {
    // The types tried here are the ones whose own text is reported; any other widget gives an
    // empty string, which describe leaves out.
    if (const auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
    // Buttons and group titles show their '&' as an underline: the report gives what shows.
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) return QtWithoutMnemonics(button->text());
    if (const auto* group = qobject_cast<const QGroupBox*>(widget)) return QtWithoutMnemonics(group->title());
    return QString();
}

// A tree view's items, each with its depth and check box: "tree 1 [x] text".
void describeTree(QTextStream& out, const QTreeWidgetItem* item, int depth) {
    // An item without a check box gets no mark at all, which differs from the "[ ] " of a clear
    // one.
    const bool checkable = (item->flags() & Qt::ItemIsUserCheckable) != 0;
    out << "tree " << depth << " "
        << (!checkable                           ? ""
            : item->checkState(0) == Qt::Checked ? "[x] "
                                                 : "[ ] ")
        << item->text(0) << "\n";
    // Children follow their parent one level deeper, whether or not the branch is expanded.
    for (int i = 0; i < item->childCount(); ++i) describeTree(out, item->child(i), depth + 1);
}

void describe(QTextStream& out, QWidget* window) {
    out << "window " << window->windowTitle() << "\n";
    // Focus may lie in another window, so it is reported under the window that holds it.
    if (QWidget* focus = QApplication::focusWidget(); focus && focus->window() == window)
        out << "focus " << focus->metaObject()->className() << " " << focus->property("zavControlId").toInt() << " "
            << visibleText(focus) << "\n";
    out << "font-has-eacute " << (QFontMetrics(window->font()).inFont(QChar(0xE9)) ? "yes" : "no") << "\n";
    for (const QWidget* child : window->findChildren<const QWidget*>()) {
        // Tested relative to the window: controls hidden inside it, directly or through a hidden
        // parent, are left out.
        if (!child->isVisibleTo(window)) continue;
        const QString text = visibleText(child);
        // Line breaks become spaces here and below, because a report line holds one record.
        if (!text.isEmpty()) out << "text " << QString(text).replace(u'\n', u' ') << "\n";
        // displayText is what the box shows, so a password box reports its mask characters and not
        // the password.
        if (const auto* edit = qobject_cast<const QLineEdit*>(child))
            out << "edit " << edit->property("zavControlId").toInt() << " " << edit->displayText() << "\n";
        if (const auto* combo = qobject_cast<const QComboBox*>(child))
            out << "edit " << combo->property("zavControlId").toInt() << " " << combo->currentText() << "\n";
        if (const auto* box = qobject_cast<const QPlainTextEdit*>(child))
            out << "edit " << box->property("zavControlId").toInt() << " "
                << QString(box->toPlainText()).replace(u'\n', u' ') << "\n";
        // The zavTree property separates real tree views from tree widgets used as tables. A table
        // row is written as one "item" line with its cells joined, for example "a | b".
        if (const auto* tree = qobject_cast<const QTreeWidget*>(child); tree && tree->property("zavTree").toBool())
            for (int row = 0; row < tree->topLevelItemCount(); ++row) describeTree(out, tree->topLevelItem(row), 0);
        else if (tree)
            for (int row = 0; row < tree->topLevelItemCount(); ++row) {
                QStringList cells;
                for (int column = 0; column < tree->columnCount(); ++column)
                    cells << tree->topLevelItem(row)->text(column);
                out << "item " << cells.join(QStringLiteral(" | ")) << "\n";
            }
        if (const auto* list = qobject_cast<const QListWidget*>(child))
            for (int row = 0; row < list->count(); ++row) out << "item " << list->item(row)->text() << "\n";
    }
    for (const TextFit::ClippedControl& cut : TextFit::Clipped(window)) {
        // The window itself can be among the clipped ones and is kept; its hidden controls are
        // not.
        if (!cut.widget->isVisibleTo(window) && cut.widget != window) continue;
        out << "clipped " << cut.id << " " << QString(cut.text).replace(u'\n', u' ') << " needs " << cut.needed.width()
            << "x" << cut.needed.height() << " has " << cut.given.width() << "x" << cut.given.height() << "\n";
    }
}

void answer(const QString& directory) {
    QFile request(directory + QStringLiteral("/request"));
    if (!request.exists() || !request.open(QIODevice::ReadOnly)) return;
    const QString name = QString::fromUtf8(request.readAll()).trimmed();
    request.close();
    // A request still being written reads empty: it is answered at the next tick.
    if (name.isEmpty()) return;
    // Removed before the name is checked, so a refused request is not read again at each tick.
    request.remove();
    // A slash could lead the report out of the directory, so such a name gets no answer.
    if (name.contains(u'/')) return;
    // Written under a temporary name, so that a reader waiting for the .txt file never finds it
    // half written.
    QFile report(directory + u'/' + name + QStringLiteral(".txt.part"));
    if (!report.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    QTextStream out(&report);
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible()) describe(out, window);
    out.flush();
    report.close();
    // The picture is saved before the report gets its final name, so it is not still being written
    // when the .txt file appears.
    if (QWidget* active = QApplication::activeWindow())
        active->grab().save(directory + u'/' + name + QStringLiteral(".png"));
    // QFile::rename refuses to replace an existing file, so a report left by an earlier request of
    // the same name has to go first.
    QFile::remove(directory + u'/' + name + QStringLiteral(".txt"));
    report.rename(directory + u'/' + name + QStringLiteral(".txt"));
}

}  // namespace

void StartIfAsked() {
    const char* directory = std::getenv("ZAV_GUI_REPORT_DIR");
    if (!directory || !*directory) return;
    // Owned by the application object, which must exist by now. The timer runs on the interface
    // thread, so widgets are read where they live, and it also fires while a modal window runs its
    // event loop.
    auto* timer = new QTimer(QCoreApplication::instance());
    const QString where = QString::fromLocal8Bit(directory);
    QObject::connect(timer, &QTimer::timeout, [where] { answer(where); });
    timer->start(100);
}

}  // namespace GuiReport
