// The restore wizard driven offscreen on archives written by the backup engine: the
// page order and moves, the archive, password and type pages, the folder and exercise
// selection, and a whole folder restore ending on the success page.
#include "RestoreWizardTestSupport.h"

#include "classlib/core/CComboBox.h"
#include "classlib/core/CProgressCtrl.h"
#include "classlib/qt/UiHarness.h"
#include "classlib/ui/CFileDialog.h"
#include "classlib/ui/ListBoxExtent.h"
#include "classlib/ui/ScriptedUser.h"
#include "host/ui/EButtonEdit.h"
#include "resources/resource.h"
#include "restore/ERestoreData.h"
#include "restore/ERestoreEngine.h"

#include <QFontMetrics>
#include <QListWidget>
#include <QProgressBar>

#include <algorithm>

#include <cstdlib>
#include <filesystem>

namespace restoreuitest {
namespace {

std::vector<Chaine> comboEntries(CWnd& page, int id) {
    auto* combo = static_cast<CComboBox*>(page.GetDlgItem(id));
    std::vector<Chaine> entries;
    for (int i = 0; i < combo->GetCount(); ++i) {
        Chaine text;
        combo->GetLBText(i, text);
        entries.push_back(text);
    }
    return entries;
}

// The script given to Drive runs while wizard.Run() holds the sheet open, so its checks see live
// pages; those after Drive see only what outlives the sheet. A fatal assertion in the script
// leaves the lambda alone, and Drive then closes the sheet and records the failure.
TEST_F(RestoreWizardTest, AFolderArchiveIsRestoredFromTheWelcomePageToTheSuccessPage) {
    Open();
    const zavtest::FolderInfo durand = inst->AddFolder({.directory = "Durand"});
    const Chaine archive = BackupFolder(durand, "durand.zip");
    // The key is the section and the entry name joined by a slash, the form MemoryProfile looks
    // up. It has to be set before the archive page is first shown, which fills its box from it.
    app->profile->values["Restauration/Chemin"] = archive.Str();
    // The order matters here: the archive was made above from the untouched file, its content is
    // read next, and only then is the file overwritten. Finding the original text again at the end
    // therefore proves that the restore wrote it.
    const std::string changed = durand.directoryPosix + "/" + durand.files.front();
    const std::string original = zavtest::InstallationFixture::ReadFile(changed);
    ASSERT_TRUE(zavtest::InstallationFixture::WriteFile(changed, "modifie apres la sauvegarde"));

    ScriptedUser user;
    EWizRestore wizard;
    EXPECT_EQ(wizard.GetRestoreData(), nullptr) << "no wizard before Run";
    const int result = Drive(wizard, [&](EWizardRestore& s) {
        ASSERT_TRUE(WaitButtons(s, PSWIZB_NEXT));
        Picture(s, "0-presentation");

        // Next tells whether the button could be clicked, not whether the page changed, so each
        // move is followed by a check of the active page.
        ASSERT_TRUE(Next(s));
        ASSERT_EQ(s.GetActiveIndex(), EWizardRestore::eSrc);
        EXPECT_EQ(UiHarness::Text(Page(s), IDC_PATH_EDIT), archive) << "the last archive comes from the profile";
        // The page posts its button request, so the state is polled for a moment instead of being
        // read at once.
        ASSERT_TRUE(WaitButtons(s, PSWIZB_BACK | PSWIZB_NEXT));
        Picture(s, "1-src");

        ASSERT_TRUE(Next(s));  // a folder archive is not protected: the type page
        ASSERT_EQ(s.GetActiveIndex(), EWizardRestore::eTypeRestore);
        // A backup of one folder gives 3 here, while the complete backup of the next test gives 2;
        // the radio buttons enabled on this page differ accordingly.
        EXPECT_EQ(s.RestoreData()->ArchiveContent(), 3);
        EXPECT_TRUE(Page(s).IsDlgButtonChecked(IDC_RADIO_DOSSIER));
        EXPECT_FALSE(UiHarness::IsEnabled(Page(s), IDC_RADIO_CONFIG)) << "folders only: no configuration restore";
        Picture(s, "3-type");

        ASSERT_TRUE(Next(s));  // one folder: the selection page is passed over
        ASSERT_EQ(s.GetActiveIndex(), EWizardRestore::eRaison);
        EXPECT_EQ(s.Engine()->FolderCount(), 1);
        // The literal is cut after \xE9 because a hexadecimal escape takes in every hex digit that
        // follows it: joined, the final "e" would become part of the escape. The other accented
        // texts in this test are cut for the same reason.
        ASSERT_TRUE(UiHarness::Type(Page(s), IDC_RAISONS,
                                    "Base endommag\xE9"
                                    "e"));
        Picture(s, "5-raison");

        ASSERT_TRUE(Next(s));
        ASSERT_EQ(s.GetActiveIndex(), EWizardRestore::eDest);
        EXPECT_EQ(s.RestoreData()->Raisons(),
                  "Base endommag\xE9"
                  "e");
        // The selection page was never shown, yet the folder key must be set: with one folder it
        // is the engine's first and only key.
        EXPECT_EQ(s.RestoreData()->FolderKey(), s.Engine()->GetFolderKeys()[0]);
        EXPECT_TRUE(UiHarness::IsVisible(Page(s), IDC_EXERCICE)) << "the only folder has two exercises";
        const std::vector<Chaine> entries = comboEntries(Page(s), IDC_EXERCICE);
        // One entry for all the exercises comes before the engine's names, so a folder with two
        // exercises gives 1 + 2 = 3 entries.
        ASSERT_EQ(entries.size(), 1u + s.Engine()->GetExerciceNames().GetSize());
        EXPECT_EQ(entries[0], "Tous les exercices");
        EXPECT_EQ(UiHarness::Text(Page(s), IDC_PATH_EDIT), durand.directory) << "a known folder goes back home";
        EXPECT_EQ(s.RestoreData()->DestinationPath(), durand.directory);
        ASSERT_TRUE(WaitButtons(s, PSWIZB_BACK | PSWIZB_NEXT));
        Picture(s, "6-dest");

        // The raisons page shows what was stored, and Back | Next whatever the page before showed.
        ASSERT_TRUE(Back(s));
        ASSERT_EQ(s.GetActiveIndex(), EWizardRestore::eRaison);
        EXPECT_EQ(UiHarness::Text(Page(s), IDC_RAISONS),
                  "Base endommag\xE9"
                  "e");
        ASSERT_TRUE(Back(s));  // one folder: back to the type page
        ASSERT_EQ(s.GetActiveIndex(), EWizardRestore::eTypeRestore);
        // From the type page, the first Next leads to the reasons and the second to the
        // destination, which is thus shown a second time before it is left.
        ASSERT_TRUE(Next(s));
        ASSERT_TRUE(Next(s));

        // The folder exists at the destination: No stays, Yes goes on.
        user.AnswerMessageBox(IDNO);
        // The click itself succeeds, so Next returns true even though the answer No keeps the
        // destination page.
        ASSERT_TRUE(Next(s));
        EXPECT_EQ(s.GetActiveIndex(), EWizardRestore::eDest);
        ASSERT_EQ(user.MessageTexts().size(), 1u);
        // Find gives 0 only when the message begins with this sentence; whatever follows it in the
        // box is not compared.
        EXPECT_EQ(user.MessageTexts()[0].Find("Attention ce dossier existe d\xE9j\xE0."), 0);
        // MB_DEFBUTTON2 makes No the default button, so that pressing Enter by reflex does not
        // overwrite an existing folder.
        EXPECT_EQ(user.Requests()[0].style, MB_YESNO | MB_ICONSTOP | MB_DEFBUTTON2);
        user.AnswerMessageBox(IDYES);
        ASSERT_TRUE(Next(s));
        ASSERT_EQ(s.GetActiveIndex(), EWizardRestore::eProgress);
        // The stored exercise is the position in the box less one: the entry for all the
        // exercises, at 0, gives -1.
        EXPECT_EQ(s.RestoreData()->Exercice(), -1);
        EXPECT_TRUE(UiHarness::IsVisible(Page(s), IDC_LINE_READY));
        EXPECT_TRUE(UiHarness::IsVisible(Page(s), IDC_LINE_NEXT));
        EXPECT_FALSE(UiHarness::IsVisible(Page(s), IDC_LINE_READY_CONFIG));
        EXPECT_FALSE(UiHarness::IsVisible(Page(s), IDC_RESTORE_BAR));
        Picture(s, "7-progress");

        auto* bar = qobject_cast<QProgressBar*>(UiHarness::Widget(Page(s), IDC_RESTORE_BAR));
        ASSERT_NE(bar, nullptr);
        int highest = 0;
        // Connected before the Next that starts the restore, otherwise the first positions would
        // be missed. The maximum is kept because the bar is hidden again by the time the success
        // page can be checked.
        QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) { highest = std::max(highest, value); });
        // Page(s) follows the active page, so the progress page is held by reference here to read
        // its bar once the success page has replaced it.
        CWnd& progress = Page(s);
        ASSERT_TRUE(Next(s));  // starts the restore and stays; the page moves on alone
        EXPECT_EQ(s.GetActiveIndex(), EWizardRestore::eProgress);
        ASSERT_TRUE(WaitPage(s, EWizardRestore::eSucces));
        // Reaching the page is not taken as proof: the engine's own result is compared too, and
        // its message is printed if it differs.
        EXPECT_EQ(s.Engine()->ResultCode(), ERestoreEngine::eResultSuccess) << s.Engine()->ResultMessage().ToUtf8();
        EXPECT_EQ(UiHarness::Text(Page(s), IDC_SUCCES_TEXT),
                  "La restauration s'est d\xE9roul\xE9"
                  "e avec succ\xE8s.");
        // Where the data went, its folder offered.
        EXPECT_EQ(UiHarness::Text(Page(s), IDC_SUCCES_PATH),
                  "Donn\xE9"
                  "es restaur\xE9"
                  "es dans : " +
                      durand.directory);
        EXPECT_TRUE(UiHarness::IsVisible(Page(s), IDC_OPEN_FOLDER));
        EXPECT_TRUE(UiHarness::IsVisible(Page(s), IDC_TEXT_RESTORE_AGAIN));
        EXPECT_FALSE(UiHarness::IsVisible(Page(s), IDC_DETAILS));
        // Finish alone: once the data has been restored, the sheet offers no Back.
        ASSERT_TRUE(WaitButtons(s, PSWIZB_FINISH));
        Picture(s, "9-succes");
        EXPECT_EQ(zavtest::InstallationFixture::ReadFile(changed), original);
        // The engine's range and positions reached the page's bar, now hidden again.
        int lower = -1, upper = -1;
        // Both bounds start at -1, so a call that left them untouched would fail the two checks
        // below.
        static_cast<CProgressCtrl*>(progress.GetDlgItem(IDC_RESTORE_BAR))->GetRange(lower, upper);
        EXPECT_EQ(lower, 0);
        EXPECT_EQ(upper, 100);
        EXPECT_EQ(highest, 100);
        EXPECT_FALSE(UiHarness::IsVisible(progress, IDC_RESTORE_BAR));

        // Start over: the archive page, the engine idle, the data kept.
        ASSERT_TRUE(UiHarness::Click(Page(s), IDC_RECOMMENCER));
        EXPECT_EQ(s.GetActiveIndex(), EWizardRestore::eSrc);
        // The engine must be idle again, because the steps below start a second restore on the
        // same object.
        EXPECT_EQ(s.Engine()->GetThreadState(), ERestoreEngine::eThreadIdle);
        EXPECT_EQ(s.RestoreData()->ArchivePath(), archive);
        // and a second restore runs on the same engine.
        ASSERT_TRUE(zavtest::InstallationFixture::WriteFile(changed, "encore modifie"));
        // Queued ahead because the folder still exists: the destination page asks its question
        // again in the middle of the moves below.
        user.AnswerMessageBox(IDYES);
        // Archive to type, type to reasons, reasons to destination, destination to progress, then
        // the fifth Next starts the restore and stays on the progress page.
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(Next(s));
        ASSERT_TRUE(WaitPage(s, EWizardRestore::eSucces));
        EXPECT_EQ(zavtest::InstallationFixture::ReadFile(changed), original);
        ASSERT_TRUE(WaitButtons(s, PSWIZB_FINISH));
        ASSERT_TRUE(UiHarness::Click(s, ID_WIZFINISH));
    });
    EXPECT_EQ(result, ID_WIZFINISH);
    // The pointer was null before Run and is valid after it, although the sheet has closed by
    // then.
    ASSERT_NE(wizard.GetRestoreData(), nullptr) << "the host reads the data after Run";
    EXPECT_EQ(wizard.GetRestoreData()->DestinationPath(), durand.directory);
    EXPECT_EQ(app->releases.load(), 0) << "no open folder was named: the host is never asked";
}

