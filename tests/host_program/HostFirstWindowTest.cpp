// Each of the component's wizards and dialogs as the host's first window call: nothing
// of the user interface has run in the process before (each test is a process of its
// own), and the window opens, is seen by the scripted user and closes with Cancel.
#include "backup/ESaveData.h"
#include "backup/ESaveEngine.h"
#include "backup/ESaveFilesEngineFolder.h"
#include "backup/ESavedFiles.h"
#include "backup_ui/CDlgProgressSave.h"
#include "backup_ui/CDlgSave.h"
#include "backup_ui/CDlgSaveError.h"
#include "backup_ui/CDlgSaveOptions.h"
#include "backup_ui/CDlgSavePassword.h"
#include "backup_ui/EWizSave.h"
#include "classlib/qt/UiHarness.h"
#include "classlib/ui/CDialog.h"
#include "classlib/ui/CPropertySheet.h"
#include "classlib/ui/ScriptedUser.h"
#include "fixtures/InstallationFixture.h"
#include "restore/ERestoreEngine.h"
#include "restore_ui/EWizRestore.h"
#include "restore_ui/EWizardRestore.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using zavtest::FolderInfo;
using zavtest::InstallationFixture;

namespace {

// What a host has before it opens a window: an installation with its open folder.
struct Host {
    InstallationFixture inst;
    FolderInfo folder = inst.AddFolder({.directory = "Durand"});
    ESaveData config{inst.Special(21) + "\\premier.zip", "", "", "", folder.markerPath, ESaveData::eSaveDossier, false};
    ESavedFiles files;
};

// Closes the next window once it is shown; counts the windows seen.
int ClosedWindows = 0;
void CloseNextWindow() {
    ClosedWindows = 0;
    UiHarness::OnNextWindow([](CWnd& window) {
        ++ClosedWindows;
        if (auto* sheet = dynamic_cast<CPropertySheet*>(&window))
            sheet->EndDialog(IDCANCEL);
        else if (auto* dialog = dynamic_cast<CDialog*>(&window))
            dialog->EndDialog(IDCANCEL);
    });
}

struct FirstWindow {
    const char* name;
    // Opens the window as the host's first call and answers its modal result.
    std::function<std::intptr_t(Host&)> open;
};

std::string NameOf(const ::testing::TestParamInfo<FirstWindow>& info) { return info.param.name; }

const FirstWindow kFirstWindows[] = {
    {"RestoreWizard",
     [](Host& host) -> std::intptr_t {
         EWizRestore wizard;
         wizard.SetOpenSociety(host.folder.markerPath);
         const int result = wizard.Run();
         // The sheet the host may reach after the run: its class is the library's.
         EXPECT_NE(dynamic_cast<CPropertySheet*>(wizard.GetWizRestoreData()), nullptr);
         EXPECT_NE(wizard.GetWizRestoreData()->Engine(), nullptr);
         return result;
     }},
    {"BackupWizard",
     [](Host& host) -> std::intptr_t {
         EWizSave wizard(host.config, host.files, nullptr, nullptr);
         wizard.SetOpenSociety(host.folder.markerPath);
         return wizard.Run();
     }},
    {"BackupDialog",
     [](Host& host) -> std::intptr_t {
         // The dialog takes the selection engine over and deletes it.
         CDlgSave dialog(host.config, host.files, new ESaveFilesEngineFolder, nullptr, nullptr);
         return dialog.DoModal();
     }},
    {"OptionsDialog",
     [](Host& host) -> std::intptr_t {
         CDlgSaveOptions dialog(&host.config, nullptr);
         return dialog.DoModal();
     }},
    {"PasswordDialog",
     [](Host& host) -> std::intptr_t {
         CDlgSavePassword dialog(&host.config, nullptr);
         return dialog.DoModal();
     }},
    {"ErrorDialog",
     [](Host&) -> std::intptr_t {
         ESaveEngine engine;
         CDlgSaveError dialog(&engine);
         return dialog.DoModal();
     }},
};

class HostFirstWindow : public ::testing::TestWithParam<FirstWindow> {};

TEST_P(HostFirstWindow, OpensAndClosesAsTheFirstWindowCall) {
    Host host;
    ASSERT_TRUE(host.inst.Ok()) << host.inst.Error().Str();
    ScriptedUser user;  // a question on the way out takes its default answer
    CloseNextWindow();
    EXPECT_EQ(GetParam().open(host), IDCANCEL);
    EXPECT_EQ(ClosedWindows, 1);
}

INSTANTIATE_TEST_SUITE_P(Host, HostFirstWindow, ::testing::ValuesIn(kFirstWindows), NameOf);

// The progress dialog is modeless: Start shows it, End removes it.
TEST(HostFirstWindowModeless, ProgressDialogStartsAndEndsAsTheFirstWindowCall) {
    CDlgProgressSave progress;
    progress.Start();
    ASSERT_NE(progress.m_hWnd.value, 0u);
    EXPECT_TRUE(progress.IsWindowVisible());
    progress.SetCurrentStatusMessage("Sauvegarde...");
    progress.End();
    EXPECT_EQ(progress.m_hWnd.value, 0u);
}

}  // namespace
