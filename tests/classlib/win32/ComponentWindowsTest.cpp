// The component's own dialogs on the system's windows, on a demonstration installation of
// Windows paths (a program of its own: Wine runs it in the machine's locale, so file names
// outside ASCII reach the disk; the system's buttons may then be English).
#include "WindowDriver.h"

#include "backup/ESaveData.h"
#include "backup/ESavedFiles.h"
#include "backup_ui/CDlgSave.h"
#include "classlib/ui/ScriptedUser.h"
#include "foundation/ModuleEntry.h"
#include "host/installation/Installation.h"
#include "host/windows/WindowsInstallation.h"
#include "resources/resource.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

class ComponentWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        UiThread::Init();
        ASSERT_TRUE(DllMain(ZAVSaveRestoreInstance(), DLL_PROCESS_ATTACH, nullptr));
    }
};

// The component's own backup dialog on a demonstration installation: the path typed, then
// Sauvegarder; the backup runs with its progress window and ends on its success message.
TEST_F(ComponentWindowsTest, TheBackupDialogBacksAFolderUpToItsSuccessMessage) {
    zavtest::WindowsInstallation inst;
    ASSERT_TRUE(inst.Ok()) << inst.Error().Str();
    Installation::NewFolder spec;
    spec.directory = "Soci\xE9t\xE9";
    Chaine error;
    const Chaine marker = Installation::Current()->CreateFolder(spec, &error);
    ASSERT_FALSE(marker.IsEmpty()) << error.Str();
    std::ofstream(std::filesystem::path(zavtest::WindowsTempDir::Wide(marker.GetDirectory().Str() + "\\Notes.txt")),
                  std::ios::binary)
        << "notes du dossier";
    const Chaine typed = Chaine((inst.Drive() + "\\ZAV\\Sauvegardes\\Essai").c_str());

    ScriptedUser user;
    user.AnswerMessageBox(IDNO);  // the folder of the archive is not opened
    ESaveData config("", "", "", "", marker, ESaveData::eSaveDossier, false);
    ESavedFiles files;
    CDlgSave dialog(config, files, nullptr, nullptr, nullptr);
    bool clicked = false;
    Driver driver(
        [&] {
            if (!dialog.m_hWnd) return false;
            if (!clicked) {
                dialog.SetDlgItemText(IDC_DEST_PATH, typed.c_str());
                photograph(dialog.m_hWnd, "backup-dialog-folder");
                clicked = true;
                dialog.GetDlgItem(IDC_SAUVEGARDER)->SendMessage(BM_CLICK);
            }
            return true;
        },
        60000);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(clicked);
    ASSERT_EQ(user.MessageTexts().size(), 1u);
    EXPECT_NE(user.MessageTexts()[0].Find("Essai.zip"), -1) << user.MessageTexts()[0].Str();
    std::ifstream archive(std::filesystem::path(zavtest::WindowsTempDir::Wide(typed.Str() + ".zip")), std::ios::binary);
    char head[2] = {};
    archive.read(head, 2);
    EXPECT_EQ(std::string(head, 2), "PK");
}

}  // namespace