// A password and several folders bring in the two pages the previous test passes over: the
// password between archive and type, the selection between type and reasons.
TEST_F(RestoreWizardTest, AProtectedArchiveOfSeveralFoldersGoesThroughPasswordAndSelection) {
    Open();
    inst->AddFolder({.directory = "Durand", .company = "DURAND", .exercises = {0}});
    // Only this folder has more than one exercise, which lets the script find its row below
    // without knowing the order of the list.
    inst->AddFolder({.directory = "Martin", .company = "MARTIN", .exercises = {0, 1, 2}});
    inst->AddFolder({.directory = "Bernard", .company = "BERNARD", .exercises = {0}});
    const Chaine archive = BackupAll("complete.zip", "s3cret");

    ScriptedUser user;
    EWizRestore wizard;
    const int result = Drive(wizard, [&](EWizardRestore& s) {
        ASSERT_TRUE(Next(s));
        // The profile holds no last archive in this test, so the path has to be typed.
        ASSERT_TRUE(UiHarness::Type(Page(s), IDC_PATH_EDIT, archive));
        ASSERT_TRUE(Next(s));
        ASSERT_EQ(s.GetActiveIndex(), EWizardRestore::ePassWord);
        EXPECT_TRUE(s.RestoreData()->IsProtected());
        EXPECT_EQ(UiHarness::Text(Page(s), IDC_ARCHIVE_PASSWORD), "");
        // An empty password leaves only Back; typing any text, even a wrong password, enables
        // Next.
        ASSERT_TRUE(WaitButtons(s, PSWIZB_BACK));
        ASSERT_TRUE(UiHarness::Type(Page(s), IDC_ARCHIVE_PASSWORD, "faux"));
        ASSERT_TRUE(WaitButtons(s, PSWIZB_BACK | PSWIZB_NEXT));
        Picture(s, "2-password");

        // Leaving the password page does not test the password. The wrong one is accepted here and
        // found out only when the type page is left, where the archive is analysed.
        ASSERT_TRUE(Next(s));
        ASSERT_EQ(s.GetActiveIndex(), EWizardRestore::eTypeRestore);
        EXPECT_EQ(s.RestoreData()->ArchiveContent(), 2);
        EXPECT_TRUE(UiHarness::IsEnabled(Page(s), IDC_RADIO_CONFIG)) << "folders and common data";
        // The analysis finds the password wrong: the host's message, then the password page
        // with the typed password still there.
        ASSERT_TRUE(Next(s));
        ASSERT_EQ(s.GetActiveIndex(), EWizardRestore::ePassWord);
        ASSERT_EQ(user.MessageTexts().size(), 1u);
        // This text was put in the host's string table by TestApp, so finding it here shows that
        // the message is taken from the host's resources.
        EXPECT_EQ(user.MessageTexts()[0], kWrongPasswordText);
        EXPECT_EQ(user.Requests()[0].style, MB_ICONERROR);
        EXPECT_EQ(UiHarness::Text(Page(s), IDC_ARCHIVE_PASSWORD), "faux");
        ASSERT_TRUE(UiHarness::Type(Page(s), IDC_ARCHIVE_PASSWORD, "s3cret"));
        ASSERT_TRUE(Next(s));
        // Back from the type page keeps the password once; forward from the archive page empties it.
        ASSERT_TRUE(Back(s));
        ASSERT_EQ(s.GetActiveIndex(), EWizardRestore::ePassWord);
        EXPECT_EQ(UiHarness::Text(Page(s), IDC_ARCHIVE_PASSWORD), "s3cret");
        // Back goes from the password page to the archive page, and the Next after it shows the
        // password page as new, with an empty box.
        ASSERT_TRUE(Back(s));
        ASSERT_TRUE(Next(s));
        EXPECT_EQ(UiHarness::Text(Page(s), IDC_ARCHIVE_PASSWORD), "");
        ASSERT_TRUE(UiHarness::Type(Page(s), IDC_ARCHIVE_PASSWORD, "s3cret"));
        // The first Next leads to the type page, the second starts the analysis, which the right
        // password now lets through to the selection.
        ASSERT_TRUE(Next(s));
        ASSERT_TRUE(Next(s));

        ASSERT_EQ(s.GetActiveIndex(), EWizardRestore::eSelection);
        EXPECT_EQ(s.Engine()->FolderCount(), 3);
        // The pointer is used again after other pages have been shown, so the script relies on the
        // selection page keeping the same list widget throughout and changing only its items.
        auto* list = qobject_cast<QListWidget*>(UiHarness::Widget(Page(s), IDC_FOLDER_LIST));
        ASSERT_NE(list, nullptr);
        const PTableau<Chaine> keys = s.Engine()->GetFolderKeys();
        ASSERT_EQ(list->count(), keys.GetSize());
        int martin = -1, durand = -1;
        // The rows are found by what the engine says of each key, not by an assumed position. The
        // variable durand is merely the first row with a single exercise, so it may be Bernard's
        // folder; the checks below need no more than that.
        for (int i = 0; i < list->count(); ++i) {
            EXPECT_EQ(Chaine::FromUtf8(list->item(i)->text().toStdString()), keys[i]) << "the engine's order";
            EXPECT_EQ(list->item(i)->checkState(), Qt::Unchecked);
            if (s.Engine()->HasSeveralExercices(keys[i]))
                martin = i;
            else if (durand < 0)
                durand = i;
        }
        // The scroll width is compared with each key measured in the list's own font: a smaller
        // extent would leave the end of a long key out of reach.
        const int extent = GetListBoxHorizontalExtent(*Page(s).GetDlgItem(IDC_FOLDER_LIST));
        for (int i = 0; i < list->count(); ++i)
            EXPECT_GE(extent, QFontMetrics(list->font()).horizontalAdvance(list->item(i)->text()))
                << "fits the widest key";
        // Both indexes start at -1 and must have been found before they are passed to list->item,
        // which gives a null pointer for a row that does not exist.
        ASSERT_GE(martin, 0);
        ASSERT_GE(durand, 0);
        EXPECT_TRUE(UiHarness::IsVisible(Page(s), IDC_EXERCICE));
        EXPECT_FALSE(UiHarness::IsEnabled(Page(s), IDC_EXERCICE)) << "disabled until a folder with exercises";
        ASSERT_TRUE(WaitButtons(s, PSWIZB_BACK));

        list->item(durand)->setCheckState(Qt::Checked);  // one exercise: the box stays disabled
        ASSERT_TRUE(WaitButtons(s, PSWIZB_BACK | PSWIZB_NEXT));
        EXPECT_EQ(s.RestoreData()->FolderKey(), keys[durand]);
        EXPECT_FALSE(UiHarness::IsEnabled(Page(s), IDC_EXERCICE));
        list->item(martin)->setCheckState(Qt::Checked);  // checking another unchecks the first
        EXPECT_EQ(list->item(durand)->checkState(), Qt::Unchecked);
        EXPECT_EQ(s.RestoreData()->FolderKey(), keys[martin]);
        EXPECT_TRUE(UiHarness::IsEnabled(Page(s), IDC_EXERCICE));
        // The entry for all the exercises and Martin's three make four.
        EXPECT_EQ(comboEntries(Page(s), IDC_EXERCICE).size(), 4u);
        list->item(martin)->setCheckState(Qt::Unchecked);  // none checked: Back only
        ASSERT_TRUE(WaitButtons(s, PSWIZB_BACK));
        // Unchecking must also empty the stored key, otherwise a folder no longer chosen would
        // remain in the restore data.
        EXPECT_EQ(s.RestoreData()->FolderKey(), "");
        list->item(martin)->setCheckState(Qt::Checked);
        // Position 2 is the second exercise, since position 0 stands for all of them; leaving the
        // page stores 2 - 1 = 1, as checked below.
        static_cast<CComboBox*>(Page(s).GetDlgItem(IDC_EXERCICE))->SetCurSel(2);
        Picture(s, "4-selection");
        ASSERT_TRUE(Next(s));
        ASSERT_EQ(s.GetActiveIndex(), EWizardRestore::eRaison);
        EXPECT_EQ(s.RestoreData()->Exercice(), 1);

        ASSERT_TRUE(Back(s));  // the list as it was left
        ASSERT_EQ(s.GetActiveIndex(), EWizardRestore::eSelection);
        // Coming back from the reasons page must rebuild nothing: both the checked row and the
        // position in the exercise box are still there.
        EXPECT_EQ(list->item(martin)->checkState(), Qt::Checked);
        EXPECT_EQ(static_cast<CComboBox*>(Page(s).GetDlgItem(IDC_EXERCICE))->GetCurSel(), 2);
        ASSERT_TRUE(WaitButtons(s, PSWIZB_BACK | PSWIZB_NEXT));
        ASSERT_TRUE(Back(s));  // any other showing rebuilds it unchecked
        // This showing comes from the type page, not from a Back out of the reasons page, so the
        // earlier choice must be gone from both the list and the data.
        ASSERT_TRUE(Next(s));
        EXPECT_EQ(list->item(martin)->checkState(), Qt::Unchecked);
        EXPECT_EQ(s.RestoreData()->FolderKey(), "");
        ASSERT_TRUE(UiHarness::Click(s, IDCANCEL));
    });
    EXPECT_EQ(result, IDCANCEL);
    // The engine can still be reached after Run, and is idle because the wizard was cancelled
    // before any restore began.
    EXPECT_EQ(wizard.GetWizRestoreData()->Engine()->GetThreadState(), ERestoreEngine::eThreadIdle);
}

