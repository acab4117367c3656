/*
 * Drives windows from a program: controls are found by id and clicked, filled or read, keys are
 * sent as Qt events, and windows or dialog templates are saved as pictures. A script given to
 * OnNextWindow or OnNextDialog waits in a single shared slot guarded by a mutex, so it must be set
 * before the window opens. WindowShown takes it out and queues it on Qt's event loop.
 */
#include "classlib/qt/UiHarness.h"

#include "classlib/core/ResourceChain.h"
#include "classlib/qt/DialogWindow.h"
#include "classlib/qt/QtText.h"
#include "classlib/qt/QtWindow.h"
#include "classlib/ui/UiThread.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <mutex>

namespace {

// Allocated on first use and never deleted, as is the script slot below, so both stay usable while
// other statics are destroyed at exit.
std::mutex& scriptMutex() {
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}
std::function<void(CWnd&)>& nextScript() {
    static auto* script = new std::function<void(CWnd&)>;
    return *script;
}

void windowShown(CWnd* window) { UiHarness::WindowShown(window); }

// A dialog that only shows a template, for pictures of it.
class TemplatePreview : public CDialog {
public:
    explicit TemplatePreview(UINT id) : CDialog(id) {}
    bool Build(QWidget* container) { return DialogWindow::Build(*this, container, nullptr); }
};

}  // namespace

// There is one slot, so a second call before a window is shown replaces the waiting script.
void UiHarness::OnNextWindow(std::function<void(CWnd&)> script) {
    CDialog::SetShownHook(&windowShown);
    std::lock_guard<std::mutex> lock(scriptMutex());
    nextScript() = std::move(script);
}

void UiHarness::OnNextDialog(std::function<void(CDialog&)> script) {
    // If the next window is not a dialog, the script is used up without being run.
    OnNextWindow([script = std::move(script)](CWnd& window) {
        if (auto* dialog = dynamic_cast<CDialog*>(&window)) script(*dialog);
    });
}

void UiHarness::WindowShown(CWnd* window) {
    std::function<void(CWnd&)> script;
    {
        std::lock_guard<std::mutex> lock(scriptMutex());
        // The swap empties the slot, so a script runs for one window only. The lock ends with this
        // block, which leaves the script free to set the next one.
        script.swap(nextScript());
    }
    if (!script) return;
    // The timer keeps the handle, not the pointer: the window is looked up again when the script
    // is due, and the script is dropped if none is found.
    const HWND handle = window->m_hWnd;
    // Runs from the modal loop, once the window's exec has started.
    QTimer::singleShot(0, QCoreApplication::instance(), [script, handle] {
        if (CWnd* target = CWnd::FromHandle(handle)) script(*target);
    });
}

bool UiHarness::Click(CWnd& window, int id) {
    CWnd* control = window.GetDlgItem(id);
    if (!control || !control->IsWindowEnabled()) return false;
    control->SendMessage(BM_CLICK);
    return true;
}

bool UiHarness::Type(CWnd& window, int id, const char* text) {
    CWnd* control = window.GetDlgItem(id);
    if (!control || !control->IsWindowEnabled()) return false;
    // Sets the whole text in one step, whereas TypeKeys sends it key by key.
    control->SetWindowText(text);
    return true;
}

Chaine UiHarness::Text(CWnd& window, int id) {
    CWnd* control = window.GetDlgItem(id);
    return control ? control->GetWindowTextChaine() : Chaine();
}

bool UiHarness::IsEnabled(CWnd& window, int id) {
    CWnd* control = window.GetDlgItem(id);
    return control && control->IsWindowEnabled();
}

bool UiHarness::IsVisible(CWnd& window, int id) {
    CWnd* control = window.GetDlgItem(id);
    return control && control->IsWindowVisible();
}

void UiHarness::PressKey(CWnd& window, int qtKey, int modifiers, const char* text) {
    QWidget* widget = Widget(window);
    if (!widget) return;
    // focusWidget gives the child that has the focus within this window, even when the window is
    // not the active one.
    QWidget* target = widget->focusWidget() ? widget->focusWidget() : widget;
    const auto keyModifiers = Qt::KeyboardModifiers::fromInt(modifiers);
    const QString typed = QString::fromUtf8(text ? text : "");
    QKeyEvent press(QEvent::KeyPress, qtKey, keyModifiers, typed);
    QKeyEvent release(QEvent::KeyRelease, qtKey, keyModifiers, typed);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
}

void UiHarness::TypeKeys(CWnd& window, const char* utf8) {
    for (const QChar c : QString::fromUtf8(utf8 ? utf8 : "")) {
        // Qt's letter keys have the codes of the capitals, so 'a' is sent as key 65 with the text
        // "a". A digit such as '7' goes out as Key_unknown and is carried by its text alone.
        const int key = c.isLetter() ? QChar(c.toUpper()).unicode()
                        : c == u' '  ? int(Qt::Key_Space)
                                     : int(Qt::Key_unknown);
        PressKey(window, key, 0, QString(c).toUtf8().constData());
    }
}

bool UiHarness::WaitUntil(const std::function<bool()>& done, int ms) {
    UiThread::Init();
    return UiThread::ProcessEvents(ms, done);
}

QWidget* UiHarness::Widget(CWnd& window, int id) {
    if (id == 0) return QtWidget(window.m_hWnd);
    CWnd* control = window.GetDlgItem(id);
    return control ? QtWidget(control->m_hWnd) : nullptr;
}

bool UiHarness::SaveAsPng(CWnd& window, const std::string& path) {
    QWidget* widget = Widget(window);
    // grab paints the widget into a pixmap, so the window need not be visible on screen.
    return widget && widget->grab().save(QString::fromStdString(path), "PNG");
}

bool UiHarness::RenderTemplate(UINT templateId, const std::string& path, std::string* error) {
    UiThread::Init();
    const DialogTemplate* dialog = AfxFindDialogTemplate(templateId);
    if (!dialog) {
        if (error) *error = "template " + std::to_string(templateId) + " not found";
        return false;
    }
    TemplatePreview preview(templateId);
    auto* widget = new QWidget;  // owned by the preview's window from Build on
    QWidget& container = *widget;
    container.setAutoFillBackground(true);
    if (!preview.Build(widget)) {
        delete widget;
        if (error) *error = "template " + std::to_string(templateId) + " cannot be built";
        return false;
    }
    const QPixmap client = container.grab();
    // WS_CAPTION is made of two style bits, so both are compared; a plain non-zero test would also
    // accept a dialog that has only a border.
    const bool captioned = (dialog->style & WS_CAPTION) == WS_CAPTION && !dialog->caption.empty();
    const int bar = captioned ? 22 : 0;
    // Leaves a one-pixel frame on each side: a 300 by 200 client area with a title bar gives a
    // picture of 302 by 224, with the client drawn from row 23.
    QPixmap picture(client.width() + 2, client.height() + bar + 2);
    picture.fill(QColor(96, 96, 96));
    QPainter painter(&picture);
    if (captioned) {
        painter.fillRect(1, 1, client.width(), bar, QColor(0, 84, 166));
        QFont font = container.font();
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRect(8, 1, client.width() - 8, bar), Qt::AlignVCenter | Qt::AlignLeft,
                         QtFromUtf8(dialog->caption));
    }
    painter.drawPixmap(1, 1 + bar, client);
    // The painter must let go of the picture before it is saved.
    painter.end();
    const bool saved = picture.save(QString::fromStdString(path), "PNG");
    if (!saved && error) *error = "cannot write " + path;
    return saved;
}
