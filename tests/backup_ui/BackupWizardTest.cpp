// The backup wizard offscreen on a real installation: the pages' order and navigation,
// what each page proposes and checks, real backups started from the progress page and
// polled to the success or error page, cancelling while the backup runs, the restart,
// the profile entry of the last archive and the sheet's end under a running engine.
#include "BackupUiSupport.h"

#include "backup/ESaveFilesEngineFolder.h"
#include "backup/ESaveOnlineSend.h"
#include "backup/ESaveRapportHtml.h"
#include "backup_ui/ESavePageError.h"
#include "backup_ui/ESavePageProgress.h"
#include "backup_ui/ESavePageSucces.h"
#include "backup_ui/EWizSave.h"
#include "backup_ui/EWizardSave.h"
#include "classlib/core/CButton.h"
#include "classlib/core/CListCtrl.h"
#include "classlib/core/CProgressCtrl.h"
#include "classlib/qt/UiHarness.h"
#include "classlib/ui/CFileDialog.h"
#include "classlib/ui/ScriptedUser.h"
#include "fixtures/StandInOpener.h"
#include "fixtures/UiWorker.h"
#include "foundation/ZAVSaveRestoreApp.h"
#include "host/ui/EButtonEdit.h"
#include "resources/resource.h"

#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <string>
#include <thread>

