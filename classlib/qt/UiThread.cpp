#include "classlib/ui/UiThread.h"

#include "classlib/core/CWnd.h"
#include "classlib/qt/QtWindow.h"
#include "classlib/queues/MessageQueue.h"

#include <QApplication>
#include <QEvent>
#include <QElapsedTimer>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QTranslator>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace {

std::atomic<DWORD> uiThreadNumber{0};
std::atomic<bool> pumpScheduled{false};
QPointer<QObject> pumpContext;
QTimer* timerWake = nullptr;

std::mutex& widgetMutex() {
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}
std::map<HWND, QWidget*>& widgets() {
    static auto* map = new std::map<HWND, QWidget*>;
    return *map;
}

std::atomic<bool> waitingForWorker{false};

// Serves the queue, then arms a timer for the next window timer that falls due.
void pump() {
    pumpScheduled = false;
    if (waitingForWorker) {
        // Posted messages and window timers wait for the end of the pause (below).
        if (timerWake) timerWake->start(5);
        return;
    }
    std::shared_ptr<MessageQueue> queue = MessageQueue::Current();
    queue->ProcessPending();
    const auto due = queue->NextTimerDue();
    if (due == MessageQueue::Clock::time_point::max() || !timerWake) return;
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - MessageQueue::Clock::now()).count();
    timerWake->start(static_cast<int>(wait < 0 ? 0 : wait + 1));
}

void schedulePump() {
    if (pumpScheduled.exchange(true) || !pumpContext) return;
    QMetaObject::invokeMethod(pumpContext, &pump, Qt::QueuedConnection);
}

// Keeps the close box from asking again while the pause it may have asked for is made.
class CloseDeferral : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Close) return false;
        event->ignore();
        return true;
    }
};

// While this thread waits for a worker to reach its safe point (a cancel request pauses
// the backup there), the windows go on painting and Qt's own timers run. Input waits
// for the end of the pause, and so do the queue's posted messages, window timers and
// close requests: their handlers would re-enter the code that asked for the pause (a
// click on cancel, a sheet's timer that polls the engine).
void paintWhileWaitingForWorker() {
    if (!UiThread::IsUiThread() || waitingForWorker.exchange(true)) return;
    CloseDeferral closeDeferral;
    QCoreApplication::instance()->installEventFilter(&closeDeferral);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QCoreApplication::instance()->removeEventFilter(&closeDeferral);
    waitingForWorker = false;
}

// The few texts of Qt's file dialogs that its French translations lack (the type
// column's kinds); asked after those translations.
class MissingFrenchQtTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char* context, const char* source, const char*, int) const override {
        if (std::strcmp(context, "QAbstractFileIconProvider") != 0) return QString();
        if (std::strcmp(source, "Folder") == 0) return QStringLiteral("Dossier");
        if (std::strcmp(source, "Drive") == 0) return QStringLiteral("Lecteur");
        if (std::strcmp(source, "Shortcut") == 0) return QStringLiteral("Lien");
        return QString();
    }
    bool isEmpty() const override { return false; }
};

// Qt's own texts (standard buttons, file dialogs, the edit boxes' menus) in French
// whatever the user's locale, as the rest of the program: the library's windows are French.
void loadFrenchQtTexts() {
    const QLocale french(QLocale::French, QLocale::France);
    QLocale::setDefault(french);
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(french, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
    QCoreApplication::installTranslator(new MissingFrenchQtTexts(QCoreApplication::instance()));
}

}  // namespace

void UiThread::Init() {
    if (uiThreadNumber != 0) return;
    // Only the thread that runs Qt becomes the user-interface thread.
    if (QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread()) return;
    if (!QCoreApplication::instance()) {
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
            setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "zav";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);  // lives as long as the process
    }
    uiThreadNumber = MessageQueue::CurrentThreadNumber();
    loadFrenchQtTexts();
    pumpContext = QCoreApplication::instance();
    timerWake = new QTimer(QCoreApplication::instance());
    timerWake->setSingleShot(true);
    QObject::connect(timerWake, &QTimer::timeout, &pump);
    MessageQueue::Current()->SetWaker(&schedulePump);
    CWnd::SetSuspendWaitHook(&paintWhileWaitingForWorker);
    schedulePump();
}

bool UiThread::IsUiThread() { return uiThreadNumber == MessageQueue::CurrentThreadNumber(); }

bool UiThread::ProcessEvents(int ms, const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        MessageQueue::Current()->ProcessPending();
        if (done && done()) return true;
        if (clock.elapsed() >= ms) return done ? done() : true;
        QThread::msleep(1);
    }
}

void UiThread::RunOnUiThread(const std::function<void()>& function) {
    if (IsUiThread() || !pumpContext) {
        function();
        return;
    }
    QMetaObject::invokeMethod(pumpContext, function, Qt::BlockingQueuedConnection);
}

void QtSetWidget(HWND window, QWidget* widget) {
    std::lock_guard<std::mutex> lock(widgetMutex());
    if (widget)
        widgets()[window] = widget;
    else
        widgets().erase(window);
}

QWidget* QtWidget(HWND window) {
    std::lock_guard<std::mutex> lock(widgetMutex());
    auto it = widgets().find(window);
    return it == widgets().end() ? nullptr : it->second;
}