TEST_F(RestoreWizardTest, TheArchivePageStaysOnAnArchiveThatCannotBeRead) {
    Open();
    // This file is never created. The directory is the one BackupFolder and BackupAll write to,
    // and the one the file dialog is expected to open on.
    app->profile->values["Restauration/Chemin"] = (inst->Special(21) + "\\disparue.zip").Str();
    // The POSIX form is what WriteFile takes; inst->Windows turns it into the path typed in the
    // wizard.
    const std::string garbage = inst->SpecialPosix(21) + "/illisible.zip";
    ASSERT_TRUE(zavtest::InstallationFixture::WriteFile(garbage, "ceci n'est pas une archive"));

    ScriptedUser user;
    EWizRestore wizard;
    const int result = Drive(wizard, [&](EWizardRestore& s) {
        ASSERT_TRUE(Next(s));
        EXPECT_EQ(UiHarness::Text(Page(s), IDC_PATH_EDIT), "") << "the profile names a file that is gone";
        ASSERT_TRUE(WaitButtons(s, PSWIZB_BACK));
        ASSERT_TRUE(UiHarness::Type(Page(s), IDC_PATH_EDIT, "C:\\nulle\\part.zip"));
        ASSERT_TRUE(WaitButtons(s, PSWIZB_BACK | PSWIZB_NEXT)) << "any text enables Next";
        // The path is checked on Next and not while typing. A missing file and a file that is no
        // archive each give one error box and keep the page, hence the two requests counted below.
        ASSERT_TRUE(Next(s));
        EXPECT_EQ(s.GetActiveIndex(), EWizardRestore::eSrc);
        ASSERT_TRUE(UiHarness::Type(Page(s), IDC_PATH_EDIT, inst->Windows(garbage)));
        ASSERT_TRUE(Next(s));
        EXPECT_EQ(s.GetActiveIndex(), EWizardRestore::eSrc);
        // Requests accumulate over the whole script, so the dialog opened further down is number
        // 2, after these two error boxes.
        const std::vector<ScriptedUser::Request> asked = user.Requests();
        ASSERT_EQ(asked.size(), 2u);
        for (const ScriptedUser::Request& request : asked) {
            EXPECT_EQ(request.style, MB_ICONERROR);
            EXPECT_FALSE(request.text.IsEmpty());
        }
        // The box's button opens the file dialog on the default backup directory.
        ASSERT_TRUE(UiHarness::Type(Page(s), IDC_PATH_EDIT, ""));
        // The reply to the dialog is queued before the button is clicked, since the click returns
        // only once the dialog has been answered.
        user.CancelFile();
        static_cast<EButtonEdit*>(Page(s).GetDlgItem(IDC_PATH_EDIT))->ClickButton();
        ASSERT_EQ(user.Requests().size(), 3u);
        const ScriptedUser::Request file = user.Requests()[2];
        EXPECT_EQ(file.kind, ScriptedUser::Request::OpenFile);
        EXPECT_EQ(file.initial, inst->Special(21) + "\\*.zip");
        EXPECT_EQ(file.defaultExtension, "zip");
        EXPECT_EQ(file.style, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY);
        user.AnswerFile(inst->Windows(garbage));
        static_cast<EButtonEdit*>(Page(s).GetDlgItem(IDC_PATH_EDIT))->ClickButton();
        // A chosen file goes into both the data and the box at once, without waiting for Next.
        EXPECT_EQ(s.RestoreData()->ArchivePath(), inst->Windows(garbage));
        EXPECT_EQ(UiHarness::Text(Page(s), IDC_PATH_EDIT), inst->Windows(garbage));
        ASSERT_TRUE(Back(s));
        EXPECT_EQ(s.GetActiveIndex(), EWizardRestore::ePresentation);
        ASSERT_TRUE(UiHarness::Click(s, IDCANCEL));
    });
    EXPECT_EQ(result, IDCANCEL);
}

