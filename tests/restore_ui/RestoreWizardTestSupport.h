// Helpers of the restore wizard tests: a host application (profile in memory, the
// host's wrong-password text, a counted release callback), a fresh installation with
// archives written by the backup engine, and a way to drive the wizard offscreen.
#pragma once

#include "classlib/core/CWinApp.h"
#include "classlib/core/ResourceModule.h"
#include "fixtures/InstallationFixture.h"
#include "fixtures/NullProgress.h"
#include "foundation/ZAVSaveRestoreApp.h"
#include "restore_ui/EWizRestore.h"
#include "restore_ui/EWizardRestore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace restoreuitest {

class MemoryProfile : public ProfileStore {
public:
    bool Read(const std::string& section, const std::string& key, std::string& value) override;
    bool Write(const std::string& section, const std::string& key, const std::string& value) override;
    std::map<std::string, std::string> values;
};

class TestApp : public CWinApp, public ZAVSaveRestoreApp {
public:
    TestApp();
    void ReleaseOpenData() override { ++releases; }
    MemoryProfile* profile = nullptr;
    std::atomic<int> releases{0};

private:
    ResourceModule hostResources_{"host"};
};

// A progress sink of the host: records the end of the restore.
class HostSink : public zavtest::NullProgress {
public:
    void SetCurrentPercentage(int const&) override { ++reports; }
    void Start() override { started = true; }
    void End() override { ended = true; }
    std::atomic<bool> started{false};
    std::atomic<bool> ended{false};
    std::atomic<int> reports{0};
};

extern const char* const kWrongPasswordText;

class RestoreWizardTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens the installation (hosted operation on demand).
    void Open(bool hosted = false, bool exempt = false);
    // Writes an archive of one folder, or of the whole installation, with the backup engine.
    Chaine BackupFolder(const zavtest::FolderInfo& folder, const char* name, const Chaine& password = Chaine());
    Chaine BackupAll(const char* name, const Chaine& password = Chaine());

public:
    // Runs the wizard; the script runs inside its modal loop.
    static int Drive(EWizRestore& wizard, const std::function<void(EWizardRestore&)>& script);

    // Sheet helpers (user-interface thread).
    static bool WaitButtons(EWizardRestore& sheet, DWORD buttons);
    static bool WaitPage(EWizardRestore& sheet, int index, int ms = 60000);
    static bool Next(EWizardRestore& sheet);
    static bool Back(EWizardRestore& sheet);
    static CWnd& Page(EWizardRestore& sheet) { return *sheet.GetActivePage(); }
    // Saves the sheet as build/screenshots/restore_ui/<name>.png.
    static void Picture(EWizardRestore& sheet, const std::string& name);
    static std::string PicturePath(const std::string& name);

protected:
    std::unique_ptr<TestApp> app;
    std::unique_ptr<zavtest::InstallationFixture> inst;
};

}  // namespace restoreuitest
