// The destination page's checks before a restore: a directory that holds another
// folder is refused, an existing folder is only overwritten once confirmed, and in
// hosted operation a protected folder only by a user who types its password.
#include "RestoreWizardTestSupport.h"

#include <ostream>

#include "classlib/qt/UiHarness.h"
#include "classlib/ui/CDialog.h"
#include "classlib/ui/ScriptedUser.h"
#include "host/ui/EButtonEdit.h"
#include "resources/resource.h"
#include "restore/ERestoreData.h"
#include "restore/ERestoreEngine.h"
// The folder password dialog names its own controls like two of the module's ids.
#undef IDC_MESSAGE
#undef IDC_PASSWORD
#include "host/ui/EFolderPasswordDlg.h"

namespace restoreuitest {
namespace {

// Drives the wizard to the destination page of a one-folder archive, then runs check.
void toDestination(EWizardRestore& s, const Chaine& archive) {
    ASSERT_TRUE(RestoreWizardTest::Next(s));
    ASSERT_TRUE(UiHarness::Type(*s.GetActivePage(), IDC_PATH_EDIT, archive));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(RestoreWizardTest::Next(s));  // type, raisons, destination
    ASSERT_EQ(s.GetActiveIndex(), EWizardRestore::eDest);
}

TEST_F(RestoreWizardTest, TheDestinationMustBeFreeAndAnExistingFolderConfirmed) {
    Open();
    const zavtest::FolderInfo durand = inst->AddFolder({.directory = "Durand", .exercises = {0}});
    const zavtest::FolderInfo other = inst->AddFolder({.directory = "Autre", .company = "AUTRE"});
    const Chaine archive = BackupFolder(durand, "durand.zip");
    const std::string fresh = inst->SpecialPosix(6) + "/Nouveau";

    ScriptedUser user;
    EWizRestore wizard;
    Drive(wizard, [&](EWizardRestore& s) {
        toDestination(s, archive);
        EXPECT_FALSE(UiHarness::IsVisible(*s.GetActivePage(), IDC_EXERCICE)) << "a single exercise: no box";
        ASSERT_TRUE(UiHarness::Type(*s.GetActivePage(), IDC_PATH_EDIT, ""));
        ASSERT_TRUE(WaitButtons(s, PSWIZB_BACK)) << "an empty box leaves only Back";

        // Another folder's directory is not free: 10788, the page stays.
        ASSERT_TRUE(UiHarness::Type(*s.GetActivePage(), IDC_PATH_EDIT, other.directory));
        ASSERT_TRUE(WaitButtons(s, PSWIZB_BACK | PSWIZB_NEXT));
        auto* box = static_cast<EButtonEdit*>(s.GetActivePage()->GetDlgItem(IDC_PATH_EDIT));
        EXPECT_EQ(box->State(), EButtonEdit::eEditInvalid) << "the box shows the refusal while typed";
        ASSERT_TRUE(Next(s));
        EXPECT_EQ(s.GetActiveIndex(), EWizardRestore::eDest);
        ASSERT_EQ(user.MessageTexts().size(), 1u);
        EXPECT_EQ(user.MessageTexts()[0],
                  "Vous ne pouvez pas restaurer vers ce r\xE9pertoire.\nLe r\xE9pertoire n'est pas vide.");
        EXPECT_EQ(user.Requests()[0].style, MB_ICONERROR);
        EXPECT_EQ(s.RestoreData()->DestinationPath(), other.directory);

        // The folder picker fills the box with a fresh directory: no question at all.
        user.Clear();
        user.AnswerFolder(inst->Windows(fresh));
        static_cast<EButtonEdit*>(s.GetActivePage()->GetDlgItem(IDC_PATH_EDIT))->ClickButton();
        ASSERT_EQ(user.Requests().size(), 1u);
        EXPECT_EQ(user.Requests()[0].kind, ScriptedUser::Request::Folder);
        EXPECT_EQ(user.Requests()[0].text,
                  "S\xE9lection du dossier o\xF9 la restauration sera effectu\xE9"
                  "e.");
        EXPECT_EQ(UiHarness::Text(*s.GetActivePage(), IDC_PATH_EDIT), inst->Windows(fresh));
        EXPECT_EQ(box->State(), EButtonEdit::eEditValid);
        ASSERT_TRUE(Next(s));
        ASSERT_EQ(s.GetActiveIndex(), EWizardRestore::eProgress);
        EXPECT_EQ(user.Requests().size(), 1u);

        // Back from the progress page keeps the typed directory instead of a new proposal.
        ASSERT_TRUE(Back(s));
        EXPECT_EQ(UiHarness::Text(*s.GetActivePage(), IDC_PATH_EDIT), inst->Windows(fresh));
        ASSERT_TRUE(Back(s));
        ASSERT_TRUE(Next(s));
        EXPECT_EQ(UiHarness::Text(*s.GetActivePage(), IDC_PATH_EDIT), durand.directory) << "a fresh proposal";
        ASSERT_TRUE(UiHarness::Click(s, IDCANCEL));
    });
    EXPECT_FALSE(zavtest::InstallationFixture::Exists(fresh)) << "nothing was restored";
}

// A protected folder at the destination, for each hosted setting: whether the password
// dialog follows the confirmation, and what lets the restore go on.
struct ProtectedCase {
    const char* name;
    bool hosted;
    bool exempt;
    int confirmation;  // answer to 10720
    int dialog;        // -1: no dialog expected; else IDOK (typed right) or IDCANCEL
    bool passes;
};

void PrintTo(const ProtectedCase& c, std::ostream* os) { *os << c.name; }

class ProtectedDestination : public RestoreWizardTest, public ::testing::WithParamInterface<ProtectedCase> {};

TEST_P(ProtectedDestination, ThePasswordDialogDecidesOnlyInHostedOperation) {
    const ProtectedCase c = GetParam();
    Open(c.hosted, c.exempt);
    const zavtest::FolderInfo durand = inst->AddFolder({.directory = "Durand", .exercises = {0}, .password = "cle"});
    const Chaine archive = BackupFolder(durand, "durand.zip");

    ScriptedUser user;
    EWizRestore wizard;
    wizard.SetOpenSociety(durand.markerPath);  // the host has this very folder open
    int dialogs = 0;
    const int result = Drive(wizard, [&](EWizardRestore& s) {
        toDestination(s, archive);
        ASSERT_EQ(UiHarness::Text(*s.GetActivePage(), IDC_PATH_EDIT), durand.directory);
        user.AnswerMessageBox(c.confirmation);
        if (c.dialog >= 0)
            UiHarness::OnNextDialog([&](CDialog& d) {
                ++dialogs;
                EXPECT_EQ(UiHarness::Text(d, EFolderPasswordDlg::IDC_MESSAGE).Find("Ce dossier est prot\xE9g\xE9"), 0);
                if (c.dialog == IDOK) {
                    UiHarness::Type(d, EFolderPasswordDlg::IDC_PASSWORD, "cle");
                    UiHarness::Click(d, IDOK);
                } else {
                    UiHarness::Click(d, IDCANCEL);
                }
            });
        ASSERT_TRUE(Next(s));
        EXPECT_EQ(s.GetActiveIndex(), c.passes ? EWizardRestore::eProgress : EWizardRestore::eDest);
        ASSERT_EQ(user.MessageTexts().size(), 1u) << "one confirmation";
        ASSERT_TRUE(UiHarness::Click(s, IDCANCEL));
    });
    EXPECT_EQ(result, IDCANCEL) << "Cancel before the restore starts closes the wizard";
    EXPECT_EQ(dialogs, c.dialog >= 0 ? 1 : 0);
    EXPECT_EQ(app->releases.load(), 1) << "the host lets go of the folder the restore would overwrite";
}

INSTANTIATE_TEST_SUITE_P(Cases, ProtectedDestination,
                         ::testing::Values(ProtectedCase{"NotHosted", false, false, IDYES, -1, true},
                                           ProtectedCase{"HostedExempt", true, true, IDYES, -1, true},
                                           ProtectedCase{"HostedRefused", true, false, IDNO, -1, false},
                                           ProtectedCase{"HostedPasswordTyped", true, false, IDYES, IDOK, true},
                                           ProtectedCase{"HostedDialogCancelled", true, false, IDYES, IDCANCEL, false}),
                         [](const ::testing::TestParamInfo<ProtectedCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace restoreuitest
