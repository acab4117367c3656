/*
 * Shows Qt's file and folder pickers and hands the choice back as a Windows path. Both entry
 * functions start Qt, convert the Windows-1252 title and the starting path, run the picker on the
 * user interface thread and map the chosen path back. The work inside RunOnUiThread writes to the
 * caller's variables by reference, so that call must not return before the work is done.
 * Cancelling, or choosing a path with no Windows form, gives false.
 */
#include "classlib/ui/CFileDialog.h"
#include "classlib/ui/SystemDialogs.h"

#include "classlib/qt/FocusReturn.h"
#include "classlib/qt/QtText.h"
#include "classlib/ui/UiThread.h"
#include "platform/PathMap.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QTreeView>

namespace {

// Qt's file model writes sizes and dates in the C library's locale (English under
// LANG=C); the picker shows them in the user interface's locale, French, as the rest of
// its texts.
class LocalisedFileDetails : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Only the displayed text of two columns is replaced; icons, alignment and the other columns
    // pass through. The index belongs to this proxy and must be mapped to the source before the
    // file model is asked about it. Folders get an empty size.
    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid()) return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        switch (index.column()) {
        case kSizeColumn: return files->isDir(source) ? QString() : QLocale().formattedDataSize(files->size(source));
        case kDateColumn: return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
        default: return QIdentityProxyModel::data(index, role);
        }
    }

private:
    // Column numbers of QFileSystemModel, whose order is name, size, type, date.
    static constexpr int kSizeColumn = 1;
    static constexpr int kDateColumn = 3;
};

// The picker of the class library: Qt's own dialog (its texts are French), sizes and
// dates French too, each detail column as wide as its texts so that none is cut.
void prepareFileDialog(QFileDialog& dialog, QFileDialog::Options options) {
    // The proxy model and the tree looked up below exist only in Qt's own dialog, not in a native
    // one. setOptions replaces the whole set, hence the caller's options are merged in here.
    dialog.setOptions(options | QFileDialog::DontUseNativeDialog);
    dialog.setProxyModel(new LocalisedFileDetails(&dialog));
    dialog.setViewMode(QFileDialog::Detail);
    if (auto* tree = dialog.findChild<QTreeView*>()) {
        QHeaderView* header = tree->header();
        // The name column takes the spare width, so the last column must not stretch as well.
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    // Each dimension is raised separately: a hint of 600 x 500 gives 760 x 500.
    dialog.resize(dialog.sizeHint().expandedTo(QSize(760, 460)));
}

// Returns an empty string on cancel. Opening requires a file that exists, while saving accepts a
// new name.
QString runFileDialog(bool open, const QString& title, const QString& initial, const QString& filters,
                      QFileDialog::Options options) {
    QFileDialog dialog(nullptr, title, initial, filters);
    dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    prepareFileDialog(dialog, options);
    if (dialog.exec() != QDialog::Accepted) return QString();
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.first();
}

// An empty path, or one PathMap cannot convert, becomes an empty string, and the picker then
// starts in its default folder.
QString toPosix(const Chaine& windowsPath) {
    std::string posix;
    if (windowsPath.IsEmpty() || !PathMap::ToPosix(windowsPath.c_str(), posix)) return QString();
    return QString::fromStdString(posix);
}

// An empty string means the picker was cancelled; windowsPath is then not touched.
bool fromPosix(const QString& posix, Chaine& windowsPath) {
    return !posix.isEmpty() && PathMap::FromPosix(posix.toStdString(), windowsPath);
}

}  // namespace

bool SystemFileDialog(bool open, const Chaine& title, const Chaine& initialName, const Chaine& filter, DWORD flags,
                      Chaine& chosen) {
    UiThread::Init();
    QStringList filters;
    // Joined below with ";;", the separator QFileDialog expects: "A (*.a)" and "B (*.b)" become "A
    // (*.a);;B (*.b)".
    for (const Chaine& nameFilter : CFileDialog::NameFilters(filter)) filters << QtFromCp1252(nameFilter);
    const QString initial = toPosix(initialName);
    bool confirmed = false;
    UiThread::RunOnUiThread([&] {
        const FocusReturn focusReturn;
        QFileDialog::Options options;
        // Qt asks before overwriting unless told not to, whereas here the question is asked only
        // on request, so the missing flag is what sets an option.
        if (!(flags & OFN_OVERWRITEPROMPT)) options |= QFileDialog::DontConfirmOverwrite;
        const QString result = runFileDialog(open, QtFromCp1252(title), initial, filters.join(";;"), options);
        confirmed = fromPosix(result, chosen);
    });
    return confirmed;
}

bool SystemFolderDialog(Chaine& path, const Chaine& title) {
    UiThread::Init();
    bool chosen = false;
    const QString start = toPosix(path);
    UiThread::RunOnUiThread([&] {
        const FocusReturn focusReturn;
        QFileDialog dialog(nullptr, QtFromCp1252(title), start);
        dialog.setFileMode(QFileDialog::Directory);
        prepareFileDialog(dialog, QFileDialog::ShowDirsOnly);
        const QString folder = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                                   ? dialog.selectedFiles().first()
                                   : QString();
        // Converted into a local first, so that the caller's path keeps its value when the picker
        // is cancelled or the conversion fails.
        Chaine windows;
        if (fromPosix(folder, windows)) {
            path = windows;
            chosen = true;
        }
    });
    return chosen;
}
