/*
 * Translates between Windows paths and the POSIX form shown on the desktop, with PathMap doing the
 * mapping. While enabled is false, or when a path has no mapping, text passes through without
 * translation. Path boxes are registered by template and control id, then marked on the widget
 * itself.
 */
#include "classlib/ui/PathText.h"

#include "classlib/ui/QtText.h"
#include "platform/PathMap.h"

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
// Allocated once and not freed, so it outlives static destruction. Callers hold boxesMutex while
// they use it.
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
    // Only text starting with "/" is taken as POSIX; a typed Windows path is kept.
    if (!enabled || !shown.startsWith(u'/')) return Chaine(QtToCp1252(shown).c_str());
    Chaine windows;
    if (!PathMap::FromPosix(shown.toStdString(), windows)) return Chaine(QtToCp1252(shown).c_str());
    // A trailing slash (a directory typed as such) keeps its separator.
    if (shown.size() > 1 && shown.endsWith(u'/') && !windows.IsEmpty() && windows[windows.Length() - 1] != '\\')
        windows += "\\";
    return windows;
}

QString ShownText(const QString& text) {
    // Without ":\" there is no drive path to translate, so PathMap is not asked.
    if (!enabled || !text.contains(QStringLiteral(":\\"))) return text;
    return QString::fromStdString(PathMap::ShownText(text.toStdString()));
}

}  // namespace PathText
