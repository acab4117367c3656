// The component's backup and restore wizards on the system's windows, on a demonstration
// installation: each page reached by the sheet's own buttons, the texts typed into the
// pages' controls by id, each page photographed, and the archive and the restored files
// checked on the disk.
#include "WindowDriver.h"

#include "backup/ESaveData.h"
#include "backup/ESavedFiles.h"
#include "backup_ui/EWizSave.h"
#include "backup_ui/EWizardSave.h"
#include "classlib/ui/ScriptedUser.h"
#include "foundation/ModuleEntry.h"
#include "host/installation/Installation.h"
#include "host/windows/WindowsInstallation.h"
#include "resources/resource.h"
#include "restore/ERestoreData.h"
#include "restore_ui/EWizRestore.h"
#include "restore_ui/EWizardRestore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

// The order is the sheet's page order, since SheetSteps::on() compares these values with
// GetActiveIndex(). A backup without options goes from kArchive (2) straight to kProgress (6), so
// kPartner, kPassword and kComment are not waited for; they stay in the list to keep the later
// numbers right.
enum SavePage { kWelcome, kKind, kArchive, kPartner, kPassword, kComment, kProgress, kError, kSuccess };

fs::path OnDisk(const Chaine& windowsPath) { return zavtest::WindowsTempDir::Wide(windowsPath.Str()); }

// Reads the bytes untranslated. A file that cannot be opened gives an empty string, so a missing
// archive or restored file shows up as a failed comparison with its expected content.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Steps on a sheet: the page to wait for, a button to press, a text to type, a picture.
class SheetSteps {
public:
    // Takes a function rather than a sheet because the steps are built before the wizard runs,
    // when its sheet may not exist yet; each step asks for the sheet anew. The steps keep this
    // object's address, so it must be declared before the Driver that runs them and outlive it.
    explicit SheetSteps(std::function<CPropertySheet*()> sheet) : sheet_(std::move(sheet)) {}
    // Answers false while there is no sheet, no window or another page is shown. The other steps
    // use the sheet without testing it, so an on() step has to come before them in a script.
    std::function<bool()> on(int index) const {
        return [this, index] {
            CPropertySheet* s = sheet_();
            return s && s->m_hWnd && s->GetActiveIndex() == index;
        };
    }
    std::function<bool()> press(int button) const {
        return [this, button] {
            sheet_()->PressButton(button);
            return true;
        };
    }
    // The text goes to the active page, which lets one id serve on two pages: the restore script
    // types into IDC_PATH_EDIT once for the archive and once for the destination. The step holds
    // its own copy of the text.
    std::function<bool()> type(int id, Chaine text) const {
        return [this, id, text] {
            sheet_()->GetActivePage()->SetDlgItemText(id, text.c_str());
            return true;
        };
    }
    std::function<bool()> picture(const char* name) const {
        return [this, name] {
            photograph(sheet_()->m_hWnd, name);
            return true;
        };
    }

private:
    std::function<CPropertySheet*()> sheet_;
};

class ComponentWizardsTest : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running, so the wizards do not start
    // without an installation or with an empty marker.
    void SetUp() override {
        UiThread::Init();
        ASSERT_TRUE(DllMain(ZAVSaveRestoreInstance(), DLL_PROCESS_ATTACH, nullptr));
        ASSERT_TRUE(inst.Ok()) << inst.Error().Str();
        Installation::NewFolder spec;
        spec.directory = "Soci\xE9t\xE9";
        Chaine error;
        marker = Installation::Current()->CreateFolder(spec, &error);
        ASSERT_FALSE(marker.IsEmpty()) << error.Str();
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // on the disk before a backup reads it.
        std::ofstream(OnDisk(marker.GetDirectory() + "\\Notes.txt"), std::ios::binary) << "notes du dossier";
    }

    // The backup wizard through every page to its success page, without options.
    void backUpWithTheWizard(const Chaine& archive) {
        ESaveData config("", "", "", "", marker, ESaveData::eSaveDossier, false);
        ESavedFiles files;
        EWizSave wizard(config, files, nullptr, nullptr);
        SheetSteps s([&]() -> CPropertySheet* { return wizard.GetWizardSave(); });
        Chaine kindCaption;
        // The driver has to exist before Run(), which returns only when the wizard is over. The
        // progress page takes a Next of its own: it is photographed first, then the press leads on
        // to the success page, which on(kSuccess) waits for.
        Driver driver(inTurn({s.on(kWelcome), s.picture("backup-wizard-welcome"), s.press(PSBTN_NEXT), s.on(kKind),
                              [&] {
                                  // Read on the second page, not the first, so that the comparison
                                  // below also covers a change of page.
                                  kindCaption = wizard.GetWizardSave()->GetWindowTextChaine();
                                  return true;
                              },
                              s.picture("backup-wizard-kind"), s.press(PSBTN_NEXT), s.on(kArchive),
                              s.type(IDC_DEST_PATH, archive), s.picture("backup-wizard-archive"), s.press(PSBTN_NEXT),
                              s.on(kProgress), s.picture("backup-wizard-ready"), s.press(PSBTN_NEXT), s.on(kSuccess),
                              s.picture("backup-wizard-success"), s.press(PSBTN_FINISH)}),
                      120000);
        EXPECT_EQ(wizard.Run(), ID_WIZFINISH);
        EXPECT_TRUE(driver.Finished()) << "the wizard stopped at page "
                                       << (wizard.GetWizardSave() ? wizard.GetWizardSave()->GetActiveIndex() : -1);
        EXPECT_TRUE(wizard.SaveIsDone());
        // The literal is cut after \xE9 because a hexadecimal escape takes every hex digit that
        // follows, and the "e" of "es" is one.
        EXPECT_EQ(kindCaption,
                  "Sauvegarde des donn\xE9"
                  "es")
            << "the caption the wizard sets stays on its pages";
    }

    zavtest::WindowsInstallation inst;
    Chaine marker;
};