TEST_F(RestoreWizardTest, TwoMarkersAtOnePathAreAWarningTheUserMayPassOver) {
    Open();
    const zavtest::FolderInfo durand = inst->AddFolder({.directory = "Durand"});
    // An archive made by another tool: the folder's marker twice in its directory.
    const std::string tree = zavtest::InstallationFixture::MakeTempDir("zavdup");
    const std::string marker = zavtest::InstallationFixture::ReadFile(durand.markerPosix);
    // Two marker files with the same content lie side by side, so the archive holds two .cpt files
    // in one directory, the case the warning is about.
    ASSERT_TRUE(zavtest::InstallationFixture::WriteFile(tree + "/Dossiers/Durand/A.cpt", marker));
    ASSERT_TRUE(zavtest::InstallationFixture::WriteFile(tree + "/Dossiers/Durand/B.cpt", marker));
    const std::string archive = inst->SpecialPosix(21) + "/deux.zip";
    // The zip tool must be installed. It runs from inside the tree so that the entry names start
    // at Dossiers, and since the shell has changed directory by then, the archive path has to be
    // absolute.
    ASSERT_EQ(std::system(("cd '" + tree + "' && zip -q -r '" + archive + "' Dossiers").c_str()), 0);
    zavtest::InstallationFixture::RemoveTree(tree);

    ScriptedUser user;
    EWizRestore wizard;
    Drive(wizard, [&](EWizardRestore& s) {
        ASSERT_TRUE(Next(s));
        ASSERT_TRUE(UiHarness::Type(Page(s), IDC_PATH_EDIT, inst->Windows(archive)));
        ASSERT_TRUE(Next(s));
        ASSERT_EQ(s.GetActiveIndex(), EWizardRestore::eTypeRestore);
        user.AnswerMessageBox(IDNO);
        // The markers are examined when the type page is left: the archive page has already let
        // this archive through. No keeps the type page.
        ASSERT_TRUE(Next(s));
        EXPECT_EQ(s.GetActiveIndex(), EWizardRestore::eTypeRestore);
        ASSERT_EQ(user.Requests().size(), 1u);
        EXPECT_EQ(
            user.Requests()[0].text,
            "Attention ! Probl\xE8me dans votre fichier de sauvegarde.\nPlusieurs fichiers \".cpt\" ont le m\xEAme "
            "chemin dans le zip.\nVoulez vous continuer ?");
        // Without MB_DEFBUTTON2, Yes is the default here, unlike in the question about overwriting
        // a folder.
        EXPECT_EQ(user.Requests()[0].style, MB_YESNO | MB_ICONEXCLAMATION);
        user.AnswerMessageBox(IDYES);
        ASSERT_TRUE(Next(s));
        EXPECT_EQ(s.GetActiveIndex(), EWizardRestore::eRaison) << "one folder, still usable";
        ASSERT_TRUE(UiHarness::Click(s, IDCANCEL));
    });
}

