#include "classlib/ui/CFileDialog.h"

#include "classlib/ui/FocusReturn.h"
#include "classlib/ui/QtText.h"
#include "classlib/ui/ScriptedUser.h"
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
    static constexpr int kSizeColumn = 1;
    static constexpr int kDateColumn = 3;
};

// The picker of the class library: Qt's own dialog (its texts are French), sizes and
// dates French too, each detail column as wide as its texts so that none is cut.
void prepareFileDialog(QFileDialog& dialog, QFileDialog::Options options) {
    dialog.setOptions(options | QFileDialog::DontUseNativeDialog);
    dialog.setProxyModel(new LocalisedFileDetails(&dialog));
    dialog.setViewMode(QFileDialog::Detail);
    if (auto* tree = dialog.findChild<QTreeView*>()) {
        QHeaderView* header = tree->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    dialog.resize(dialog.sizeHint().expandedTo(QSize(760, 460)));
}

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

QString toPosix(const Chaine& windowsPath) {
    std::string posix;
    if (windowsPath.IsEmpty() || !PathMap::ToPosix(windowsPath.c_str(), posix)) return QString();
    return QString::fromStdString(posix);
}

bool fromPosix(const QString& posix, Chaine& windowsPath) {
    return !posix.isEmpty() && PathMap::FromPosix(posix.toStdString(), windowsPath);
}

}  // namespace

CFileDialog::CFileDialog(BOOL openFileDialog, LPCTSTR defaultExtension, LPCTSTR fileName, DWORD flags, LPCTSTR filter,
                         CWnd*, DWORD, BOOL)
    : open_(openFileDialog != FALSE),
      defaultExtension_(defaultExtension ? defaultExtension : ""),
      fileName_(fileName ? fileName : ""),
      filter_(filter ? filter : "") {
    m_ofn.Flags = flags;
}

std::vector<std::pair<Chaine, Chaine>> CFileDialog::ParseFilter(const Chaine& filter) {
    std::vector<std::pair<Chaine, Chaine>> pairs;
    const std::string text = filter.Str();
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = text.find('|', start);
        if (bar == std::string::npos) {
            if (start < text.size()) parts.push_back(text.substr(start));
            break;
        }
        parts.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty()) break;  // the "||" end
        pairs.emplace_back(Chaine(parts[i]), Chaine(parts[i + 1]));
    }
    return pairs;
}

// A label that already shows its patterns ("Fichiers compressés (*.zip)") shows them once.
std::vector<Chaine> CFileDialog::NameFilters(const Chaine& filter) {
    std::vector<Chaine> filters;
    for (auto [label, patterns] : ParseFilter(filter)) {
        label.TrimRight();
        const Chaine shown = "(" + patterns + ")";
        if (label.Length() >= shown.Length() && label.Right(shown.Length()) == shown) {
            label = label.Left(label.Length() - shown.Length());
            label.TrimRight();
        }
        patterns.Replace(";", " ");
        patterns.Replace("*.*", "*");
        filters.push_back(label + " (" + patterns + ")");
    }
    return filters;
}

std::intptr_t CFileDialog::DoModal() {
    Chaine chosen;
    bool confirmed = false;
    if (ScriptedUser* user = ScriptedUser::Current()) {
        ScriptedUser::Request request{open_ ? ScriptedUser::Request::OpenFile : ScriptedUser::Request::SaveFile,
                                      Chaine(m_ofn.lpstrTitle ? m_ofn.lpstrTitle : ""),
                                      Chaine(),
                                      m_ofn.Flags,
                                      fileName_,
                                      filter_,
                                      defaultExtension_};
        confirmed = user->AskFile(request, chosen);
    } else {
        UiThread::Init();
        QStringList filters;
        for (const Chaine& nameFilter : NameFilters(filter_)) filters << QtFromCp1252(nameFilter);
        const QString initial = toPosix(fileName_);
        UiThread::RunOnUiThread([&] {
            const FocusReturn focusReturn;
            const QString title = QtFromCp1252(m_ofn.lpstrTitle);
            QFileDialog::Options options;
            if (!(m_ofn.Flags & OFN_OVERWRITEPROMPT)) options |= QFileDialog::DontConfirmOverwrite;
            const QString result = runFileDialog(open_, title, initial, filters.join(";;"), options);
            confirmed = fromPosix(result, chosen);
        });
    }
    if (!confirmed) return IDCANCEL;
    // As the system does, a name typed without extension receives the default one.
    if (!defaultExtension_.IsEmpty() && chosen.GetExtension().IsEmpty()) chosen += "." + defaultExtension_;
    path_ = chosen;
    return IDOK;
}

bool AfxSelectFolder(Chaine& path, const Chaine& title, CWnd*) {
    if (ScriptedUser* user = ScriptedUser::Current()) {
        ScriptedUser::Request request{ScriptedUser::Request::Folder, title, Chaine(), 0, path, Chaine(), Chaine()};
        return user->AskFolder(request, path);
    }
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
        Chaine windows;
        if (fromPosix(folder, windows)) {
            path = windows;
            chosen = true;
        }
    });
    return chosen;
}
