// The progress dialog as the sink of a real backup: the engine's worker thread drives
// it while the dialog runs offscreen, and its cancel button stops the backup.
#include "backup/ESaveEngine.h"
#include "backup/ESaveFilesEngineFolder.h"
#include "backup_ui/CDlgProgressSave.h"
#include "classlib/qt/UiHarness.h"
#include "classlib/ui/UiThread.h"
#include "fixtures/InstallationFixture.h"
#include "fixtures/LockHolder.h"
#include "foundation/ModuleEntry.h"
#include "resources/resource.h"

#include <gtest/gtest.h>

#include <QProgressBar>

#include <filesystem>
#include <memory>

namespace {

// Runs real backups with the dialog passed to ESaveEngine::Start as progress sink. The fixture
// builds an installation with one folder and a destination for the archive; each test opens the
// dialog, starts the engine and then waits in runToEnd. That wait has to keep serving messages,
// because the worker's calls to the dialog need this thread to complete. Results are read from
// both ends: thread state and error text from the engine, bar and message from the window.
class ProgressWithEngine : public ::testing::Test {
protected:
    void SetUp() override {
        UiThread::Init();
        ASSERT_TRUE(DllMain(ZAVSaveRestoreInstance(), DLL_PROCESS_ATTACH, nullptr));
        ASSERT_TRUE(inst.Ok()) << inst.Error().Str();
        folder = inst.AddFolder({});
        destination = inst.Special(21) + "\\progression.zip";
    }
    // Runs the backup to its end while this thread serves the dialog's messages.
    bool runToEnd(ESaveEngine& engine) {
        // Polling comes before WaitForWorker: blocking at once would leave the worker's dialog
        // calls unanswered. False means the limit of 60000 ran out first.
        const bool ended = UiHarness::WaitUntil([&] { return engine.IsEnded() != 0; }, 60000);
        // Called even after a timeout, before the caller's ASSERT leaves the test and destroys the
        // dialog and selection whose addresses the engine received.
        engine.WaitForWorker();
        return ended;
    }

    zavtest::InstallationFixture inst;
    zavtest::FolderInfo folder;
    Chaine destination;
};

TEST_F(ProgressWithEngine, TheEngineDrivesTheDialogFromItsWorker) {
    CDlgProgressSave dialog;
    dialog.Start();
    ASSERT_NE(dialog.m_hWnd, 0u);
    auto* bar = qobject_cast<QProgressBar*>(UiHarness::Widget(dialog, IDC_PROGRESS_BAR));
    ASSERT_NE(bar, nullptr);
    int highest = 0;
    // Connected before the engine starts so that no change is missed. Keeping the peak makes the
    // check independent of where the bar stands at the end.
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) { highest = std::max(highest, value); });

    ESaveEngine engine;
    ESavedFiles files;
    ESaveFilesEngineFolder selection;
    const ESaveData config(destination, "", "", "", folder.markerPath, ESaveData::eSaveDossier, false);
    ASSERT_NE(engine.Start(config, files, &selection, &dialog), 0);
    ASSERT_TRUE(runToEnd(engine));
    EXPECT_EQ(engine.GetThreadState(), ESaveEngine::eThreadSucceeded) << engine.LastErrorMsg().ToUtf8();
    // The destination is written with a backslash, so it goes through Posix before std::filesystem
    // looks for it.
    EXPECT_TRUE(std::filesystem::exists(inst.Posix(destination)));
    EXPECT_EQ(highest, 100);
    // The last text is still readable because the engine leaves the window open.
    EXPECT_EQ(UiHarness::Text(dialog, IDC_MESSAGE), "Finalisation...");
    EXPECT_NE(dialog.m_hWnd, 0u) << "the dialog is the owner's to close";
    dialog.End();
}

TEST_F(ProgressWithEngine, TheCancelButtonStopsTheBackup) {
    CDlgProgressSave dialog;
    dialog.Start();
    ASSERT_TRUE(UiHarness::Click(dialog, IDC_PROGRESS_CANCEL));  // asked before the first report
    ESaveEngine engine;
    ESavedFiles files;
    ESaveFilesEngineFolder selection;
    const ESaveData config(destination, "", "", "", folder.markerPath, ESaveData::eSaveDossier, false);
    // A request already pending does not make Start fail; it surfaces later as eThreadFailed with
    // an error text.
    ASSERT_NE(engine.Start(config, files, &selection, &dialog), 0);
    ASSERT_TRUE(runToEnd(engine));
    EXPECT_EQ(engine.GetThreadState(), ESaveEngine::eThreadFailed);
    EXPECT_FALSE(engine.LastErrorMsg().IsEmpty());
    EXPECT_TRUE(dialog.WantCancel());
}

// While another folder operation runs, the window says the backup waits for it; once
// it ends, the backup goes on.
TEST_F(ProgressWithEngine, TheWaitForAnotherFolderOperationIsShown) {
    const std::string lockFile = inst.Root() + "/Operation.lck";
    ASSERT_TRUE(zavtest::InstallationFixture::WriteFile(lockFile, ""));
    // Held through a pointer so that the lock can be released in the middle of the test.
    auto operation = std::make_unique<zavtest::LockHolder>(lockFile);
    // The lock must be held before the engine starts, or the backup could run straight through
    // without waiting.
    ASSERT_TRUE(operation->Held());
    CDlgProgressSave dialog;
    dialog.Start();
    ESaveEngine engine;
    ESavedFiles files;
    ESaveFilesEngineFolder selection;
    const ESaveData config(destination, "", "", "", folder.markerPath, ESaveData::eSaveDossier, false);
    ASSERT_NE(engine.Start(config, files, &selection, &dialog), 0);
    const std::string waiting = "Attente de la fin d'une autre opération sur le dossier...";
    // The text arrives from the worker at no fixed moment, so it is polled while messages are
    // served, up to a limit of 10000.
    EXPECT_TRUE(UiHarness::WaitUntil([&] { return UiHarness::Text(dialog, IDC_MESSAGE).ToUtf8() == waiting; }, 10000))
        << UiHarness::Text(dialog, IDC_MESSAGE).ToUtf8();
    // Still running while the lock is held: the message marks a real wait.
    EXPECT_FALSE(engine.IsEnded());
    // Destroying the holder gives up the lock; only then can runToEnd see the backup finish.
    operation.reset();
    ASSERT_TRUE(runToEnd(engine));
    EXPECT_EQ(engine.GetThreadState(), ESaveEngine::eThreadSucceeded) << engine.LastErrorMsg().ToUtf8();
    EXPECT_EQ(UiHarness::Text(dialog, IDC_MESSAGE), "Finalisation...");
    dialog.End();
}

}  // namespace