namespace {

using backupui::BackupUiTest;
using backupui::WaitFor;

// The values are page indexes in the sheet, as GetPage and GetActiveIndex use them, not the order
// in which pages are visited. With all options checked, the walk is 0, 1, 2, 4, 5, 3, 6: the
// partner page has index 3 but comes after the comment page.
enum Page { kWelcome, kKind, kArchive, kPartner, kPassword, kComment, kProgress, kError, kSuccess };

// The question asked when a running backup is cancelled. The cancel test expects it once per click
// on Cancel, so twice in all.
const Chaine kConfirmCancel = Chaine::FromUtf8("Êtes-vous sûr d'abandonner la sauvegarde ?");

// Lets the posted button requests arrive, then presses a button of the sheet.
bool Press(CPropertySheet& sheet, int button) {
    // The condition is never true, so this serves the user-interface thread for the whole 30 ms.
    // Code that must act before the worker gets any further calls UiHarness::Click directly
    // instead of going through here.
    WaitFor([] { return false; }, 30);
    return UiHarness::Click(sheet, button);
}

// The cast is unchecked: id has to name a button that exists on the page.
bool Checked(CWnd& page, int id) { return static_cast<CButton*>(page.GetDlgItem(id))->GetCheck() == BST_CHECKED; }

// One line of the result list: the text of its two columns and its image index. In the lists
// expected below, mark 1 goes with a step that succeeded and mark 2 with a failure or an entry
// left out.
struct Row {
    Chaine task, result;
    int mark;
    bool operator==(const Row& o) const { return task == o.task && result == o.result && mark == o.mark; }
};
// GoogleTest finds this operator through Row's namespace and uses it to print both lists when a
// comparison fails.
std::ostream& operator<<(std::ostream& out, const Row& r) {
    return out << r.task.ToUtf8() << " | " << r.result.ToUtf8() << " | " << r.mark;
}
// Copies the list in display order, so comparing the result checks the order of the rows too.
// Being copies, the rows can be examined after the wizard's windows are gone.
std::vector<Row> Rows(CWnd& page) {
    auto* list = static_cast<CListCtrl*>(page.GetDlgItem(IDC_RESULT_LIST));
    std::vector<Row> rows;
    for (int i = 0; i < list->GetItemCount(); ++i)
        rows.push_back({list->GetItemText(i, 0), list->GetItemText(i, 1), list->GetItemImage(i)});
    return rows;
}

// A host application that lets go of its open data when asked.
class HostApp : public CWinApp, public ZAVSaveRestoreApp {
public:
    // The name is the one SetUp gives its application object, so a test that swaps in this class
    // keeps the same application name.
    HostApp() : CWinApp("Appli") {}
    // Counts the requests. The tests expect 1 when the folder being saved is the one the host has
    // open, and 0 when the host has another folder open.
    void ReleaseOpenData() override { ++released; }
    int released = 0;
};

// A selection engine that tells when it is deleted.
class WatchedSelection : public ESaveFilesEngineFolder {
public:
    // The flag is held by reference and set from the destructor, possibly on the engine's worker
    // thread, hence the atomic. It must outlive this object, so a test may not leave the flag's
    // scope before the deletion has happened.
    explicit WatchedSelection(std::atomic<bool>& deleted) : deleted_(deleted) {}
    ~WatchedSelection() override { deleted_ = true; }

private:
    std::atomic<bool>& deleted_;
};

class BackupWizard : public BackupUiTest {
protected:
    // A backup of one folder, named by its marker path. The tests give the destination later, by
    // typing it on the archive page or through SetDestinationPath.
    ESaveData folderConfig(const zavtest::FolderInfo& folder) {
        return ESaveData("", "", "", "", folder.markerPath, ESaveData::eSaveDossier, false);
    }
    // Runs a wizard on cfg; the script drives the sheet.
    int run(EWizSave& wizard, std::function<void(EWizardSave&)> script) {
        // The script is registered before Run because Run is modal and returns once the sheet is
        // closed. It therefore has to end the sheet itself, by Finish, Cancel or EndDialog. The
        // cast relies on the sheet being the next window shown.
        UiHarness::OnNextWindow([script](CWnd& w) { script(static_cast<EWizardSave&>(w)); });
        return wizard.Run();
    }
    // Welcome -> kind -> archive.
    static void toArchive(EWizardSave& s) {
        // Leaves the choice on the kind page as it finds it. A failed ASSERT returns from this
        // helper alone, not from the script that called it.
        ASSERT_TRUE(Press(s, ID_WIZNEXT));
        ASSERT_EQ(s.GetActiveIndex(), kKind);
        ASSERT_TRUE(Press(s, ID_WIZNEXT));
        ASSERT_EQ(s.GetActiveIndex(), kArchive);
    }
    // From the progress page: starts the backup and waits for a result page.
    static void runBackup(EWizardSave& s) {
        // The caller must already be on the progress page, where the first Next starts the backup
        // instead of changing page.
        ASSERT_EQ(s.GetActiveIndex(), kProgress);
        ASSERT_TRUE(Press(s, ID_WIZNEXT));
        EXPECT_EQ(s.GetActiveIndex(), kProgress) << "Next starts the backup and stays";
        // Waiting for either result page lets a failed backup end the wait at once instead of
        // using up the default 60 seconds. The caller then checks which page it got. The wait also
        // serves this thread, which the worker needs for its reports.
        ASSERT_TRUE(WaitFor([&] { return s.GetActiveIndex() == kSuccess || s.GetActiveIndex() == kError; }));
    }
};

TEST_F(BackupWizard, AllOptionsWalkThePagesForwardAndBack) {
    // The archive page is expected to show and enable its last-year box for this folder with two
    // exercises.
    const auto folder = inst.AddFolder({.exercises = {0, 1}});
    // Written before the wizard runs, because the online box on the archive page depends on it: it
    // is enabled here and disabled in the test that sets no account.
    SetOnlineAccount("compte-42");
    ESaveData cfg = folderConfig(folder);
    ESavedFiles files;
    // The last argument is the host's progress sink. With none, the wizard shows progress on its
    // own page, so the archive page offers Next even when no option is checked. With a sink, the
    // last page of options offers Finish.
    EWizSave wizard(cfg, files, nullptr, nullptr);
    // Typed without an extension on purpose: the page must give back the same text when the walk
    // returns to it.
    const Chaine typed = inst.Special(21) + "\\Tout";
    EXPECT_EQ(run(wizard,
                  [&](EWizardSave& s) {
                      // The sheet's buttons change through posted requests, so their state is
                      // polled rather than read once.
                      ASSERT_TRUE(WaitFor([&] { return s.WizardButtons() == PSWIZB_NEXT; }, 3000));
                      Picture(s, "wiz-0-welcome");
                      EXPECT_EQ(UiHarness::Widget(s)->windowTitle().toStdString(), "Sauvegarde des donn\u00e9es");
                      ASSERT_TRUE(Press(s, ID_WIZNEXT));
                      CWnd& kind = *s.GetPage(kKind);
                      EXPECT_EQ(UiHarness::Text(kind, IDC_SAVE_DOSSIER), "Sauvegarde du dossier DURAND");
                      EXPECT_TRUE(Checked(kind, IDC_SAVE_DOSSIER));
                      EXPECT_TRUE(UiHarness::IsEnabled(kind, IDC_SAVE_DOSSIER));
                      Picture(s, "wiz-1-kind");
                      ASSERT_TRUE(Press(s, ID_WIZNEXT));

                      CWnd& archive = *s.GetPage(kArchive);
                      // The proposal is made of a directory, the application and product name, the
                      // company name and the day, joined by hyphens. The complete backup proposes
                      // another name, which a later test checks.
                      EXPECT_EQ(UiHarness::Text(archive, IDC_DEST_PATH), inst.Special(21) + "\\" +
                                                                             Chaine::FromUtf8("Appli Comptabilité") +
                                                                             "-DURAND-" + Today() + ".zip");
                      EXPECT_TRUE(UiHarness::IsVisible(archive, IDC_LAST_EXERCICE));
                      EXPECT_TRUE(UiHarness::IsEnabled(archive, IDC_LAST_EXERCICE));
                      EXPECT_TRUE(UiHarness::IsEnabled(archive, IDC_WEB_SAVE));
                      EXPECT_TRUE(WaitFor([&] { return s.WizardButtons() == (PSWIZB_BACK | PSWIZB_NEXT); }, 3000))
                          << "the wizard shows the progress itself";
                      Picture(s, "wiz-2-archive");
                      UiHarness::Type(archive, IDC_DEST_PATH, typed);
                      // The boxes start unchecked, so one click turns each on. Each adds a page to
                      // the walk: password, comment and partner.
                      for (int box : {IDC_USE_PASSWORD, IDC_USE_COMMENTAIRE, IDC_WEB_SAVE})
                          UiHarness::Click(archive, box);

                      ASSERT_TRUE(Press(s, ID_WIZNEXT));
                      ASSERT_EQ(s.GetActiveIndex(), kPassword);
                      CWnd& password = *s.GetPage(kPassword);
                      UiHarness::Type(password, IDC_PASSWORD, "Secret1");
                      UiHarness::Type(password, IDC_PASSWORD_CONFIRM, "Secret1");
                      Picture(s, "wiz-4-password");
                      ASSERT_TRUE(Press(s, ID_WIZNEXT));
                      ASSERT_EQ(s.GetActiveIndex(), kComment);
                      // The literal is cut in two because a hexadecimal escape takes every hex
                      // digit after it: written together, \xE9 and the following e would be read
                      // as the single escape \xE9e, too large for a char. The other split literals
                      // in these tests have the same reason.
                      UiHarness::Type(*s.GetPage(kComment), IDC_COMMENTAIRE,
                                      "Fin d'ann\xE9"
                                      "e");
                      Picture(s, "wiz-5-comment");
                      ASSERT_TRUE(Press(s, ID_WIZNEXT));
                      // The comment page leads to the partner page, so the index goes down from 5
                      // to 3 although the walk goes forward.
                      ASSERT_EQ(s.GetActiveIndex(), kPartner);
                      CWnd& partner = *s.GetPage(kPartner);
                      UiHarness::Type(partner, IDC_PARTNER_PASSWORD, "Parte12");
                      UiHarness::Type(partner, IDC_PARTNER_CONFIRM, "Parte12");
                      Picture(s, "wiz-3-partner");
                      ASSERT_TRUE(Press(s, ID_WIZNEXT));
                      ASSERT_EQ(s.GetActiveIndex(), kProgress);
                      // Arriving here starts nothing: the ready line stands where the bar will be
                      // until Next is pressed once more.
                      EXPECT_TRUE(UiHarness::IsVisible(*s.GetPage(kProgress), IDC_LINE_READY));
                      EXPECT_FALSE(UiHarness::IsVisible(*s.GetPage(kProgress), IDC_PROGRESS_BAR));
                      Picture(s, "wiz-6-progress");

                      // Back walks the same pages in reverse, each showing what was entered.
                      for (int expected : {kPartner, kComment, kPassword, kArchive}) {
                          ASSERT_TRUE(Press(s, ID_WIZBACK));
                          ASSERT_EQ(s.GetActiveIndex(), expected);
                      }
                      // Returning by Back from a later page must not propose a path again, or the
                      // typed one would be lost.
                      EXPECT_EQ(UiHarness::Text(archive, IDC_DEST_PATH), typed) << "kept when coming back";
                      EXPECT_TRUE(Checked(archive, IDC_USE_PASSWORD) && Checked(archive, IDC_WEB_SAVE));
                      EXPECT_EQ(UiHarness::Text(password, IDC_PASSWORD), "Secret1");
                      ASSERT_TRUE(Press(s, ID_WIZBACK));
                      ASSERT_EQ(s.GetActiveIndex(), kKind);
                      ASSERT_TRUE(Press(s, ID_WIZNEXT));
                      // Leaving the kind page forwards computes the path anew, since the choice
                      // made there decides the archive's name. The typed path is replaced even
                      // though the kind did not change.
                      EXPECT_NE(UiHarness::Text(archive, IDC_DEST_PATH), typed) << "coming from the kind page refills";
                      UiHarness::Click(s, IDCANCEL);
                  }),
              IDCANCEL);
    // Read after Cancel: what the pages stored on the way stays in the wizard's configuration, and
    // the cancellation shows in the return value and in SaveIsDone.
    const ESaveData& filled = *wizard.GetSaveData();
    EXPECT_EQ(filled.Password(), "Secret1");
    EXPECT_EQ(filled.Commentaire(),
              "Fin d'ann\xE9"
              "e");
    EXPECT_EQ(filled.PasswordPartenaire(), "Parte12");
    EXPECT_TRUE(filled.WebSave() && filled.UsePassWord() && filled.UseCommentaire());
    EXPECT_FALSE(wizard.SaveIsDone());
}

TEST_F(BackupWizard, PasswordAndPartnerChecksStayOnTheirPage) {
    const auto folder = inst.AddFolder({});
    SetOnlineAccount("compte-42");
    ESaveData cfg = folderConfig(folder);
    // Given in advance so that the partner page has something to show, and so that emptying the
    // fields at the end has something to clear.
    cfg.SetPasswordPartenaire("Avant12");
    ESavedFiles files;
    backupui::RecordingSink sink;
    EWizSave wizard(cfg, files, nullptr, &sink);
    // Answers the message boxes in place of a person and records their texts. It has to exist
    // while the wizard runs.
    ScriptedUser user;
    const std::string twentyOne(21, 'x');
    EXPECT_EQ(
        run(wizard,
            [&](EWizardSave& s) {
                toArchive(s);
                CWnd& archive = *s.GetPage(kArchive);
                UiHarness::Type(archive, IDC_DEST_PATH, inst.Special(21) + "\\Essai");
                UiHarness::Click(archive, IDC_USE_PASSWORD);
                UiHarness::Click(archive, IDC_WEB_SAVE);
                ASSERT_TRUE(Press(s, ID_WIZNEXT));
                ASSERT_EQ(s.GetActiveIndex(), kPassword);
                CWnd& password = *s.GetPage(kPassword);
                struct Case {
                    const char* password;
                    const char* confirmation;
                    const char* message;
                };
                // Each case breaks one rule. Secret1 against secret1 shows that the comparison
                // respects case, two empty fields agree but are refused as missing, and abcde
                // agrees but has 5 characters where 6 are needed.
                for (const Case& c :
                     {Case{"Secret1", "secret1", "Le mot de passe et sa confirmation doivent \xEAtre identiques."},
                      Case{"", "", "Vous devez saisir un mot de passe."},
                      Case{"abcde", "abcde", "Le mot de passe doit contenir au moins 6 caract\xE8res."}}) {
                    // Without this the messages of earlier cases would pile up and the comparison
                    // with a single text would fail from the second case on.
                    user.Clear();
                    UiHarness::Type(password, IDC_PASSWORD, c.password);
                    UiHarness::Type(password, IDC_PASSWORD_CONFIRM, c.confirmation);
                    ASSERT_TRUE(Press(s, ID_WIZNEXT));
                    EXPECT_EQ(s.GetActiveIndex(), kPassword);
                    EXPECT_EQ(user.MessageTexts(), std::vector<Chaine>{Chaine(c.message)});
                }
                UiHarness::Type(password, IDC_PASSWORD, twentyOne.c_str());
                // This field cuts the 21 typed characters to 20, so no message about length can
                // come from it. The partner field keeps all 21 and refuses them with a message
                // when Finish is pressed.
                EXPECT_EQ(UiHarness::Text(password, IDC_PASSWORD).Length(), 20u) << "at most 20 characters";
                UiHarness::Type(password, IDC_PASSWORD, "Secret1");
                // The confirmation still holds abcde from the last case, so both fields have to be
                // typed again.
                UiHarness::Type(password, IDC_PASSWORD_CONFIRM, "Secret1");
                ASSERT_TRUE(Press(s, ID_WIZNEXT));
                ASSERT_EQ(s.GetActiveIndex(), kPartner) << "no comment: the partner page";

                CWnd& partner = *s.GetPage(kPartner);
                EXPECT_EQ(UiHarness::Text(partner, IDC_PARTNER_PASSWORD), "Avant12");
                // With a host sink there is no progress page to go to, so the partner page is the
                // last one and offers Finish where the first test found Next.
                EXPECT_TRUE(WaitFor([&] { return s.WizardButtons() == (PSWIZB_BACK | PSWIZB_FINISH); }, 3000))
                    << "the host shows the progress";
                struct Partner {
                    std::string text;
                    const char* message;
                };
                // One value on each side of the accepted lengths: 21 characters are too many and 5
                // too few. Both fields get the same text, so the refusal cannot come from a
                // difference between them.
                for (const Partner& c : {Partner{twentyOne, "Le mot de passe doit contenir moins de 20 caract\xE8res."},
                                         Partner{"abcde", "Le mot de passe doit contenir au moins 6 caract\xE8res."}}) {
                    user.Clear();
                    UiHarness::Type(partner, IDC_PARTNER_PASSWORD, c.text.c_str());
                    UiHarness::Type(partner, IDC_PARTNER_CONFIRM, c.text.c_str());
                    ASSERT_TRUE(Press(s, ID_WIZFINISH));
                    // A live window handle proves that Finish was refused: had it been accepted,
                    // the sheet would have closed.
                    ASSERT_NE(s.m_hWnd, 0u);
                    EXPECT_EQ(user.MessageTexts(), std::vector<Chaine>{Chaine(c.message)});
                }
                // Empty twice: accepted, and it clears the partner password entered before.
                UiHarness::Type(partner, IDC_PARTNER_PASSWORD, "");
                UiHarness::Type(partner, IDC_PARTNER_CONFIRM, "");
                ASSERT_TRUE(Press(s, ID_WIZFINISH));
            }),
        ID_WIZFINISH);
    const ESaveData& filled = *wizard.GetSaveData();
    // The path was typed as Essai, and the wizard added the extension.
    EXPECT_EQ(filled.DestinationPath(), inst.Special(21) + "\\Essai.zip");
    EXPECT_EQ(filled.Password(), "Secret1");
    EXPECT_EQ(filled.PasswordPartenaire(), "");
    EXPECT_EQ(sink.starts, 0) << "Finish closes without starting: the host runs the backup";
    EXPECT_FALSE(zavtest::InstallationFixture::Exists(inst.Posix(filled.DestinationPath())));
}

TEST_F(BackupWizard, APasswordGivenUpOnTheArchivePageIsNotKept) {
    const auto folder = inst.AddFolder({});
    ESaveData cfg = folderConfig(folder);
    ESavedFiles files;
    backupui::RecordingSink sink;
    EWizSave wizard(cfg, files, nullptr, &sink);
    EXPECT_EQ(run(wizard,
                  [&](EWizardSave& s) {
                      toArchive(s);
                      CWnd& archive = *s.GetPage(kArchive);
                      UiHarness::Type(archive, IDC_DEST_PATH, inst.Special(21) + "\\Clair.zip");
                      UiHarness::Click(archive, IDC_USE_PASSWORD);
                      ASSERT_TRUE(Press(s, ID_WIZNEXT));
                      CWnd& password = *s.GetPage(kPassword);
                      UiHarness::Type(password, IDC_PASSWORD, "Secret1");
                      UiHarness::Type(password, IDC_PASSWORD_CONFIRM, "Secret1");
                      // The password is the only option checked and the host has a sink, so the
                      // password page is the last one.
                      ASSERT_TRUE(Press(s, ID_WIZFINISH));  // nothing follows: Finish stores and closes
                  }),
              ID_WIZFINISH);
    EXPECT_EQ(wizard.GetSaveData()->Password(), "Secret1");

    // The same wizard runs a second time on a fresh sheet: the box is unchecked again and has to
    // be clicked to reach the password page.
    EXPECT_EQ(run(wizard,
                  [&](EWizardSave& s) {
                      toArchive(s);
                      CWnd& archive = *s.GetPage(kArchive);
                      UiHarness::Type(archive, IDC_DEST_PATH, inst.Special(21) + "\\Clair.zip");
                      UiHarness::Click(archive, IDC_USE_PASSWORD);
                      ASSERT_TRUE(Press(s, ID_WIZNEXT));
                      CWnd& password = *s.GetPage(kPassword);
                      UiHarness::Type(password, IDC_PASSWORD, "Secret1");
                      UiHarness::Type(password, IDC_PASSWORD_CONFIRM, "Secret1");
                      // Back leaves the page with a valid password typed in both fields, which is
                      // the text that must not survive.
                      ASSERT_TRUE(Press(s, ID_WIZBACK));
                      ASSERT_EQ(s.GetActiveIndex(), kArchive);
                      // The second click unchecks the box. No page follows any more, so the
                      // archive page itself offers Finish.
                      UiHarness::Click(archive, IDC_USE_PASSWORD);  // given up
                      ASSERT_TRUE(Press(s, ID_WIZFINISH));
                  }),
              ID_WIZFINISH);
    EXPECT_FALSE(wizard.GetSaveData()->UsePassWord());
    // The stored password must be empty as well as the option off, although the first run ended
    // with Secret1 in this wizard's configuration.
    EXPECT_EQ(wizard.GetSaveData()->Password(), "");
}

TEST_F(BackupWizard, WithAHostSinkTheArchivePageFinishesAfterItsChecks) {
    const auto folder = inst.AddFolder({.exercises = {0, 1}});
    ESaveData cfg = folderConfig(folder);
    ESavedFiles files;
    backupui::RecordingSink sink;
    EWizSave wizard(cfg, files, nullptr, &sink);
    ScriptedUser user;
    EXPECT_EQ(run(wizard,
                  [&](EWizardSave& s) {
                      toArchive(s);
                      CWnd& archive = *s.GetPage(kArchive);
                      EXPECT_FALSE(UiHarness::IsEnabled(archive, IDC_WEB_SAVE)) << "no online account";
                      // With no option checked nothing follows the archive page. Checking the
                      // comment box adds a page and turns Finish into Next, and unchecking it
                      // brings Finish back.
                      ASSERT_TRUE(WaitFor([&] { return s.WizardButtons() == (PSWIZB_BACK | PSWIZB_FINISH); }, 3000));
                      UiHarness::Click(archive, IDC_USE_COMMENTAIRE);
                      ASSERT_TRUE(WaitFor([&] { return s.WizardButtons() == (PSWIZB_BACK | PSWIZB_NEXT); }, 3000));
                      UiHarness::Click(archive, IDC_USE_COMMENTAIRE);
                      ASSERT_TRUE(WaitFor([&] { return s.WizardButtons() == (PSWIZB_BACK | PSWIZB_FINISH); }, 3000));

                      // Cleared to provoke the refusal. The trip through the kind page further
                      // down fills the field again, which is why the last Finish is accepted
                      // without typing a path.
                      UiHarness::Type(archive, IDC_DEST_PATH, "");
                      ASSERT_TRUE(Press(s, ID_WIZFINISH));
                      ASSERT_NE(s.m_hWnd, 0u) << "the wizard stays open";
                      EXPECT_EQ(user.MessageTexts(),
                                std::vector<Chaine>{"Vous devez saisir un fichier de destination pour la sauvegarde"});

                      // Last year only, then the complete backup chosen instead: the box goes, all is saved.
                      UiHarness::Click(archive, IDC_LAST_EXERCICE);
                      ASSERT_TRUE(Press(s, ID_WIZBACK));
                      ASSERT_EQ(s.GetActiveIndex(), kKind);
                      UiHarness::Click(*s.GetPage(kKind), IDC_SAVE_TOTALE);
                      ASSERT_TRUE(Press(s, ID_WIZNEXT));
                      EXPECT_FALSE(UiHarness::IsVisible(archive, IDC_LAST_EXERCICE));
                      // The complete backup uses the bare application name and its own label in
                      // place of the company name.
                      EXPECT_EQ(UiHarness::Text(archive, IDC_DEST_PATH),
                                inst.Special(21) + "\\Appli-Sauvegarde Compl\xE8te-" + Today() + ".zip");
                      ASSERT_TRUE(Press(s, ID_WIZFINISH));
                  }),
              ID_WIZFINISH);
    const ESaveData& filled = *wizard.GetSaveData();
    EXPECT_EQ(filled.GetSaveType(), ESaveData::eSaveTotale);
    // An exclusion left from the last-year box would give a count above 0 and an incomplete
    // archive.
    EXPECT_EQ(filled.ExcludedPaths().GetSize(), 0);
    EXPECT_EQ(sink.starts, 0);
}

TEST_F(BackupWizard, NoFolderOrADemoFolderSelectTheCompleteBackup) {
    const auto demo = inst.AddFolder({.directory = "Demo", .company = "DEMO SA", .demo = true});
    // Both rounds ask for a folder backup, one without any folder and one with a demonstration
    // folder. In both, the wizard has to replace the request by the complete backup.
    for (const Chaine& marker : {Chaine(), demo.markerPath}) {
        ESaveData cfg("", "", "", "", marker, ESaveData::eSaveDossier, false);
        ESavedFiles files;
        EWizSave wizard(cfg, files, nullptr, nullptr);
        EXPECT_EQ(run(wizard,
                      [&](EWizardSave& s) {
                          ASSERT_TRUE(Press(s, ID_WIZNEXT));
                          // Read from the sheet while it is open: the kind has already changed on
                          // arrival at the kind page, before anything is chosen there.
                          EXPECT_EQ(s.SaveData().GetSaveType(), ESaveData::eSaveTotale);
                          CWnd& kind = *s.GetPage(kKind);
                          EXPECT_TRUE(Checked(kind, IDC_SAVE_TOTALE));
                          EXPECT_FALSE(UiHarness::IsEnabled(kind, IDC_SAVE_DOSSIER));
                          if (marker.IsEmpty()) Picture(s, "wiz-1-kind-no-folder");
                          ASSERT_TRUE(Press(s, ID_WIZNEXT));
                          // The box belongs to the backup of one folder, so it is hidden for a
                          // complete one.
                          EXPECT_FALSE(UiHarness::IsVisible(*s.GetPage(kArchive), IDC_LAST_EXERCICE));
                          // Back from the archive page: the kind page with a folder, the welcome page without.
                          ASSERT_TRUE(Press(s, ID_WIZBACK));
                          // The return path differs between the rounds: with no folder at all,
                          // Back skips the kind page that the forward walk showed.
                          EXPECT_EQ(s.GetActiveIndex(), marker.IsEmpty() ? kWelcome : kKind);
                          UiHarness::Click(s, IDCANCEL);
                      }),
                  IDCANCEL)
            << marker.Str();
    }
}

TEST_F(BackupWizard, ABackupEndsOnTheSuccessPageAndTheNextRunStartsFromItsDirectory) {
    // The object from SetUp is deleted before its replacement is built, so two application objects
    // do not exist at once. app has to point to the new one because TearDown deletes through it.
    delete app;
    auto* host = new HostApp;
    app = host;
    const auto folder = inst.AddFolder({});
    const Chaine directory = "C:\\ZAV\\Archives";
    // create_directories returns false for a directory that already exists, so this also checks
    // that the installation did not bring it along.
    ASSERT_TRUE(std::filesystem::create_directories(inst.Posix(directory)));
    // The folder and the report open through the desktop's opener: a stand-in records them.
    std::optional<zavtest::StandInOpener> opener(std::in_place, zavtest::StandInOpener::kOpens);

    ESaveData cfg = folderConfig(folder);
    ESavedFiles files;
    EWizSave wizard(cfg, files, nullptr, nullptr);
    // The folder named as open is the one being saved, which is what makes the wizard ask the host
    // to release its data.
    wizard.SetOpenSociety(folder.markerPath);
    const Chaine archivePath = directory + "\\Essai.zip";
    EXPECT_EQ(run(wizard,
                  [&](EWizardSave& s) {
                      toArchive(s);
                      UiHarness::Type(*s.GetPage(kArchive), IDC_DEST_PATH, archivePath);
                      ASSERT_TRUE(Press(s, ID_WIZNEXT));
                      runBackup(s);
                      // If the wizard ended on the error page instead, the engine's own message
                      // appears in the test output.
                      ASSERT_EQ(s.GetActiveIndex(), kSuccess) << s.Engine()->LastErrorMsg().ToUtf8();
                      CWnd& success = *s.GetPage(kSuccess);
                      EXPECT_EQ(UiHarness::Text(success, IDC_SUCCES_TEXT),
                                "La sauvegarde s'est d\xE9roul\xE9"
                                "e avec succ\xE8s.");
                      // Where the archive is, and its folder opened on request.
                      EXPECT_EQ(UiHarness::Text(success, IDC_SUCCES_PATH), "Fichier de sauvegarde : " + archivePath);
                      ASSERT_TRUE(UiHarness::IsVisible(success, IDC_OPEN_FOLDER));
                      ASSERT_TRUE(UiHarness::Click(success, IDC_OPEN_FOLDER));
                      EXPECT_EQ(opener->Opened(), inst.Posix(directory) + "\n");
                      EXPECT_TRUE(UiHarness::IsVisible(success, IDC_DETAILS));
                      EXPECT_TRUE(UiHarness::IsVisible(success, IDC_TEXT_SAVE_AGAIN));
                      EXPECT_FALSE(UiHarness::IsVisible(success, IDC_TEXT_RESTORE_AGAIN));
                      ASSERT_TRUE(WaitFor([&] { return s.WizardButtons() == PSWIZB_FINISH; }, 3000));
                      Picture(s, "wiz-8-success");
                      ASSERT_TRUE(UiHarness::Click(success, IDC_DETAILS));
                      ASSERT_TRUE(Press(s, ID_WIZFINISH));
                  }),
              ID_WIZFINISH);
    EXPECT_TRUE(wizard.SaveIsDone());
    EXPECT_EQ(host->released, 1) << "the open folder is let go before the backup";
    // The wizard leaves the archive's full path in the profile, and the next run takes its
    // proposed directory from the last archive.
    EXPECT_EQ(app->GetProfileString("Restauration", "Chemin", ""), archivePath);
    EXPECT_TRUE(zavtest::InstallationFixture::Exists(inst.Posix(archivePath)));
    const std::string report = inst.Posix(ESaveRapportHtml::ReportPath());
    EXPECT_NE(zavtest::InstallationFixture::ReadFile(report).find("DURAND"), std::string::npos);
    // The record now holds the directory as well as the report, hence a search instead of an
    // equality.
    EXPECT_NE(opener->Opened().find(report), std::string::npos) << "the report opens in the browser";
    opener.reset();

    // The next run starts from a fresh sheet and proposes the directory of that archive.
    EXPECT_EQ(run(wizard,
                  [&](EWizardSave& s) {
                      toArchive(s);
                      // Just the directory is compared: the file name is proposed anew and does
                      // not repeat Essai.zip.
                      EXPECT_EQ(UiHarness::Text(*s.GetPage(kArchive), IDC_DEST_PATH).GetDirectory(), directory);
                      EXPECT_TRUE(s.SaveData().DestinationPath() != archivePath) << "a fresh copy of the configuration";
                      UiHarness::Click(s, IDCANCEL);
                  }),
              IDCANCEL);
    // The flag describes the latest run: the cancelled one does not inherit the success of the
    // first.
    EXPECT_FALSE(wizard.SaveIsDone());
}

// When no program starts (none on PATH, or the opener refuses), "Détails" and "Ouvrir
// le dossier" say so and name the report's file and the folder, for the person to open.
TEST_F(BackupWizard, WithoutABrowserOrFileManagerThePageSaysWhereThingsAre) {
    const auto folder = inst.AddFolder({});
    for (const auto kind : {zavtest::StandInOpener::kAbsent, zavtest::StandInOpener::kRefuses}) {
        zavtest::StandInOpener opener(kind);
        ScriptedUser user;
        ESaveData cfg = folderConfig(folder);
        ESavedFiles files;
        EWizSave wizard(cfg, files, nullptr, nullptr);
        wizard.SetOpenSociety(folder.markerPath);
        // The opener's kind goes into the name, so the two rounds write different archives.
        const Chaine archivePath =
            inst.Special(21) + Chaine::Format("\\Sans navigateur %d.zip", static_cast<int>(kind));
        EXPECT_EQ(run(wizard,
                      [&](EWizardSave& s) {
                          toArchive(s);
                          UiHarness::Type(*s.GetPage(kArchive), IDC_DEST_PATH, archivePath);
                          ASSERT_TRUE(Press(s, ID_WIZNEXT));
                          runBackup(s);
                          ASSERT_EQ(s.GetActiveIndex(), kSuccess) << s.Engine()->LastErrorMsg().ToUtf8();
                          // The order of the clicks fixes the order of the messages checked below:
                          // the report first, then the folder.
                          ASSERT_TRUE(UiHarness::Click(*s.GetPage(kSuccess), IDC_DETAILS));
                          ASSERT_TRUE(UiHarness::Click(*s.GetPage(kSuccess), IDC_OPEN_FOLDER));
                          ASSERT_TRUE(Press(s, ID_WIZFINISH));
                      }),
                  ID_WIZFINISH)
            << kind;
        const std::vector<Chaine> texts = user.MessageTexts();
        // Exactly two messages: each failed opening is told once and the backup itself raises no
        // question.
        ASSERT_EQ(texts.size(), 2u) << kind;
        EXPECT_EQ(texts[0], Chaine::FromUtf8("Le rapport n'a pas pu être ouvert : aucun navigateur n'a démarré.\n"
                                             "Vous pouvez l'ouvrir vous-même : ") +
                                ESaveRapportHtml::ReportPath());
        EXPECT_EQ(texts[1], Chaine::FromUtf8("Le dossier n'a pas pu être ouvert : aucun gestionnaire de fichiers n'a "
                                             "démarré.\n") +
                                inst.Special(21));
        // The report is written whether or not it can be opened, so the path given in the message
        // leads to a real file.
        EXPECT_TRUE(zavtest::InstallationFixture::Exists(inst.Posix(ESaveRapportHtml::ReportPath())));
    }
}

TEST_F(BackupWizard, CancelWhileRunningAsksThenEndsOnTheErrorPageAndRestartWorks) {
    const auto folder = inst.AddFolder({.databaseFiles = 6});
    ESaveData cfg = folderConfig(folder);
    ESavedFiles files;
    EWizSave wizard(cfg, files, nullptr, nullptr);
    ScriptedUser user;
    // The answers are used in the order they are queued: No for the first cancel, Yes for the
    // second.
    user.AnswerMessageBox(IDNO);
    user.AnswerMessageBox(IDYES);
    EXPECT_EQ(
        run(wizard,
            [&](EWizardSave& s) {
                toArchive(s);
                UiHarness::Type(*s.GetPage(kArchive), IDC_DEST_PATH, inst.Special(21) + "\\Annule.zip");
                ASSERT_TRUE(Press(s, ID_WIZNEXT));
                // Click and not Press, here and for the two cancels: Press would first serve this
                // thread for 30 ms, and the worker could use that time to move on or finish before
                // it is cancelled.
                ASSERT_TRUE(UiHarness::Click(s, ID_WIZNEXT));  // starts; the worker waits for this thread's answers
                EXPECT_FALSE(UiHarness::IsEnabled(s, ID_WIZBACK));
                EXPECT_FALSE(UiHarness::IsEnabled(s, ID_WIZNEXT));
                ASSERT_TRUE(UiHarness::Click(s, IDCANCEL));  // No: the backup goes on
                EXPECT_NE(s.m_hWnd, 0u);
                // Answering No must leave the engine alone, so it is still at work when the second
                // question comes.
                EXPECT_FALSE(s.Engine()->IsEnded());
                ASSERT_TRUE(UiHarness::Click(s, IDCANCEL));  // Yes: cancelled, the wizard stays
                EXPECT_NE(s.m_hWnd, 0u);
                // The error page comes later, once the worker has noticed the cancellation. The
                // wait serves the thread so that it can report its end.
                ASSERT_TRUE(WaitFor([&] { return s.GetActiveIndex() == kError; }));
                EXPECT_EQ(user.MessageTexts(), (std::vector<Chaine>{kConfirmCancel, kConfirmCancel}));
                const std::vector<Row> rows = Rows(*s.GetPage(kError));
                ASSERT_FALSE(rows.empty());
                EXPECT_EQ(rows[0].task, "Sauvegarde ZIP");
                EXPECT_EQ(rows[0].mark, 2);
                // A row may hold just the beginning of the engine's message, so the message is cut
                // to the row's length. The next check matters for this one: an empty row would
                // equal any message cut to 0 characters.
                EXPECT_EQ(rows[0].result, s.Engine()->LastErrorMsg().Left(rows[0].result.Length()));
                EXPECT_FALSE(rows[0].result.IsEmpty());
                Picture(s, "wiz-7-error-cancel");

                // Recommencer: the kind page, the engine idle, and a new backup runs to its end.
                ASSERT_TRUE(UiHarness::Click(*s.GetPage(kError), IDC_RECOMMENCER));
                EXPECT_EQ(s.GetActiveIndex(), kKind);
                // The engine of the cancelled backup is used again, and it has to be idle for
                // another start.
                EXPECT_EQ(s.Engine()->GetThreadState(), ESaveEngine::eThreadIdle);
                ASSERT_TRUE(Press(s, ID_WIZNEXT));
                // Going forward from the kind page proposed a new path, so the destination is
                // typed again, under another name than the cancelled archive.
                UiHarness::Type(*s.GetPage(kArchive), IDC_DEST_PATH, inst.Special(21) + "\\Reprise.zip");
                ASSERT_TRUE(Press(s, ID_WIZNEXT));
                runBackup(s);
                EXPECT_EQ(s.GetActiveIndex(), kSuccess) << s.Engine()->LastErrorMsg().ToUtf8();
                Press(s, ID_WIZFINISH);
            }),
        ID_WIZFINISH);
    // The last outcome counts: the cancelled first attempt does not keep this from being true.
    EXPECT_TRUE(wizard.SaveIsDone());
    EXPECT_TRUE(zavtest::InstallationFixture::Exists(inst.Posix(inst.Special(21) + "\\Reprise.zip")));
}

TEST_F(BackupWizard, CancelBeforeStartingClosesTheWizard) {
    const auto folder = inst.AddFolder({});
    ESaveData cfg = folderConfig(folder);
    ESavedFiles files;
    EWizSave wizard(cfg, files, nullptr, nullptr);
    EXPECT_EQ(run(wizard,
                  [&](EWizardSave& s) {
                      toArchive(s);
                      UiHarness::Type(*s.GetPage(kArchive), IDC_DEST_PATH, inst.Special(21) + "\\Jamais.zip");
                      ASSERT_TRUE(Press(s, ID_WIZNEXT));
                      ASSERT_EQ(s.GetActiveIndex(), kProgress);
                      // No backup is running, so Cancel closes the sheet at once, without the
                      // confirmation that a running one asks for.
                      UiHarness::Click(s, IDCANCEL);
                  }),
              IDCANCEL);
    // The sheet object is still there after its window has closed, which is why its engine can be
    // asked. Idle shows that reaching the progress page started nothing.
    EXPECT_EQ(wizard.GetWizardSave()->Engine()->GetThreadState(), ESaveEngine::eThreadIdle);
    EXPECT_FALSE(zavtest::InstallationFixture::Exists(inst.Posix(inst.Special(21) + "\\Jamais.zip")));
}

// The progress page as a sink driven from a worker: ranges with signed 16-bit bounds,
// Reset keeping range and text, the cancel flag without a running backup.
TEST_F(BackupWizard, TheProgressPageIsASinkForAWorker) {
    const auto folder = inst.AddFolder({});
    ESaveData cfg = folderConfig(folder);
    ESavedFiles files;
    EWizSave wizard(cfg, files, nullptr, nullptr);
    EXPECT_EQ(run(wizard,
                  [&](EWizardSave& s) {
                      toArchive(s);
                      UiHarness::Type(*s.GetPage(kArchive), IDC_DEST_PATH, inst.Special(21) + "\\Puits.zip");
                      ASSERT_TRUE(Press(s, ID_WIZNEXT));
                      auto& page = *static_cast<ESavePageProgress*>(s.GetPage(kProgress));
                      // The worker uses the page through the same interface as a host's sink, so
                      // these calls are the ones an engine would make.
                      IProgress& sink = page;
                      auto* bar = static_cast<CProgressCtrl*>(page.GetDlgItem(IDC_PROGRESS_BAR));
                      int lower = -1, upper = -1;
                      // The calls come from another thread while the controls belong to this one.
                      // The checks that follow rely on the worker's function being done when
                      // OnWorker returns.
                      zavtest::OnWorker([&] {
                          sink.SetMaxValue(50);
                          // The second maximum replaces the first, and the minimum set afterwards
                          // leaves it in place: the range ends as 10 to 100.
                          sink.SetMaxValue(100);
                          sink.SetMinValue(10);
                          sink.SetCurrentPercentage(80);
                          sink.SetCurrentStatusMessage("Sauvegarde du fichier 'Infos.btr' (80%)...");
                          // Reset takes the position from 80 to 0. As 0 lies below the range's
                          // lower bound, the bar shows 10, while the range and the message stay as
                          // they were.
                          sink.Reset();
                      });
                      bar->GetRange(lower, upper);
                      EXPECT_EQ(lower, 10);
                      EXPECT_EQ(upper, 100);
                      EXPECT_EQ(bar->GetPos(), 10) << "position 0, shown at the lower bound";
                      EXPECT_EQ(UiHarness::Text(page, 27343), "Sauvegarde du fichier 'Infos.btr' (80%)...");
                      zavtest::OnWorker([&] { sink.SetMaxValue(40000); });
                      bar->GetRange(lower, upper);
                      // 40000 is above 32767, the largest signed 16-bit value, so it wraps round
                      // to 40000 - 65536 = -25536.
                      EXPECT_EQ(upper, 40000 - 65536) << "the bound is a signed 16-bit value";
                      EXPECT_FALSE(sink.WantCancel());
                      sink.Cancel();  // no backup asked to confirm: at once
                      EXPECT_TRUE(sink.WantCancel());
                      UiHarness::Click(s, IDCANCEL);
                  }),
              IDCANCEL);
}

// The path button of the archive page: a save-as dialog from the default directory.
TEST_F(BackupWizard, ThePathButtonAsksASaveAsFile) {
    const auto folder = inst.AddFolder({});
    ESaveData cfg = folderConfig(folder);
    ESavedFiles files;
    EWizSave wizard(cfg, files, nullptr, nullptr);
    ScriptedUser user;
    // Queued before the wizard runs, as the dialog takes its answer while it is being shown.
    user.AnswerFile("C:\\Ailleurs\\Choisi.zip");
    EXPECT_EQ(run(wizard,
                  [&](EWizardSave& s) {
                      toArchive(s);
                      CWnd& archive = *s.GetPage(kArchive);
                      // Emptied so that the dialog cannot start from the proposed path and has to
                      // fall back on the default directory, as the request recorded below shows.
                      UiHarness::Type(archive, IDC_DEST_PATH, "");
                      // The dialog is modal: when this call returns, the chosen file is already in
                      // the field.
                      static_cast<EButtonEdit*>(archive.GetDlgItem(IDC_DEST_PATH))->ClickButton();
                      EXPECT_EQ(UiHarness::Text(archive, IDC_DEST_PATH), "C:\\Ailleurs\\Choisi.zip");
                      UiHarness::Click(s, IDCANCEL);
                  }),
              IDCANCEL);
    const auto requests = user.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, ScriptedUser::Request::SaveFile);
    EXPECT_EQ(requests[0].initial, inst.Special(21) + "\\*.zip");
    EXPECT_EQ(requests[0].defaultExtension, "zip");
    // The overwrite flag leaves it to the dialog to ask before an existing file is chosen.
    EXPECT_EQ(requests[0].style, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
    // A filter string alternates description and pattern, separated by bars, and ends with two
    // bars.
    EXPECT_EQ(requests[0].filter, Chaine("Fichiers compress\xE9s (*.zip)|*.zip|Tous les fichiers (*.*)|*.*||"));
}

// A failed online send: the archive a success, then one row per line of the message.
TEST_F(BackupWizard, AFailedOnlineSendListsBothStepsOneRowPerLine) {
    delete app;
    auto* host = new HostApp;
    app = host;
    const auto folder = inst.AddFolder({});
    SetOnlineAccount("compte-42");
    // Replaces the real sending, so the test needs no network. The replacement stays in force
    // beyond this wizard and has to be taken out again by the call with nullptr.
    SetOnlineSendFunction([](ESaveData const&, IProgress*, Chaine& error) {
        // Mixes both kinds of line ending: each must end one row, without an empty row or a stray
        // carriage return in the text.
        error = "Ligne 1\r\nLigne 2\nLigne 3";
        return false;
    });
    ESaveData cfg = folderConfig(folder);
    ESavedFiles files;
    EWizSave wizard(cfg, files, nullptr, nullptr);
    wizard.SetOpenSociety(inst.Special(6) + "\\Autre\\Autre.cpt");  // another folder is open
    std::vector<Row> rows;
    EXPECT_EQ(run(wizard,
                  [&](EWizardSave& s) {
                      toArchive(s);
                      CWnd& archive = *s.GetPage(kArchive);
                      UiHarness::Type(archive, IDC_DEST_PATH, inst.Special(21) + "\\Web.zip");
                      UiHarness::Click(archive, IDC_WEB_SAVE);
                      ASSERT_TRUE(Press(s, ID_WIZNEXT));
                      ASSERT_EQ(s.GetActiveIndex(), kPartner);
                      // The partner password is left empty, which the page accepts.
                      ASSERT_TRUE(Press(s, ID_WIZNEXT));
                      runBackup(s);
                      // Copied inside the script, while the page and its list still exist.
                      rows = Rows(*s.GetPage(kError));
                      EXPECT_TRUE(UiHarness::IsVisible(*s.GetPage(kError), IDC_TEXT_SAVE_AGAIN));
                      Picture(s, "wiz-7-error-web");
                      Press(s, ID_WIZFINISH);
                  }),
              ID_WIZFINISH);
    SetOnlineSendFunction(nullptr);
    const Chaine web = "Envoi sur Internet";
    EXPECT_EQ(rows, (std::vector<Row>{{"Sauvegarde ZIP", Chaine::FromUtf8("Succès"), 1},
                                      {web, "Ligne 1", 2},
                                      {web, "Ligne 2", 2},
                                      {web, "Ligne 3", 2}}));
    // The archive was written, yet the backup does not count as done, because the sending that was
    // asked for failed.
    EXPECT_FALSE(wizard.SaveIsDone());
    EXPECT_EQ(host->released, 0) << "the folder the host has open is not the one saved";
}

// Entries left out of a successful backup: the wizard ends on the result page,
// the archive a success, then one row per entry with its reason.
TEST_F(BackupWizard, EntriesLeftOutAreListedOnTheResultPage) {
    const auto folder = inst.AddFolder({});
    // A named pipe has no content to save, and opening one for reading normally blocks until a
    // writer appears, so the backup has to recognise it by its type.
    ASSERT_EQ(mkfifo((folder.directoryPosix + "/tube").c_str(), 0644), 0);
    // The link leads out of the folder. Its name looks like a database file, so the name alone
    // does not give it away.
    std::filesystem::create_symlink("/etc/passwd", folder.directoryPosix + "/lien.btr");
    ESaveData cfg = folderConfig(folder);
    ESavedFiles files;
    EWizSave wizard(cfg, files, nullptr, nullptr);
    std::vector<Row> rows;
    EXPECT_EQ(run(wizard,
                  [&](EWizardSave& s) {
                      toArchive(s);
                      UiHarness::Type(*s.GetPage(kArchive), IDC_DEST_PATH, inst.Special(21) + "\\Restes.zip");
                      ASSERT_TRUE(Press(s, ID_WIZNEXT));
                      runBackup(s);
                      // Reached although the archive itself succeeded: entries left out are enough
                      // to turn the success page into the page with the list.
                      EXPECT_EQ(s.GetActiveIndex(), kError);
                      rows = Rows(*s.GetPage(kError));
                      Press(s, ID_WIZFINISH);
                  }),
              ID_WIZFINISH);
    // The title carries the number of entries and is repeated on each of their rows.
    const Chaine title = Chaine::FromUtf8("2 fichiers ou répertoires non sauvegardés");
    // The link comes before the pipe although it was created after it, so the list does not follow
    // the order of creation.
    EXPECT_EQ(rows,
              (std::vector<Row>{
                  {"Sauvegarde ZIP", Chaine::FromUtf8("Succès"), 1},
                  {title, folder.directory + Chaine::FromUtf8("\\lien.btr : Lien symbolique, non suivi"), 2},
                  {title,
                   folder.directory +
                       Chaine::FromUtf8("\\tube : Fichier spécial (tube, socket ou périphérique), non sauvegardé"),
                   2}}));
}

// The sheet going away under a running engine: with its own progress page the worker
// is stopped and waited for; with a host's sink the engine finishes and deletes itself
// and the selection engine.
TEST_F(BackupWizard, TheSheetsEndUnderARunningEngine) {
    const auto folder = inst.AddFolder({.databaseFiles = 6});
    for (bool hostSink : {false, true}) {
        std::atomic<bool> deleted{false};
        backupui::RecordingSink sink;
        ESaveData cfg = folderConfig(folder);
        // No page is shown in this part, so the destination is put straight into the
        // configuration, with a different file for each round.
        cfg.SetDestinationPath(inst.Special(21) + (hostSink ? "\\Hote.zip" : "\\Propre.zip"));
        // The selection engine is handed over and not deleted here: the flag shows when its new
        // owner, the sheet or the engine, lets go of it.
        auto* sheet = new EWizardSave(10745, cfg, ESavedFiles(), new WatchedSelection(deleted),
                                      hostSink ? &sink : nullptr, nullptr, 0, nullptr, nullptr, nullptr);
        sheet->StartBackup();
        EXPECT_EQ(sheet->Engine()->GetThreadState(), ESaveEngine::eThreadRunning);
        delete sheet;
        // Checked right after the delete, and just for the sheet's own page: with a host sink the
        // engine may still be working at this point.
        if (!hostSink) {
            EXPECT_TRUE(deleted) << "waited for and deleted with the sheet";
        }
        // Also keeps the round from ending too early: deleted and sink are locals, and an engine
        // that outlives its sheet still uses them.
        EXPECT_TRUE(WaitFor([&] { return deleted.load(); }, 60000)) << hostSink;
        // The host's sink is told of one start. In the other round the sink is not passed on, so
        // its count stays at 0.
        EXPECT_EQ(sink.starts, hostSink ? 1 : 0);
    }
    // A shown wizard closed by its host while the backup runs: the front's end waits for
    // the worker, whose reports to the gone windows are served meanwhile.
    std::atomic<bool> deleted{false};
    ESaveData cfg = folderConfig(folder);
    ESavedFiles files;
    // Created with new so that the test decides when the wizard ends and can look at the flag
    // straight afterwards.
    auto* wizard = new EWizSave(cfg, files, new WatchedSelection(deleted), nullptr);
    bool running = false;
    run(*wizard, [&](EWizardSave& s) {
        toArchive(s);
        UiHarness::Type(*s.GetPage(kArchive), IDC_DEST_PATH, inst.Special(21) + "\\Ferme.zip");
        ASSERT_TRUE(Press(s, ID_WIZNEXT));
        ASSERT_TRUE(UiHarness::Click(s, ID_WIZNEXT));
        // Noted before the sheet closes and checked after the run. Without it the test could pass
        // with a backup that had already finished, and the wait would not have been exercised.
        running = s.Engine()->GetThreadState() == ESaveEngine::eThreadRunning;
        // Closes the sheet directly instead of through its Cancel button, so no confirmation is
        // asked while the backup runs.
        s.EndDialog(IDCANCEL);
    });
    EXPECT_TRUE(running);
    delete wizard;
    EXPECT_TRUE(deleted);
}

// The result pages in restore mode, as the restore wizard uses them: restore texts, the
// restore engine's failure codes, its own restart, no profile entry.
TEST_F(BackupWizard, TheResultPagesInRestoreMode) {
    // A plain property sheet, not an EWizardSave: in restore mode the two pages have to work
    // without the backup wizard around them.
    CPropertySheet sheet("Restauration");
    sheet.SetWizardMode();
    ESavePageError error;
    ESavePageSucces success;
    error.SetRestoreMode(true);
    // With this source the rows carry the step name Restauration Zip, compared at the end. Mode,
    // source and message are set before the sheet is shown, as the list is read as soon as it
    // appears.
    error.SetErrorSource(2);
    error.SetMessage("Fichier verrouill\xE9\nDossier inchang\xE9");
    int restarts = 0;
    // The handler does no more than count, so the change of page seen after the click is not its
    // doing.
    error.SetRestartHandler([&] { ++restarts; });
    success.SetRestoreMode(true);
    sheet.AddPage(&error);
    sheet.AddPage(&success);
    std::vector<Row> rows;
    UiHarness::OnNextWindow([&](CWnd& w) {
        auto& s = static_cast<CPropertySheet&>(w);
        rows = Rows(error);
        EXPECT_TRUE(UiHarness::IsVisible(error, IDC_TEXT_RESTORE_AGAIN));
        EXPECT_FALSE(UiHarness::IsVisible(error, IDC_TEXT_SAVE_AGAIN));
        ASSERT_TRUE(UiHarness::Click(error, IDC_RECOMMENCER));
        // Restarting leads to index 1 here as in the backup wizard, where that is the kind page.
        // In this sheet it is the success page, which the rest of the script then examines.
        EXPECT_EQ(s.GetActiveIndex(), 1);
        EXPECT_EQ(UiHarness::Text(success, IDC_SUCCES_TEXT),
                  "La restauration s'est d\xE9roul\xE9"
                  "e avec succ\xE8s.");
        EXPECT_FALSE(UiHarness::IsVisible(success, IDC_DETAILS));
        EXPECT_FALSE(UiHarness::IsVisible(success, IDC_OPEN_FOLDER)) << "no destination given, none to open";
        EXPECT_TRUE(UiHarness::IsVisible(success, IDC_TEXT_RESTORE_AGAIN));
        EXPECT_FALSE(UiHarness::IsVisible(success, IDC_TEXT_SAVE_AGAIN));
        ASSERT_TRUE(WaitFor([&] { return s.WizardButtons() == PSWIZB_FINISH; }, 3000));
        Press(s, ID_WIZFINISH);
    });
    EXPECT_EQ(sheet.DoModal(), ID_WIZFINISH);
    EXPECT_EQ(restarts, 1);
    const Chaine task = "Restauration Zip";
    EXPECT_EQ(rows, (std::vector<Row>{{task, "Fichier verrouill\xE9", 2}, {task, "Dossier inchang\xE9", 2}}));
    // The default comes back, so the entry was not written: the success page has been shown, but
    // in restore mode it leaves the path of the last archive alone.
    EXPECT_EQ(app->GetProfileString("Restauration", "Chemin", "aucun"), "aucun");
}

}  // namespace
