#include "BackupUiSupport.h"

#include "classlib/ui/UiHarness.h"
#include "classlib/ui/UiThread.h"
#include "foundation/ModuleEntry.h"
#include "host/inet/ESaveInetFile.h"
#include "platform/Win32.h"

#include <QTimer>
#include <QCoreApplication>

#include <filesystem>
#include <memory>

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

void OnTemplate(UINT id, std::function<void(CWnd&)> script) {
    auto shared = std::make_shared<std::function<void(CWnd&)>>(std::move(script));
    UiHarness::OnNextWindow([id, shared](CWnd& window) {
        auto* dialog = dynamic_cast<CDialog*>(&window);
        if (dialog && dialog->TemplateId() == id) {
            (*shared)(window);
            return;
        }
        OnTemplate(id, *shared);   // not this one: wait for the next window
    });
}

bool WaitFor(const std::function<bool()>& done, int ms) { return UiHarness::WaitUntil(done, ms); }

}  // namespace backupui
