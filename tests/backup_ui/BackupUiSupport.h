// What the tests of the backup dialogs and wizard share: a real installation opened as
// the current one, the module's resources in the chain, an application object (whose
// profile lands in the installation), scripts for a dialog of a given template, and
// pictures of the windows in the build directory.
#pragma once

#include "classlib/core/CWinApp.h"
#include "classlib/ui/CDialog.h"
#include "fixtures/InstallationFixture.h"
#include "foundation/IProgress.h"
#include "runtime/Chaine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>
#include <string>

namespace backupui {

class BackupUiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Today as the archive names write it (YYYYMMDD).
    static Chaine Today();
    // A PNG of the window in <build>/screenshots/backup_ui.
    static void Picture(CWnd& window, const std::string& name);
    // Writes the online-backup account of the installation (empty: none).
    static void SetOnlineAccount(const Chaine& account);

    zavtest::InstallationFixture inst;
    CWinApp* app = nullptr;
};

// A host's progress sink: records what it is told.
class RecordingSink : public IProgress {
public:
    void Reset() override { ++resets; }
    bool WantCancel() override { return cancel; }
    void Cancel() override { cancel = true; }
    void SetMaxValue(int const& value) override { upper = value; }
    void SetMinValue(int const& value) override { lower = value; }
    void SetCurrentPercentage(int const& value) override { percent = value; }
    void SetCurrentStatusMessage(Chaine const& text) override {
        std::lock_guard<std::mutex> lock(mutex);
        messages.push_back(text);
    }
    void Start() override { ++starts; }
    void End() override { ++ends; }

    std::atomic<int> resets{0}, starts{0}, ends{0}, lower{0}, upper{0}, percent{0};
    std::atomic<bool> cancel{false};
    std::mutex mutex;
    std::vector<Chaine> messages;
};

// Runs script on the next window built from template id; windows of other templates
// shown before it (the progress dialog, say) are passed over to the harness's own
// next-window script.
void OnTemplate(UINT id, std::function<void(CWnd&)> script);

// Serves the user-interface thread until done or timeout.
bool WaitFor(const std::function<bool()>& done, int ms = 60000);

}  // namespace backupui
