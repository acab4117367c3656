#include "classlib/qt/PathText.h"

#include "classlib/qt/QtText.h"
#include "platform/PathMap.h"

#include <QEvent>
#include <QLineEdit>
#include <QVariant>
#include <QWidget>

#include <atomic>
#include <mutex>
#include <set>
#include <utility>

namespace PathText {

namespace {

std::atomic<bool> enabled{false};
std::mutex boxesMutex;
std::set<std::pair<int, int>>& boxes() {
    static auto* marked = new std::set<std::pair<int, int>>;
    return *marked;
}

bool toPosix(const QString& windows, std::string& posix) {
    const std::string cp1252 = QtToCp1252(windows);
    return PathMap::ToPosix(cp1252.c_str(), posix);
}

}  // namespace

void Enable(bool on) { enabled = on; }
bool Enabled() { return enabled; }

void MarkPathBox(int templateId, int controlId) {
    std::lock_guard<std::mutex> lock(boxesMutex);
    boxes().emplace(templateId, controlId);
}

bool IsPathBox(int templateId, int controlId) {
    std::lock_guard<std::mutex> lock(boxesMutex);
    return boxes().count({templateId, controlId}) != 0;
}

namespace {

// A path box that cannot show all of its path shows its end, the file name: the caret
// goes back to the end when the box loses the keyboard.
class EndShown : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusOut)
            if (auto* line = qobject_cast<QLineEdit*>(watched)) line->end(false);
        return false;
    }
};

}  // namespace

void SetPathBox(QWidget* edit) {
    if (!edit || IsPathBox(edit)) return;
    edit->setProperty("zavPathBox", true);
    auto* line = qobject_cast<QLineEdit*>(edit);
    if (!line) return;
    static EndShown* const endShown = new EndShown;  // shared by every box, lives with the process
    line->installEventFilter(endShown);
    // The whole path as the tooltip, for when the box is narrower than it.
    line->setToolTip(line->text());
    QObject::connect(line, &QLineEdit::textChanged, line, [line](const QString& text) { line->setToolTip(text); });
}

bool IsPathBox(const QWidget* edit) { return edit && edit->property("zavPathBox").toBool(); }

// A last name that the map refuses (a character Windows forbids, as in a proposed name
// made from a company "DUPONT <b>") is shown after its directory's POSIX form, and typed
// back after that directory's Windows form, so that the box never shows a Windows path.
QString ShownPath(const Chaine& windowsPath) {
    const QString text = QtFromCp1252(windowsPath.c_str());
    std::string posix;
    if (!enabled || windowsPath.IsEmpty()) return text;
    if (toPosix(text, posix)) return QString::fromStdString(posix);
    const qsizetype separator = text.lastIndexOf(u'\\');
    if (separator <= 0 || separator + 1 == text.size() || !toPosix(text.left(separator), posix)) return text;
    return QString::fromStdString(posix) + (posix.ends_with('/') ? "" : "/") + text.mid(separator + 1);
}

Chaine TypedPath(const QString& shown) {
    if (!enabled || !shown.startsWith(u'/')) return Chaine(QtToCp1252(shown).c_str());
    Chaine windows;
    if (!PathMap::FromPosix(shown.toStdString(), windows)) {
        const qsizetype slash = shown.lastIndexOf(u'/');
        if (slash > 0 && slash + 1 < shown.size() && PathMap::FromPosix(shown.left(slash).toStdString(), windows))
            return Chaine::JoinPath(windows, Chaine(QtToCp1252(shown.mid(slash + 1)).c_str()));
        return Chaine(QtToCp1252(shown).c_str());
    }
    // A trailing slash (a directory typed as such) keeps its separator.
    if (shown.size() > 1 && shown.endsWith(u'/') && !windows.IsEmpty() && windows[windows.Length() - 1] != '\\')
        windows += "\\";
    return windows;
}

namespace {

// A folder of an archive is named after its company and, in parentheses, its marker's
// path inside the archive ("DURAND SA (Dossiers\Durand\Durand.cpt)"): that relative
// path is shown with '/', as this system writes names.
QString withShownArchiveMarker(QString text) {
    if (!text.endsWith(QStringLiteral(".cpt)"), Qt::CaseInsensitive)) return text;
    const qsizetype open = text.lastIndexOf(QStringLiteral(" ("));
    if (open < 0 || text.mid(open).contains(QStringLiteral(":\\"))) return text;
    for (qsizetype i = open + 2; i < text.size(); ++i)
        if (text[i] == u'\\') text[i] = u'/';
    return text;
}

}  // namespace

// Through the map's own text rule, which also turns a progress line's file name (no
// drive in it) to '/'.
QString ShownText(const QString& text) {
    if (!enabled || text.isEmpty()) return text;
    return withShownArchiveMarker(QString::fromStdString(PathMap::ShownText(text.toStdString())));
}

}  // namespace PathText
