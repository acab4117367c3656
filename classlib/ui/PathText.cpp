#include "classlib/ui/PathText.h"

#include "classlib/ui/QtText.h"
#include "platform/PathMap.h"

#include <QVariant>
#include <QWidget>

#include <atomic>
#include <mutex>
#include <set>
#include <sys/stat.h>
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

bool exists(const std::string& posix) {
    struct stat st {};
    return ::stat(posix.c_str(), &st) == 0;
}

bool isDriveStart(const QString& text, qsizetype i) {
    if (i + 2 >= text.size() || !text[i].isLetter() || text[i].unicode() > 127) return false;
    if (text[i + 1] != u':' || text[i + 2] != u'\\') return false;
    return i == 0 || !(text[i - 1].isLetterOrNumber() || text[i - 1] == u'\\');
}

// Where a path that starts at start ends. A path may hold blanks: it runs over a blank
// only as far as the longer path exists on disk; a text that names no existing path
// ends at its first blank.
qsizetype pathEnd(const QString& text, qsizetype start) {
    static const QString stops = QStringLiteral("\r\n\t\"<>|*?()«»");
    qsizetype limit = start;
    while (limit < text.size() && !stops.contains(text[limit])) ++limit;
    auto trimmed = [&](qsizetype end) {
        while (end > start && QStringLiteral(".,;: ").contains(text[end - 1])) --end;
        return end;
    };
    qsizetype firstBlank = -1;
    for (qsizetype end = limit; end > start; --end) {
        if (end < limit && text[end] != u' ') continue;
        const qsizetype candidate = trimmed(end);
        std::string posix;
        if (candidate > start + 2 && toPosix(text.mid(start, candidate - start), posix) && exists(posix)) return candidate;
    }
    for (qsizetype i = start; i < limit; ++i)
        if (text[i] == u' ') {
            firstBlank = i;
            break;
        }
    return trimmed(firstBlank < 0 ? limit : firstBlank);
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

void SetPathBox(QWidget* edit) {
    if (edit) edit->setProperty("zavPathBox", true);
}

bool IsPathBox(const QWidget* edit) { return edit && edit->property("zavPathBox").toBool(); }

QString ShownPath(const Chaine& windowsPath) {
    const QString text = QtFromCp1252(windowsPath.c_str());
    std::string posix;
    if (!enabled || windowsPath.IsEmpty() || !toPosix(text, posix)) return text;
    return QString::fromStdString(posix);
}

Chaine TypedPath(const QString& shown) {
    if (!enabled || !shown.startsWith(u'/')) return Chaine(QtToCp1252(shown).c_str());
    Chaine windows;
    if (!PathMap::FromPosix(shown.toStdString(), windows)) return Chaine(QtToCp1252(shown).c_str());
    // A trailing slash (a directory typed as such) keeps its separator.
    if (shown.size() > 1 && shown.endsWith(u'/') && !windows.IsEmpty() && windows[windows.Length() - 1] != '\\')
        windows += "\\";
    return windows;
}

QString ShownText(const QString& text) {
    if (!enabled || !text.contains(QStringLiteral(":\\"))) return text;
    QString shown;
    qsizetype i = 0;
    while (i < text.size()) {
        if (!isDriveStart(text, i)) {
            shown += text[i++];
            continue;
        }
        const qsizetype end = pathEnd(text, i);
        std::string posix;
        if (end > i + 2 && toPosix(text.mid(i, end - i), posix)) {
            shown += QString::fromStdString(posix);
            i = end;
        } else {
            shown += text[i++];
        }
    }
    return shown;
}

}  // namespace PathText