// A folder backed up through the backup wizard comes back through the restore wizard, with
// its reasons typed, into a directory that did not exist.
TEST_F(ComponentWizardsTest, AFolderGoesThroughBothWizardsIntoANewDirectory) {
    const Chaine archive = Chaine((inst.Drive() + "\\ZAV\\Sauvegardes\\Assistant.zip").c_str());
    backUpWithTheWizard(archive);
    // A zip archive begins with the letters PK. The test stops here if the archive is missing or
    // of another kind, as there would be nothing to restore.
    ASSERT_EQ(ReadAll(OnDisk(archive)).substr(0, 2), "PK");

    const Chaine destination = Chaine((inst.Drive() + "\\ZAV\\Restaur\xE9").c_str());
    const Chaine reasons = "Poste remplac\xE9";
    ScriptedUser user;
    EWizRestore wizard;
    Chaine storedReasons;  // the run forgets them once it has written them to the journal
    SheetSteps s([&]() -> CPropertySheet* { return wizard.GetWizRestoreData(); });
    Driver driver(inTurn({s.on(EWizardRestore::ePresentation),
                          s.picture("restore-wizard-welcome"),
                          s.press(PSBTN_NEXT),
                          s.on(EWizardRestore::eSrc),
                          s.type(IDC_PATH_EDIT, archive),
                          s.picture("restore-wizard-archive"),
                          s.press(PSBTN_NEXT),
                          s.on(EWizardRestore::eTypeRestore),
                          s.picture("restore-wizard-kind"),
                          s.press(PSBTN_NEXT),
                          s.on(EWizardRestore::eRaison),
                          s.type(IDC_RAISONS, reasons),
                          s.picture("restore-wizard-reasons"),
                          s.press(PSBTN_NEXT),
                          s.on(EWizardRestore::eDest),
                          [&] {
                              // Taken on the destination page: by then Next has left the reasons
                              // page and its text has reached the restore data, while the run that
                              // clears it has not begun.
                              storedReasons = wizard.GetRestoreData()->Raisons();
                              return true;
                          },
                          s.type(IDC_PATH_EDIT, destination),
                          s.picture("restore-wizard-destination"),
                          s.press(PSBTN_NEXT),
                          s.on(EWizardRestore::eProgress),
                          s.picture("restore-wizard-ready"),
                          s.press(PSBTN_NEXT),
                          s.on(EWizardRestore::eSucces),
                          s.picture("restore-wizard-success"),
                          s.press(PSBTN_FINISH)}),
                  120000);
    EXPECT_EQ(wizard.Run(), ID_WIZFINISH);
    EXPECT_TRUE(driver.Finished()) << "the wizard stopped at page "
                                   << (wizard.GetWizRestoreData() ? wizard.GetWizRestoreData()->GetActiveIndex() : -1);
    // The streamed text is evaluated only when the expectation fails, that is when there is at
    // least one message, so index 0 is not read from an empty list.
    EXPECT_TRUE(user.MessageTexts().empty()) << user.MessageTexts()[0].Str();
    ASSERT_NE(wizard.GetRestoreData(), nullptr);
    EXPECT_EQ(storedReasons, reasons);
    EXPECT_EQ(wizard.GetRestoreData()->DestinationPath(), destination);
    // The same bytes that SetUp wrote, read from the new directory, show that the content and not
    // just the file name went through both wizards.
    EXPECT_EQ(ReadAll(OnDisk(destination + "\\Notes.txt")), "notes du dossier");
}

}  // namespace
