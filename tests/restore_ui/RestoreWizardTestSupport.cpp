/*
 * Surrounds the restore wizard tests with real archives made by the backup engine, a host
 * application whose profile lives in memory, and a way to drive the modal wizard from a script.
 * SetUp creates the host, then a test calls Open to build the installation, which the backup
 * helpers need. Drive registers the script for the next window and runs the wizard, so the script
 * acts while the sheet is shown. Its moves poll with a time limit, because buttons and pages
 * change through posted work or a running restore.
 */
#include "RestoreWizardTestSupport.h"

#include "backup/ESaveData.h"
#include "backup/ESaveEngine.h"
#include "backup/ESaveFilesEngineAll.h"
#include "backup/ESaveFilesEngineFolder.h"
#include "backup/ESavedFiles.h"
#include "classlib/qt/QtWindow.h"
#include "classlib/qt/UiHarness.h"
#include "classlib/ui/UiThread.h"
#include "fixtures/NullProgress.h"
#include "foundation/ModuleEntry.h"
#include "restore/ERestoreEngine.h"

#include <QWidget>

#include <chrono>
#include <filesystem>
#include <thread>

namespace restoreuitest {

const char* const kWrongPasswordText = "Le mot de passe saisi est incorrect.";

namespace {

Chaine runBackup(const ESaveData& config, ESaveFilesEngine& selection) {
    ESaveEngine engine;
    ESavedFiles files;
    zavtest::NullProgress sink;  // the backup's own sink: nothing to show
    EXPECT_NE(engine.Start(config, files, &selection, &sink), 0);
    // Polls for at most 6000 x 10 ms, one minute.
    for (int i = 0; i < 6000 && !engine.IsEnded(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The worker must have ended before the engine, the file list and the sink, all locals, are
    // destroyed.
    engine.WaitForWorker();
    EXPECT_EQ(engine.GetThreadState(), ESaveEngine::eThreadSucceeded) << engine.LastErrorMsg().ToUtf8();
    return config.DestinationPath();
}

}  // namespace

// An entry that is absent returns false and leaves value as the caller set it.
bool MemoryProfile::Read(const std::string& section, const std::string& key, std::string& value) {
    const auto found = values.find(section + "/" + key);
    if (found == values.end()) return false;
    value = found->second;
    return true;
}

bool MemoryProfile::Write(const std::string& section, const std::string& key, const std::string& value) {
    values[section + "/" + key] = value;
    return true;
}

TestApp::TestApp() : CWinApp("Appli") {
    hostResources_.AddString(LANG_FRENCH_ID, 14615, kWrongPasswordText);
    SetResourceInstance(hostResources_.Instance());
    auto store = std::make_unique<MemoryProfile>();
    // The plain pointer is taken before ownership moves to the application, so tests can go on
    // filling the profile; it is valid only while the application keeps that store.
    profile = store.get();
    SetProfileStore(std::move(store));
}

void RestoreWizardTest::SetUp() {
    UiThread::Init();
    ASSERT_TRUE(DllMain(ZAVSaveRestoreInstance(), DLL_PROCESS_ATTACH, nullptr));
    app = std::make_unique<TestApp>();
}

// The installation goes before the application; resetting it is harmless when a test never called
// Open.
void RestoreWizardTest::TearDown() {
    inst.reset();
    app.reset();
}

void RestoreWizardTest::Open(bool hosted, bool exempt) {
    Installation::Layout layout = Installation::Layout::Default();
    layout.hosted = hosted;
    layout.exempt = exempt;
    inst = std::make_unique<zavtest::InstallationFixture>(layout);
    ASSERT_TRUE(inst->Ok()) << inst->Error().Str();
}

// The folder to save is named by its marker's path, and the archive path is returned for the
// wizard to open.
Chaine RestoreWizardTest::BackupFolder(const zavtest::FolderInfo& folder, const char* name, const Chaine& password) {
    const ESaveData config(inst->Special(21) + "\\" + name, password, "", "", folder.markerPath,
                           ESaveData::eSaveDossier, false);
    ESaveFilesEngineFolder selection;
    return runBackup(config, selection);
}

Chaine RestoreWizardTest::BackupAll(const char* name, const Chaine& password) {
    const ESaveData config(inst->Special(21) + "\\" + name, password, "", "", "", ESaveData::eSaveTotale, false);
    ESaveFilesEngineAll selection;
    return runBackup(config, selection);
}

int RestoreWizardTest::Drive(EWizRestore& wizard, const std::function<void(EWizardRestore&)>& script) {
    UiHarness::OnNextWindow([&](CWnd& window) {
        // The first window opened under Run is taken to be the sheet; the cast does not check it.
        auto& sheet = static_cast<EWizardRestore&>(window);
        script(sheet);
        // A script stopped by a failed assertion, or a sheet that refused to close, leaves
        // the sheet shown: close it once a restore it started has ended, so the test fails
        // instead of hanging.
        if (QWidget* shown = QtWidget(sheet.m_hWnd); shown && shown->isVisible()) {
            ADD_FAILURE() << "the script left the wizard open";
            // Running and finishing both count as busy. After a minute the sheet is closed anyway.
            UiHarness::WaitUntil(
                [&] {
                    return sheet.Engine()->GetThreadState() != ERestoreEngine::eThreadRunning &&
                           sheet.Engine()->GetThreadState() != ERestoreEngine::eThreadFinishing;
                },
                60000);
            sheet.EndDialog(IDCANCEL);
        }
    });
    return wizard.Run();
}

bool RestoreWizardTest::WaitButtons(EWizardRestore& sheet, DWORD buttons) {
    // The whole mask must match: waiting for Back alone fails while Back and Next are both
    // enabled.
    return UiHarness::WaitUntil([&] { return sheet.WizardButtons() == buttons; }, 3000);
}

bool RestoreWizardTest::WaitPage(EWizardRestore& sheet, int index, int ms) {
    return UiHarness::WaitUntil([&] { return sheet.GetActiveIndex() == index; }, ms);
}

namespace {
// Clicks a sheet button once the page's posted button request has enabled it.
bool clickWhenEnabled(EWizardRestore& sheet, int id) {
    // If the wait runs out, the click is still tried, and its result is what the caller gets.
    UiHarness::WaitUntil([&] { return UiHarness::IsVisible(sheet, id) && UiHarness::IsEnabled(sheet, id); }, 3000);
    return UiHarness::Click(sheet, id);
}
}  // namespace

bool RestoreWizardTest::Next(EWizardRestore& sheet) { return clickWhenEnabled(sheet, ID_WIZNEXT); }
bool RestoreWizardTest::Back(EWizardRestore& sheet) { return clickWhenEnabled(sheet, ID_WIZBACK); }

std::string RestoreWizardTest::PicturePath(const std::string& name) {
    const std::filesystem::path dir = std::filesystem::path(ZAV_BUILD_DIR) / "screenshots" / "restore_ui";
    std::filesystem::create_directories(dir);
    return (dir / (name + ".png")).string();
}

void RestoreWizardTest::Picture(EWizardRestore& sheet, const std::string& name) {
    // The condition is never true, so this is simply a pause of 50 ms.
    UiHarness::WaitUntil([] { return false; }, 50);  // lets posted button requests land
    EXPECT_TRUE(UiHarness::SaveAsPng(sheet, PicturePath(name)));
}

}  // namespace restoreuitest
