// The progress page as the engine's sink: the cancel question 10719 while the restore
// runs, the error page with the engine's message, a configuration restore with the
// host's release callback, and a host sink that lets the sheet close at Finish.
#include "RestoreWizardTestSupport.h"

#include "classlib/core/CComboBox.h"
#include "classlib/core/CListCtrl.h"
#include "classlib/qt/UiHarness.h"
#include "classlib/ui/ScriptedUser.h"
#include "resources/resource.h"
#include "restore/ERestoreData.h"
#include "restore/ERestoreEngine.h"
#include "runtime/FaultPoints.h"

#include <zip.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <utility>
#include <vector>

namespace restoreuitest {
namespace {

// Accented letters are single bytes here (0xCA, 0xFB), unlike the UTF-8 contents of the archives
// written further down.
const char* const kCancelQuestion = "\xCAtes-vous s\xFBr d'abandonner la restauration ?";

// Cancel is clicked three times during one run: answered No, the restore goes on; answered Yes, it
// is abandoned; the third click falls between the abandon and the worker's end and must raise no
// further question.
TEST_F(RestoreWizardTest, CancellingTheRunningRestoreAsksAndEndsOnTheErrorPage) {
    Open();
    const zavtest::FolderInfo durand =
        inst->AddFolder({.directory = "Durand", .exercises = {0, 1, 2}, .databaseFiles = 20});
    const Chaine archive = BackupFolder(durand, "durand.zip");
    // Were the folder still there, the destination page would ask to confirm the overwrite, and
    // the exact message counts below would be off by one.
    zavtest::InstallationFixture::RemoveTree(durand.directoryPosix);

    ScriptedUser user;
    EWizRestore wizard;
    const int result = Drive(wizard, [&](EWizardRestore& s) {
        ASSERT_TRUE(Next(s));
        ASSERT_TRUE(UiHarness::Type(*s.GetActivePage(), IDC_PATH_EDIT, archive));
        // From the source page, three steps pass the type and reasons pages and reach the
        // destination page.
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(Next(s));
        ASSERT_EQ(s.GetActiveIndex(), EWizardRestore::eDest);
        // The box's index runs one ahead of the exercise number: index 2 is stored as exercise 1,
        // counted from 0, as the check after Next shows.
        static_cast<CComboBox*>(s.GetActivePage()->GetDlgItem(IDC_EXERCICE))->SetCurSel(2);
        ASSERT_TRUE(Next(s));
        ASSERT_EQ(s.GetActiveIndex(), EWizardRestore::eProgress);
        EXPECT_EQ(s.RestoreData()->Exercice(), 1) << "the second exercise of the only folder";
        ASSERT_TRUE(Next(s));  // started; the worker waits for this thread

        // The answer is queued before the click because the question is put and answered inside
        // the click.
        user.AnswerMessageBox(IDNO);
        ASSERT_TRUE(UiHarness::Click(s, IDCANCEL));
        EXPECT_NE(s.m_hWnd, 0u) << "closing while the restore runs is refused";
        user.AnswerMessageBox(IDYES);
        ASSERT_TRUE(UiHarness::Click(s, IDCANCEL));
        // Asserted before the loop, which would otherwise pass without checking anything if no
        // question had been asked.
        ASSERT_EQ(user.MessageTexts().size(), 2u);
        for (const ScriptedUser::Request& request : user.Requests()) {
            EXPECT_EQ(request.text, kCancelQuestion);
            EXPECT_EQ(request.style, MB_YESNO | MB_ICONQUESTION);
        }
        ASSERT_TRUE(UiHarness::Click(s, IDCANCEL)) << "after a confirmed abandon: refused without a question";
        EXPECT_EQ(user.MessageTexts().size(), 2u);

        // The abandon takes effect on the worker, so the error page arrives some time after the
        // click and has to be waited for.
        ASSERT_TRUE(WaitPage(s, EWizardRestore::eError));
        EXPECT_FALSE(UiHarness::IsVisible(*s.GetActivePage(), IDC_TEXT_SAVE_AGAIN));
        EXPECT_TRUE(UiHarness::IsVisible(*s.GetActivePage(), IDC_TEXT_RESTORE_AGAIN));
        auto* list = static_cast<CListCtrl*>(s.GetActivePage()->GetDlgItem(IDC_RESULT_LIST));
        // A hard stop, since the lines below read row 0.
        ASSERT_GE(list->GetItemCount(), 1);
        EXPECT_EQ(list->GetItemText(0, 0), "Restauration Zip");
        // The literal is split after \xE9 because a hex escape takes in the hex digits that
        // follow: with the "e" of "annulée" attached, it would be read as \xE9e, which does not
        // fit in a char.
        EXPECT_EQ(list->GetItemText(0, 1),
                  "La restauration de la sauvegarde a \xE9t\xE9 annul\xE9"
                  "e par une action de l'utilisateur.");
        ASSERT_TRUE(WaitButtons(s, PSWIZB_FINISH));
        Picture(s, "8-error");
        // The progress page is no longer the active one, so it is fetched by its index.
        EXPECT_FALSE(UiHarness::IsVisible(*s.GetPage(EWizardRestore::eProgress), IDC_RESTORE_BAR))
            << "hidden at the end";
        ASSERT_TRUE(UiHarness::Click(s, ID_WIZFINISH));
    });
    EXPECT_EQ(result, ID_WIZFINISH);
    EXPECT_NE(wizard.GetWizRestoreData()->Engine()->ResultCode(), ERestoreEngine::eResultSuccess);
}

// Once the extraction is over the files are put in place: Annuler is refused without a
// question (the run pauses there, before its commit, through the test-only point), and
// the restore ends on the success page.
TEST_F(RestoreWizardTest, CancelWhileTheRestoreIsFinishingIsRefusedWithoutAQuestion) {
    // Without the pause the commit could be over before the click arrives, and the test would
    // prove nothing about the finishing state.
    if (!FaultPoints::kEnabled) GTEST_SKIP() << "needs the fault points of the test build (ZAV_FAULT_POINTS)";
    Open();
    const zavtest::FolderInfo durand = inst->AddFolder({.directory = "Durand", .exercises = {0, 1}});
    const Chaine archive = BackupFolder(durand, "durand.zip");
    zavtest::InstallationFixture::RemoveTree(durand.directoryPosix);
    // Set before the restore starts, it holds the run for 1.5 s in its finishing state, which is
    // the time the test has to notice that state and click Cancel.
    FaultPoints::Set("ZAV_TEST_PAUSE_BEFORE_COMMIT_MS", "1500");

    ScriptedUser user;
    EWizRestore wizard;
    const int result = Drive(wizard, [&](EWizardRestore& s) {
        ASSERT_TRUE(Next(s));
        ASSERT_TRUE(UiHarness::Type(*s.GetActivePage(), IDC_PATH_EDIT, archive));
        while (s.GetActiveIndex() != EWizardRestore::eProgress) ASSERT_TRUE(Next(s));
        ASSERT_TRUE(Next(s));  // started
        // The extraction has to finish first, hence the long limit of 30 s; the poll must then
        // catch the state within the 1.5 s pause.
        ASSERT_TRUE(UiHarness::WaitUntil(
            [&] { return s.Engine()->GetThreadState() == ERestoreEngine::eThreadFinishing; }, 30000));
        user.AnswerMessageBox(IDYES);  // would abandon, were the question asked
        ASSERT_TRUE(UiHarness::Click(s, IDCANCEL));
        EXPECT_NE(s.m_hWnd, 0u) << "closing while the restore finishes is refused";
        EXPECT_TRUE(user.MessageTexts().empty()) << "refused without a question";
        ASSERT_TRUE(WaitPage(s, EWizardRestore::eSucces));
        ASSERT_TRUE(UiHarness::Click(s, ID_WIZFINISH));
    });
    // Clears the setting for later tests in the same process. A failed ASSERT inside the lambda
    // leaves just the lambda, so this line is still reached.
    FaultPoints::Set("ZAV_TEST_PAUSE_BEFORE_COMMIT_MS", nullptr);
    EXPECT_EQ(result, ID_WIZFINISH);
    EXPECT_EQ(wizard.GetWizRestoreData()->Engine()->ResultCode(), ERestoreEngine::eResultSuccess);
}

// Walks the type page three times: the overwrite is refused, then accepted, then accepted again
// after going back. The host's release count is followed from 0 to 2 through the start and the end
// of the restore.
TEST_F(RestoreWizardTest, AConfigurationRestoreAsksBeforeOverwritingAndReleasesTheHostTwice) {
    Open();
    inst->AddFolder({.directory = "Durand"});
    const Chaine archive = BackupAll("complete.zip");

    ScriptedUser user;
    EWizRestore wizard;
    Drive(wizard, [&](EWizardRestore& s) {
        ASSERT_TRUE(Next(s));
        ASSERT_TRUE(UiHarness::Type(*s.GetActivePage(), IDC_PATH_EDIT, archive));
        ASSERT_TRUE(Next(s));
        ASSERT_EQ(s.GetActiveIndex(), EWizardRestore::eTypeRestore);
        ASSERT_TRUE(UiHarness::Click(*s.GetActivePage(), IDC_RADIO_CONFIG));
        EXPECT_FALSE(s.GetActivePage()->IsDlgButtonChecked(IDC_RADIO_DOSSIER));

        // The installation has configuration data: the default answer (No) stays.
        ASSERT_TRUE(Next(s));
        EXPECT_EQ(s.GetActiveIndex(), EWizardRestore::eTypeRestore);
        ASSERT_EQ(user.MessageTexts().size(), 1u);
        // A position of 0 means the message begins with this text; what follows it is not
        // compared.
        EXPECT_EQ(user.MessageTexts()[0].Find("Attention des donn\xE9"
                                              "es de configuration existent d\xE9j\xE0."),
                  0);
        EXPECT_EQ(user.Requests()[0].style, MB_YESNO | MB_ICONSTOP | MB_DEFBUTTON2);
        EXPECT_EQ(s.RestoreData()->RestoreType(), 1) << "the type is stored even when the page stays";
        user.AnswerMessageBox(IDYES);
        ASSERT_TRUE(Next(s));
        ASSERT_EQ(s.GetActiveIndex(), EWizardRestore::eProgress);
        EXPECT_FALSE(UiHarness::IsVisible(*s.GetActivePage(), IDC_LINE_READY));
        EXPECT_TRUE(UiHarness::IsVisible(*s.GetActivePage(), IDC_LINE_READY_CONFIG));
        EXPECT_TRUE(UiHarness::IsVisible(*s.GetActivePage(), IDC_LINE_NEXT_CONFIG));
        Picture(s, "7-progress-configuration");

        // Back keeps the configuration choice once.
        ASSERT_TRUE(Back(s));
        // A configuration restore has no reasons or destination page, so one Back from the
        // progress page lands on the type page.
        ASSERT_EQ(s.GetActiveIndex(), EWizardRestore::eTypeRestore);
        EXPECT_TRUE(s.GetActivePage()->IsDlgButtonChecked(IDC_RADIO_CONFIG));
        // Any other showing sets the buttons from the archive's content again.
        ASSERT_TRUE(Back(s));
        ASSERT_TRUE(Next(s));
        ASSERT_EQ(s.GetActiveIndex(), EWizardRestore::eTypeRestore);
        EXPECT_TRUE(s.GetActivePage()->IsDlgButtonChecked(IDC_RADIO_DOSSIER));
        ASSERT_TRUE(UiHarness::Click(*s.GetActivePage(), IDC_RADIO_CONFIG));
        // The question comes up again on this pass, and without a queued answer the default No
        // would hold the page.
        user.AnswerMessageBox(IDYES);
        ASSERT_TRUE(Next(s));
        // Reaching the progress page releases nothing; the next click, which starts the restore,
        // does.
        EXPECT_EQ(app->releases.load(), 0);
        ASSERT_TRUE(Next(s));
        EXPECT_EQ(app->releases.load(), 1) << "before the restore starts";
        ASSERT_TRUE(WaitPage(s, EWizardRestore::eSucces));
        EXPECT_EQ(app->releases.load(), 2) << "and again at the automatic Next";
        EXPECT_EQ(s.Engine()->ResultCode(), ERestoreEngine::eResultSuccess) << s.Engine()->ResultMessage().ToUtf8();
        ASSERT_TRUE(WaitButtons(s, PSWIZB_FINISH));
        ASSERT_TRUE(UiHarness::Click(s, ID_WIZFINISH));
    });
}

// With a host sink the destination page is the last one: Finish starts the restore and closes the
// sheet while the engine goes on by itself. The test destroys the wizard in the middle of that run
// and waits for the sink to report the end.
TEST_F(RestoreWizardTest, WithAHostSinkFinishStartsTheRestoreAndTheSheetCloses) {
    Open();
    const zavtest::FolderInfo durand = inst->AddFolder({.directory = "Durand", .exercises = {0}});
    const Chaine archive = BackupFolder(durand, "durand.zip");
    // Removing the folder avoids the overwrite question, and it makes the marker check at the end
    // proof that the restore wrote the folder again.
    zavtest::InstallationFixture::RemoveTree(durand.directoryPosix);

    ScriptedUser user;
    // The worker goes on calling the sink after the wizard is gone, so the sink must live until
    // the run has ended.
    HostSink sink;
    // Held by pointer so that it can be destroyed before the test ends.
    auto wizard = std::make_unique<EWizRestore>(&sink);
    wizard->SetOpenSociety(durand.markerPath);
    const int result = Drive(*wizard, [&](EWizardRestore& s) {
        ASSERT_TRUE(Next(s));
        ASSERT_TRUE(UiHarness::Type(*s.GetActivePage(), IDC_PATH_EDIT, archive));
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(Next(s));
        ASSERT_EQ(s.GetActiveIndex(), EWizardRestore::eDest);
        ASSERT_TRUE(WaitButtons(s, PSWIZB_BACK | PSWIZB_FINISH));
        Picture(s, "6-dest-host-sink");
        // Going back and forward checks that Finish belongs to the destination page alone and
        // gives way to Next on the page before it.
        ASSERT_TRUE(Back(s));  // the reasons page shows Back and Next all the same
        ASSERT_TRUE(WaitButtons(s, PSWIZB_BACK | PSWIZB_NEXT));
        ASSERT_TRUE(Next(s));
        ASSERT_TRUE(WaitButtons(s, PSWIZB_BACK | PSWIZB_FINISH));
        ASSERT_TRUE(UiHarness::Click(s, ID_WIZFINISH));
    });
    EXPECT_EQ(result, ID_WIZFINISH);
    // The host may let go of the wizard at once: the engine finishes and deletes itself.
    wizard.reset();
    // Waits at most 6000 x 10 ms, about a minute, and leaves as soon as End is seen; on a timeout
    // the checks below report the failure.
    for (int i = 0; i < 6000 && !sink.ended; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(sink.started.load());
    EXPECT_TRUE(sink.ended.load());
    EXPECT_TRUE(zavtest::InstallationFixture::Exists(durand.markerPosix));
    EXPECT_TRUE(user.MessageTexts().empty());
    // The sink is a local of this test, so returning at once could destroy it under the worker.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the worker's last steps after End
}

// An archive written entry by entry, as another tool would (deflate, no password).
bool WriteArchive(const std::string& posixPath, const std::vector<std::pair<std::string, std::string>>& entries) {
    int error = 0;
    // ZIP_TRUNCATE drops the content of an existing file, so the archive holds just the given
    // entries.
    zip_t* zip = zip_open(posixPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip) return false;
    for (const auto& [name, content] : entries) {
        // The last argument, 0, leaves the buffer with the caller. libzip reads it in zip_close,
        // so entries must stay unchanged until then.
        zip_source_t* source = zip_source_buffer(zip, content.data(), content.size(), 0);
        if (!source || zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            // A source that could not be added still belongs to the caller and is freed here; once
            // added, it belongs to the archive. zip_discard then drops the archive without writing
            // it.
            zip_source_free(source);
            zip_discard(zip);
            return false;
        }
    }
    // The file is written at this point, so errors in reading the sources or writing to disk show
    // up here.
    return zip_close(zip) == 0;
}

// Common data alone (content 4, restore type 1) and configuration alone (content 5,
// restore type 2), with the host's sink: the page watches the engine, the result
// pages speak of a restore, and "&Recommencer" runs a second restore.
TEST_F(RestoreWizardTest, AConfigurationRestoreWithAHostSinkEndsOnARestoreResultAndStartsOver) {
    Open();
    // content is the code expected from reading the archive, and restoreType the one the wizard
    // should store once the type page is left.
    struct Case {
        int content;
        int restoreType;
        std::vector<std::pair<std::string, std::string>> entries;
        std::string restoredFile;  // below special directory 3
    };
    // The restored file must be the last of a case's entries, because the check after each run
    // compares the file with entries.back(). That is why "Config/" stands before its file in the
    // second case.
    const std::vector<Case> cases = {
        {4,
         1,
         {{"Common/Banques.btr",
           "banques restaur\xC3\xA9"
           "es"}},
         "Common/Banques.btr"},
        {5,
         2,
         {{"Config/", ""}, {"Config/Utilisateurs.btr", "utilisateurs restaur\xC3\xA9s"}},
         "Config/Utilisateurs.btr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("content " + std::to_string(c.content));
        const std::string archivePosix = inst->SpecialPosix(21) + "/contenu" + std::to_string(c.content) + ".zip";
        ASSERT_TRUE(WriteArchive(archivePosix, c.entries));
        const std::string target = inst->SpecialPosix(3) + "/" + c.restoredFile;
        ScriptedUser user;
        // One answer for each of the two runs; a missing one would fall back to the default No and
        // stop the run on the type page.
        user.AnswerMessageBox(IDYES);  // overwrite the configuration, each time it is asked
        user.AnswerMessageBox(IDYES);
        HostSink sink;
        EWizRestore wizard(&sink);
        const int result = Drive(wizard, [&](EWizardRestore& s) {
            // Both runs use the same sheet, engine and sink, so the second one shows that nothing
            // left by the first gets in the way.
            for (int run = 1; run <= 2; ++run) {
                SCOPED_TRACE("run " + std::to_string(run));
                // With the file gone, reading the right content back proves that this run wrote
                // it. On the first run it may not exist, which remove does not treat as an error.
                std::filesystem::remove(target);
                // The first run begins on the page before the source page; "&Recommencer" returns
                // straight to the source page.
                if (run == 1) {
                    ASSERT_TRUE(Next(s));
                }
                ASSERT_EQ(s.GetActiveIndex(), EWizardRestore::eSrc);
                ASSERT_TRUE(UiHarness::Type(Page(s), IDC_PATH_EDIT, inst->Windows(archivePosix)));
                ASSERT_TRUE(Next(s));
                ASSERT_EQ(s.GetActiveIndex(), EWizardRestore::eTypeRestore);
                EXPECT_EQ(s.RestoreData()->ArchiveContent(), c.content);
                EXPECT_TRUE(Page(s).IsDlgButtonChecked(IDC_RADIO_CONFIG));
                // Neither archive holds a folder, so the folder choice is disabled and the
                // configuration is already selected.
                EXPECT_FALSE(UiHarness::IsEnabled(Page(s), IDC_RADIO_DOSSIER));
                ASSERT_TRUE(Next(s));
                ASSERT_EQ(s.GetActiveIndex(), EWizardRestore::eProgress);
                EXPECT_EQ(s.RestoreData()->RestoreType(), c.restoreType);
                ASSERT_TRUE(Next(s));  // starts the restore, reported to the host's sink
                ASSERT_TRUE(WaitPage(s, EWizardRestore::eSucces)) << s.Engine()->ResultMessage().ToUtf8();
                EXPECT_EQ(sink.ended.load(), true);
                EXPECT_TRUE(UiHarness::IsVisible(Page(s), IDC_TEXT_RESTORE_AGAIN)) << "the restore's texts";
                EXPECT_EQ(UiHarness::Text(Page(s), IDC_SUCCES_TEXT), Chaine(IDS_RESTORE_SUCCEEDED));
                EXPECT_EQ(zavtest::InstallationFixture::ReadFile(target), c.entries.back().second);
                Picture(s, "9-success-host-sink-" + std::to_string(c.content));
                // Reset so that the check in the second run cannot pass on the End of the first.
                sink.ended = false;
                if (run == 1) {
                    // The click has to bring the engine back to idle before the second run starts.
                    // The last run skips it and stays on the success page, where Finish closes the
                    // sheet.
                    ASSERT_TRUE(UiHarness::Click(Page(s), IDC_RECOMMENCER));
                    EXPECT_EQ(s.Engine()->GetThreadState(), ERestoreEngine::eThreadIdle);
                }
            }
            ASSERT_TRUE(WaitButtons(s, PSWIZB_FINISH));
            ASSERT_TRUE(UiHarness::Click(s, ID_WIZFINISH));
        });
        EXPECT_EQ(result, ID_WIZFINISH);
        EXPECT_EQ(user.MessageTexts().size(), 2u) << "one overwrite question per run";
    }
}

}  // namespace
}  // namespace restoreuitest
