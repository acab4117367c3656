/*
 * Builds and tears down the state shared by the backup window tests, and hands scripts to dialogs
 * by template id. SetUp starts the user-interface thread, attaches the module and checks the
 * installation before it creates the application object. TearDown deletes whatever app points to
 * by then, so a test may put its own object there. OnTemplate queues a script and installs
 * TemplateHook, which uses up the first entry with the shown dialog's template id and leaves other
 * windows to UiHarness. A mutex guards the queue.
 */
#include "BackupUiSupport.h"

#include "classlib/qt/UiHarness.h"
#include "classlib/ui/UiThread.h"
#include "foundation/ModuleEntry.h"
#include "host/inet/ESaveInetFile.h"
#include "platform/Win32.h"

#include <QTimer>
#include <QCoreApplication>

#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

namespace backupui {

void BackupUiTest::SetUp() {
    UiThread::Init();
    ASSERT_TRUE(DllMain(ZAVSaveRestoreInstance(), DLL_PROCESS_ATTACH, nullptr));
    ASSERT_TRUE(inst.Ok()) << inst.Error().Str();
    app = new CWinApp("Appli");
}

void BackupUiTest::TearDown() {
    delete app;
    app = nullptr;
}

Chaine BackupUiTest::Today() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return Chaine::Format("%04d%02d%02d", int(now.wYear), int(now.wMonth), int(now.wDay));
}

void BackupUiTest::Picture(CWnd& window, const std::string& name) {
    const std::filesystem::path dir = std::filesystem::path(ZAV_BUILD_DIR) / "screenshots" / "backup_ui";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(UiHarness::SaveAsPng(window, (dir / (name + ".png")).string())) << name;
}

void BackupUiTest::SetOnlineAccount(const Chaine& account) {
    ESaveInetConfig config;
    config.AccountId = account;
    config.AccountData = account.IsEmpty() ? Chaine() : Chaine("donnees");
    ASSERT_TRUE(ESaveInetFile("").Write(config));
}

namespace {

struct Pending {
    UINT id;
    std::function<void(CWnd&)> script;
};
std::mutex pendingMutex;
std::vector<Pending> pending;

// Shown windows of a pending template get their script (run from the modal loop, as the
// harness does); any other window goes on to the harness.
void TemplateHook(CWnd* window) {
    if (auto* dialog = dynamic_cast<CDialog*>(window)) {
        // The script is moved out under the lock and run after its release, so a script may itself
        // call OnTemplate without blocking on pendingMutex.
        std::function<void(CWnd&)> script;
        {
            std::lock_guard<std::mutex> lock(pendingMutex);
            for (auto it = pending.begin(); it != pending.end(); ++it) {
                if (it->id != dialog->TemplateId()) continue;
                script = std::move(it->script);
                pending.erase(it);
                break;
            }
        }
        if (script) {
            // The timer keeps the handle, not the pointer: the window may be gone when the event
            // loop gets there, and the script is skipped if no window is found for the handle.
            const HWND handle = window->m_hWnd;
            QTimer::singleShot(0, QCoreApplication::instance(), [script, handle] {
                if (CWnd* target = CWnd::FromHandle(handle)) script(*target);
            });
            return;
        }
    }
    UiHarness::WindowShown(window);
}

}  // namespace

void OnTemplate(UINT id, std::function<void(CWnd&)> script) {
    {
        std::lock_guard<std::mutex> lock(pendingMutex);
        pending.push_back({id, std::move(script)});
    }
    CDialog::SetShownHook(&TemplateHook);
}

bool WaitFor(const std::function<bool()>& done, int ms) { return UiHarness::WaitUntil(done, ms); }

}  // namespace backupui