// Keys as a person types them in the reasons box (one-line reasons: no ES_WANTRETURN):
// Tab leaves the box and Enter is Next, neither lands in the RES text.
TEST_F(RestoreWizardTest, TabAndEnterInTheReasonsBoxMoveOnInsteadOfTyping) {
    Open();
    const zavtest::FolderInfo durand = inst->AddFolder({.directory = "Durand"});
    app->profile->values["Restauration/Chemin"] = BackupFolder(durand, "durand.zip").Str();
    EWizRestore wizard;
    Drive(wizard, [&](EWizardRestore& s) {
        // Three moves lead to the reasons: welcome to archive, archive to type, type to reasons.
        // With one folder and no password, the two optional pages are passed over.
        ASSERT_TRUE(Next(s));
        ASSERT_TRUE(Next(s));
        ASSERT_TRUE(Next(s));
        ASSERT_EQ(s.GetActiveIndex(), EWizardRestore::eRaison);
        QWidget* window = UiHarness::Widget(s);
        window->activateWindow();
        // A widget has the keyboard focus only in an active window, and activation may come later
        // than the request, so the script waits before looking at the focus.
        UiHarness::WaitUntil([&] { return window->isActiveWindow(); });
        QWidget* box = UiHarness::Widget(Page(s), IDC_RAISONS);
        ASSERT_TRUE(box->hasFocus()) << "the page gives the keyboard to its box";
        // The keys go to the sheet rather than to the box, so where they end up depends on the
        // focus, as with a real keyboard.
        UiHarness::TypeKeys(s, "Test GUI");
        // The tab character is sent along with the key: a box that accepted it would insert it,
        // and the comparison of the stored reasons below would fail.
        UiHarness::PressKey(s, Qt::Key_Tab, 0, "\t");
        EXPECT_FALSE(box->hasFocus());
        // Qt reports Shift+Tab as a key of its own, Key_Backtab, which brings the focus back to
        // the box for the Enter test.
        UiHarness::PressKey(s, Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_TRUE(box->hasFocus());
        UiHarness::PressKey(s, Qt::Key_Return, 0, "\r");
        ASSERT_EQ(s.GetActiveIndex(), EWizardRestore::eDest);
        EXPECT_EQ(s.RestoreData()->Raisons(), "Test GUI");
        ASSERT_TRUE(UiHarness::Click(s, IDCANCEL));
    });
}

}  // namespace
}  // namespace restoreuitest
