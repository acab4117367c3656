// The backup dialog and its options, password and result dialogs, offscreen on a real
// installation: proposed archive names, destination checks and their messages, the
// password rules, the options, and real backups through the engine to their success
// message or result dialog.
#include "BackupUiSupport.h"

#include "backup/ESaveFilesEngineFolder.h"
#include "backup/ESaveOnlineSend.h"
#include "backup_ui/CDlgSave.h"
#include "backup_ui/CDlgSaveError.h"
#include "backup_ui/CDlgSaveOptions.h"
#include "backup_ui/CDlgSavePassword.h"
#include "classlib/core/CButton.h"
#include "classlib/core/CListCtrl.h"
#include "classlib/qt/UiHarness.h"
#include "classlib/ui/CFileDialog.h"
#include "classlib/ui/ScriptedUser.h"
#include "classlib/ui/WindowPlacement.h"
#include "fixtures/StandInOpener.h"
#include "platform/Win32.h"
#include "resources/resource.h"

#include <QWidget>

#include <zip.h>

#include <string>

namespace {

using backupui::BackupUiTest;
using backupui::OnTemplate;

// The tests compare these texts whole, so a change of wording in a dialog needs the same change
// here. Accents come in two forms: FromUtf8 takes a literal holding UTF-8, while a plain literal
// gives one byte per accented letter, such as \xEA for ê. An é typed straight into a plain literal
// would arrive as two bytes and match nothing.
const Chaine kNoDestination = "Vous devez saisir un fichier de destination pour la sauvegarde";
const Chaine kInvalid = "Le chemin de destination du fichier Zip est invalide.";
const Chaine kReplace = Chaine::FromUtf8("Ce fichier existe déjà. Voulez-vous le remplacer ?");
const Chaine kCreated = Chaine::FromUtf8("Sauvegarde créée avec succès");
// The success message names the archive and offers its folder, No by default.
Chaine Created(const Chaine& archive) {
    return kCreated + "\n\n" + archive + Chaine::FromUtf8("\n\nVoulez-vous ouvrir le dossier qui la contient ?");
}
const Chaine kMismatch = "Le mot de passe et sa confirmation doivent \xEAtre identiques.";
const Chaine kRequired = "Vous devez saisir un mot de passe.";
const Chaine kTooShort = "Le mot de passe doit contenir au moins 6 caract\xE8res.";
const Chaine kTooLong = "Le mot de passe doit contenir moins de 20 caract\xE8res.";

// Gives an empty text when no message was recorded, so a comparison with an expected message fails
// cleanly instead of reading the back of an empty vector.
Chaine LastMessage(const ScriptedUser& user) {
    const std::vector<Chaine> texts = user.MessageTexts();
    return texts.empty() ? Chaine() : texts.back();
}

// Answers false when the dialog has no widget for id, so a wrong identifier shows up as a missing
// focus and not as a null access.
bool HasFocus(CWnd& dialog, int id) {
    // The window's focus child (the window itself is not active offscreen).
    QWidget* widget = UiHarness::Widget(dialog, id);
    return widget && UiHarness::Widget(dialog)->focusWidget() == widget;
}

// Fixture for tests that drive the backup dialog through run(). The script works while DoModal is
// still on the stack, so it ends either with a click on Cancel or by starting a backup whose end
// closes the dialog. An ASSERT_ that fails inside a script leaves that lambda alone; the test body
// goes on after run().
class BackupDialog : public BackupUiTest {
protected:
    // Runs the dialog on cfg with script; answers DoModal's result.
    std::intptr_t run(ESaveData cfg, std::function<void(CDlgSave&)> script, IProgress* sink = nullptr) {
        // Declared before the dialog that receives it, so it is destroyed after the dialog. cfg is
        // taken by value for a similar reason: the run works on its own copy and the caller's
        // table of cases stays as written.
        ESavedFiles files;
        CDlgSave dialog(cfg, files, nullptr, sink, nullptr);
        // The script has to be registered before DoModal, which does not return until the dialog
        // has closed. Capturing script by reference is enough, since it is a parameter of run()
        // and outlives the modal loop.
        OnTemplate(CDlgSave::IDD, [&](CWnd& w) { script(static_cast<CDlgSave&>(w)); });
        const std::intptr_t result = dialog.DoModal();
        // The dialog and its engine end with this function, so what the tests want to check
        // afterwards is copied into the fixture here, once the modal loop is over.
        saved = dialog.SaveData();
        state = dialog.Engine().GetThreadState();
        return result;
    }
    // Ties a folder backup to a folder of the fixture through its marker path. With that fifth
    // argument left empty, the same kind of backup is refused at its start, which
    // ARefusedStartShowsTheResultAndEnablesTheControlsAgain relies on.
    ESaveData folderConfig(const zavtest::FolderInfo& folder) {
        return ESaveData("", "", "", "", folder.markerPath, ESaveData::eSaveDossier, false);
    }

    // Both hold the outcome of the latest run() and are overwritten by the next one, so a test
    // that loops over cases must check them before running again.
    ESaveData saved;
    ESaveEngine::_eThreadState state = ESaveEngine::eThreadIdle;
};

// Folder DURAND has years 0, 1 and 2, so the last-year box has earlier years to leave out and must
// show. MARTIN has a single year and the complete backup has no folder of its own, so both must
// hide it. The proposed name follows the same split: Appli-DURAND- and the day for a folder, Zav-
// and the day for a complete backup.
TEST_F(BackupDialog, ProposesTheArchiveAndShowsTheLastYearBoxOnlyForEarlierYears) {
    const auto earlier = inst.AddFolder({.directory = "Durand", .company = "DURAND", .exercises = {0, 1, 2}});
    const auto single = inst.AddFolder({.directory = "Martin", .company = "MARTIN", .exercises = {0}});
    const Chaine dir = inst.Special(21);
    // picture is null for a case that takes no picture; the script tests it before calling
    // Picture.
    struct Case {
        ESaveData cfg;
        Chaine path;
        bool lastYear;
        const char* picture;
    };
    const Case cases[] = {
        {folderConfig(earlier), dir + "\\Appli-DURAND-" + Today() + ".zip", true, "dlg-save-folder"},
        {folderConfig(single), dir + "\\Appli-MARTIN-" + Today() + ".zip", false, nullptr},
        {ESaveData("", "", "", "", "", ESaveData::eSaveTotale, false), dir + "\\Zav-" + Today() + ".zip", false,
         "dlg-save-complete"},
    };
    for (const Case& c : cases) {
        Chaine shown;
        // web and link start at true, the opposite of what is expected below, and shown starts
        // empty. A script that never ran would therefore fail the checks instead of passing on the
        // initial values.
        bool lastYear = true, web = true, link = true, password = true;
        EXPECT_EQ(run(c.cfg,
                      [&](CDlgSave& d) {
                          shown = UiHarness::Text(d, IDC_DEST_PATH);
                          lastYear = UiHarness::IsVisible(d, IDC_LAST_EXERCICE);
                          web = UiHarness::IsEnabled(d, IDC_WEB_SAVE);
                          link = UiHarness::IsEnabled(d, IDC_SITE_LINK);
                          password = UiHarness::IsEnabled(d, IDC_USE_PASSWORD);
                          if (c.picture) Picture(d, c.picture);
                          UiHarness::Click(d, IDCANCEL);
                      }),
                  IDCANCEL);
        EXPECT_EQ(shown, c.path);
        EXPECT_EQ(lastYear, c.lastYear) << c.path.Str();
        EXPECT_FALSE(web) << "no online account: the online box is disabled";
        EXPECT_FALSE(link);
        EXPECT_TRUE(password);
    }
}

TEST_F(BackupDialog, DestinationChecksTellTheUserAndKeepTheDialog) {
    const auto folder = inst.AddFolder({});
    const Chaine existing = inst.Special(21) + "\\Existe.zip";
    ASSERT_TRUE(zavtest::InstallationFixture::WriteFile(inst.Posix(existing), "ancien"));
    ScriptedUser user;
    // Seven answers for the seven cases below, in the same order. The fifth is IDNO because the
    // fifth case is the existing archive, the one that asks a question; the others just
    // acknowledge a message. Adding or moving a case means adding or moving its answer.
    user.AnswerMessageBox(IDOK);
    user.AnswerMessageBox(IDOK);
    user.AnswerMessageBox(IDOK);
    user.AnswerMessageBox(IDOK);
    user.AnswerMessageBox(IDNO);
    user.AnswerMessageBox(IDOK);
    user.AnswerMessageBox(IDOK);
    // A directory that is not there is said so, never left to fail as a full disk.
    auto missing = [](const Chaine& directory) {
        // Builds the expected warning around the directory part of the typed path: for
        // Absent\Essai it names Absent, without the file name.
        return Chaine::FromUtf8("Le r\u00e9pertoire \u00ab ") + directory +
               Chaine::FromUtf8(
                   " \u00bb de l'archive n'existe pas : cr\u00e9ez-le ou choisissez un autre emplacement.");
    };
    const Chaine absent = inst.Special(21) + "\\Absent";
    EXPECT_EQ(
        run(folderConfig(folder),
            [&](CDlgSave& d) {
                struct Case {
                    Chaine path;
                    Chaine message;
                    UINT style;
                };
                // The style is checked with the text: a refused path is a plain message, an
                // existing file a Yes/No question, a missing directory a warning.
                const UINT ok = MB_OK, question = MB_YESNO | MB_ICONQUESTION, warning = MB_OK | MB_ICONEXCLAMATION;
                // The refused paths differ in what is wrong: nothing typed, a name without a
                // directory, a * that Windows forbids in names, and a drive letter without a
                // backslash, which is relative to the drive's current directory. The last case
                // uses a file, Existe.zip, as if it were a directory; it must be reported like a
                // missing directory.
                for (const Case& c :
                     {Case{"", kNoDestination, ok}, Case{"Essai.zip", kInvalid, ok},
                      Case{"C:\\Sauvegardes\\Es*ai.zip", kInvalid, ok}, Case{"C:Essai.zip", kInvalid, ok},
                      Case{existing, kReplace, question}, Case{absent + "\\Essai", missing(absent), warning},
                      Case{existing + "\\Essai.zip", missing(existing), warning}}) {
                    // Drops what the previous case recorded, so that the count of one message
                    // below speaks of this click alone.
                    user.Clear();
                    ASSERT_TRUE(UiHarness::Type(d, IDC_DEST_PATH, c.path.c_str()));
                    ASSERT_TRUE(UiHarness::Click(d, IDC_SAUVEGARDER));
                    ASSERT_EQ(user.MessageTexts().size(), 1u) << c.path.Str();
                    EXPECT_EQ(LastMessage(user), c.message) << c.path.Str();
                    EXPECT_EQ(user.Requests().back().style, c.style) << c.path.Str();
                    // A refused path must leave the dialog fully usable, or the user could not
                    // correct the path and try again. The next turn of the loop depends on it too.
                    for (int id : {IDC_DEST_PATH, IDC_BROWSE, IDC_OPTIONS, IDC_USE_PASSWORD, IDC_SAUVEGARDER, IDCANCEL})
                        EXPECT_TRUE(UiHarness::IsEnabled(d, id)) << c.path.Str() << " control " << id;
                }
                // Checked before the dialog closes: the warning must come instead of creating the
                // directory, not after it.
                EXPECT_FALSE(zavtest::InstallationFixture::Exists(inst.Posix(absent)))
                    << "nothing made for the missing directory";
                UiHarness::Click(d, IDCANCEL);
            }),
        IDCANCEL);
    EXPECT_EQ(zavtest::InstallationFixture::ReadFile(inst.Posix(existing)), "ancien") << "No keeps the file";
}

TEST_F(BackupDialog, AFolderBackupRunsToTheSuccessMessage) {
    const auto folder = inst.AddFolder({.exercises = {0, 1}});
    // Typed without an extension on purpose. The backup adds .zip to the path, which the checks on
    // DestinationPath and on the archive confirm further down.
    const Chaine typed = inst.Special(21) + "\\Essai";
    // The question is about the path as typed: Essai.zip existing asks nothing.
    ASSERT_TRUE(zavtest::InstallationFixture::WriteFile(inst.Posix(typed + ".zip"), "ancien"));
    ScriptedUser user;
    // Takes the place of the system's opener and records the path it is given, so that answering
    // Yes can be checked without a file manager appearing.
    zavtest::StandInOpener opener(zavtest::StandInOpener::kOpens);
    user.AnswerMessageBox(IDYES);  // opens the archive's folder
    bool disabledWhileRunning = false;
    bool progressShown = false;
    EXPECT_EQ(run(folderConfig(folder),
                  [&](CDlgSave& d) {
                      ASSERT_TRUE(UiHarness::IsVisible(d, IDC_LAST_EXERCICE));
                      ASSERT_TRUE(UiHarness::Type(d, IDC_DEST_PATH, typed));
                      ASSERT_TRUE(UiHarness::Click(d, IDC_SAUVEGARDER));
                      // Read straight after the click, which starts the backup and returns while
                      // the dialog is still open. The dialog closes later, from the modal loop,
                      // once the script is over. Cancel is part of the check because closing the
                      // dialog now would take the engine away from a running backup.
                      disabledWhileRunning =
                          !UiHarness::IsEnabled(d, IDC_DEST_PATH) && !UiHarness::IsEnabled(d, IDCANCEL) &&
                          !UiHarness::IsEnabled(d, IDC_SAUVEGARDER) && !UiHarness::IsEnabled(d, IDC_OPTIONS);
                      // Any state but idle will do: a backup this small may already have finished
                      // on its thread by the time the state is read, so asking for a running state
                      // would make the test depend on timing.
                      progressShown = d.Engine().GetThreadState() != ESaveEngine::eThreadIdle;
                      UiHarness::PressKey(d, Qt::Key_Escape);  // ignored while the backup runs
                  }),
              IDOK);
    EXPECT_TRUE(disabledWhileRunning);
    EXPECT_TRUE(progressShown);
    EXPECT_EQ(state, ESaveEngine::eThreadSucceeded);
    // One text in the list means that neither the replace question nor any other message came
    // before the success message, although Essai.zip was already there.
    EXPECT_EQ(user.MessageTexts(), std::vector<Chaine>{Created(typed + ".zip")});
    EXPECT_EQ(user.Requests().back().style, MB_YESNO | MB_DEFBUTTON2);
    // The opener receives the directory that holds the archive, not the archive itself. The single
    // line also shows that it was called once.
    EXPECT_EQ(opener.Opened(), inst.Posix(inst.Special(21)) + "\n");
    EXPECT_EQ(saved.DestinationPath(), typed + ".zip");
    EXPECT_EQ(saved.ExcludedPaths().GetSize(), 0) << "the box unticked: every year is saved";
    // A zip file with entries begins with the letters PK. The file held "ancien" before the run,
    // so these two bytes prove that it was really replaced.
    std::string archive = zavtest::InstallationFixture::ReadFile(inst.Posix(typed + ".zip"));
    EXPECT_EQ(archive.substr(0, 2), "PK");
}

// A complete backup with the host's sink: the exclusions go, the sink is started and
// driven to 100 but never ended (it is the host's).
TEST_F(BackupDialog, ACompleteBackupWithTheHostsSinkSavesEveryYear) {
    inst.AddFolder({.exercises = {0, 1}});
    ESaveData cfg("", "", "", "", "", ESaveData::eSaveTotale, false);
    // Excludes the earlier year in advance, as a configuration kept from a last-year-only backup
    // might. The list must be empty after the run, otherwise a complete backup would silently miss
    // COMPTA.0.
    cfg.AddPathToExclude("\\COMPTA.0\\");
    backupui::RecordingSink sink;
    // No answer is queued for the closing question. Its text is recorded all the same, and the
    // dialog still ends with IDOK.
    ScriptedUser user;
    EXPECT_EQ(run(
                  cfg,
                  [&](CDlgSave& d) {
                      EXPECT_FALSE(UiHarness::IsVisible(d, IDC_LAST_EXERCICE));
                      UiHarness::Type(d, IDC_DEST_PATH, inst.Special(21) + "\\Complete");
                      ASSERT_TRUE(UiHarness::Click(d, IDC_SAUVEGARDER));
                  },
                  &sink),
              IDOK);
    EXPECT_EQ(state, ESaveEngine::eThreadSucceeded);
    EXPECT_EQ(user.MessageTexts(), std::vector<Chaine>{Created(inst.Special(21) + "\\Complete.zip")});
    EXPECT_EQ(saved.ExcludedPaths().GetSize(), 0);
    EXPECT_EQ(sink.starts, 1);
    EXPECT_EQ(sink.ends, 0);
    EXPECT_EQ(sink.percent, 100);
    EXPECT_TRUE(zavtest::InstallationFixture::Exists(inst.Posix(inst.Special(21) + "\\Complete.zip")));
}

TEST_F(BackupDialog, LastYearOnlyAndPasswordReachTheArchive) {
    const auto folder = inst.AddFolder({.exercises = {0, 1}});
    const Chaine path = inst.Special(21) + "\\Protege.zip";
    ScriptedUser user;
    EXPECT_EQ(run(folderConfig(folder),
                  [&](CDlgSave& d) {
                      // Cancelling the password dialog unticks the box.
                      OnTemplate(CDlgSavePassword::IDD, [](CWnd& p) { UiHarness::Click(p, IDCANCEL); });
                      // The click opens the password dialog inside the backup dialog and returns
                      // once it has closed, so its script has to be registered first and the box
                      // can be checked on the next line.
                      ASSERT_TRUE(UiHarness::Click(d, IDC_USE_PASSWORD));
                      EXPECT_EQ(static_cast<CButton*>(d.GetDlgItem(IDC_USE_PASSWORD))->GetCheck(), BST_UNCHECKED);
                      // A password typed twice keeps it ticked; unticking clears it; ticking again asks again.
                      for (int round = 0; round < 2; ++round) {
                          // Registered again in each round, before the click that opens the
                          // dialog. Round 0 ticks the box, stores Secret1, then unticks it and
                          // finds the password empty. Round 1 ticks it again and stops there, so
                          // the backup below starts with the box ticked and Secret1 stored.
                          OnTemplate(CDlgSavePassword::IDD, [](CWnd& p) {
                              UiHarness::Type(p, IDC_PASSWORD, "Secret1");
                              UiHarness::Type(p, IDC_PASSWORD_CONFIRM, "Secret1");
                              UiHarness::Click(p, IDOK);
                          });
                          ASSERT_TRUE(UiHarness::Click(d, IDC_USE_PASSWORD));
                          EXPECT_EQ(d.SaveData().Password(), "Secret1");
                          if (round == 0) {
                              // The box is ticked at this point, so this click unticks it. The
                              // stored password must go with the tick, or a later backup could be
                              // encrypted with a password the user had given up.
                              ASSERT_TRUE(UiHarness::Click(d, IDC_USE_PASSWORD));
                              EXPECT_EQ(d.SaveData().Password(), "");
                          }
                      }
                      // With years 0 and 1 in the folder, ticking this box keeps COMPTA.1 and puts
                      // COMPTA.0 on the list of exclusions.
                      ASSERT_TRUE(UiHarness::Click(d, IDC_LAST_EXERCICE));
                      ASSERT_TRUE(UiHarness::Type(d, IDC_DEST_PATH, path));
                      ASSERT_TRUE(UiHarness::Click(d, IDC_SAUVEGARDER));
                  }),
              IDOK);
    ASSERT_EQ(state, ESaveEngine::eThreadSucceeded);
    EXPECT_GT(saved.ExcludedPaths().GetSize(), 0) << "the earlier year stays out";

    // The archive is read back with libzip, independently of the dialog's own report. No password
    // is needed: entry names and encryption methods stand in the zip directory, which stays
    // readable when the contents are encrypted.
    int error = 0;
    zip_t* zip = zip_open(inst.Posix(path).c_str(), ZIP_RDONLY, &error);
    ASSERT_NE(zip, nullptr);
    bool encrypted = false, lastYear = false, earlierYear = false;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        ASSERT_EQ(zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &st), 0);
        const std::string name = st.name;
        // Names that end in a slash are directories, which have no contents to encrypt, so they
        // are left out of this test.
        if (name.back() != '/' && st.encryption_method != ZIP_EM_NONE) encrypted = true;
        if (name.find("COMPTA.1") != std::string::npos) lastYear = true;
        // The directory entry COMPTA.0/ may itself be in the archive; what must not be there is a
        // file below it. Hence both conditions: the name contains COMPTA.0/ and does not end in a
        // slash.
        if (name.find("COMPTA.0/") != std::string::npos && name.back() != '/') earlierYear = true;
    }
    zip_close(zip);
    EXPECT_TRUE(encrypted);
    EXPECT_TRUE(lastYear);
    EXPECT_FALSE(earlierYear) << "no file of the earlier year";
}

TEST_F(BackupDialog, ALockedFileEndsInTheResultDialogWithTheLockMessage) {
    const auto folder = inst.AddFolder({});
    const Chaine locked = folder.directory + "\\Infos.btr";
    // A share mode of 0 makes other attempts to open Infos.btr fail until the handle is closed.
    // The handle must therefore stay open for the whole of run() and be closed right after it,
    // before the checks.
    HANDLE holder = CreateFileA(locked, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    // Neither -1 here nor the one for mark can match what is expected, so a result dialog that
    // never appeared makes the test fail.
    int rows = -1;
    Chaine task, result;
    int mark = -1;
    EXPECT_EQ(run(folderConfig(folder),
                  [&](CDlgSave& d) {
                      // Registered before the backup starts, because the result dialog comes up
                      // when the backup ends, after the outer script has returned. What this
                      // lambda fills must therefore be a variable of the test body; a local of the
                      // outer script would be gone by then.
                      OnTemplate(CDlgSaveError::IDD, [&](CWnd& e) {
                          auto* list = static_cast<CListCtrl*>(e.GetDlgItem(IDC_RESULT_LIST));
                          rows = list->GetItemCount();
                          task = list->GetItemText(0, 0);
                          result = list->GetItemText(0, 1);
                          mark = list->GetItemImage(0);
                          Picture(e, "dlg-save-error-lock");
                          UiHarness::Click(e, IDOK);
                      });
                      UiHarness::Type(d, IDC_DEST_PATH, inst.Special(21) + "\\Verrou.zip");
                      ASSERT_TRUE(UiHarness::Click(d, IDC_SAUVEGARDER));
                  }),
              IDOK);
    CloseHandle(holder);
    // run() answers IDOK for a failed backup too, as the user has seen the result and closed it.
    // Success or failure has to be read from the engine's state.
    EXPECT_EQ(state, ESaveEngine::eThreadFailed);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(task, "Sauvegarde ZIP");
    EXPECT_EQ(mark, 2) << "the error mark";
    // Looks for the file name and leaves the rest of the message free; Find gives -1 when the text
    // is not there.
    EXPECT_NE(result.Find("Infos.btr"), -1) << result.ToUtf8();
}

// Entries the backup leaves out: the archive is a success, and the result dialog
// lists what was not saved, with the reason.
TEST_F(BackupDialog, EntriesLeftOutAreListedInTheResultRows) {
    const auto folder = inst.AddFolder({});
    // A named pipe is neither a file nor a directory. Opening one for reading waits until
    // something opens it for writing, which nothing does here, so a backup that treated it as a
    // file would hang.
    ASSERT_EQ(mkfifo((folder.directoryPosix + "/tube").c_str(), 0644), 0);
    std::vector<std::pair<Chaine, Chaine>> rows;
    std::vector<int> marks;
    EXPECT_EQ(run(folderConfig(folder),
                  [&](CDlgSave& d) {
                      OnTemplate(CDlgSaveError::IDD, [&](CWnd& e) {
                          auto* list = static_cast<CListCtrl*>(e.GetDlgItem(IDC_RESULT_LIST));
                          for (int i = 0; i < list->GetItemCount(); ++i) {
                              rows.emplace_back(list->GetItemText(i, 0), list->GetItemText(i, 1));
                              marks.push_back(list->GetItemImage(i));
                          }
                          UiHarness::Click(e, IDOK);
                      });
                      UiHarness::Type(d, IDC_DEST_PATH, inst.Special(21) + "\\Tube.zip");
                      ASSERT_TRUE(UiHarness::Click(d, IDC_SAUVEGARDER));
                  }),
              IDOK);
    EXPECT_EQ(state, ESaveEngine::eThreadSucceeded);
    // An ASSERT, not an EXPECT, because the lines below index rows[0] and rows[1].
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], std::make_pair(Chaine("Sauvegarde ZIP"), Chaine::FromUtf8("Succès")));
    EXPECT_EQ(rows[1].first, Chaine::FromUtf8("1 fichier ou répertoire non sauvegardé"));
    // The pipe was created through the Posix path, but the row must name it in the Windows form
    // that the user knows.
    EXPECT_EQ(
        rows[1].second,
        folder.directory + Chaine::FromUtf8("\\tube : Fichier spécial (tube, socket ou périphérique), non sauvegardé"));
    // Mark 1 goes with a success and mark 2 with an error, so what was left out is flagged
    // although the archive succeeded. The outer parentheses are needed: without them the macro
    // would take the comma between the braces as the end of an argument.
    EXPECT_EQ(marks, (std::vector<int>{1, 2}));
}

// A failed online send: two rows, the archive a success, the send with the engine's text.
TEST_F(BackupDialog, AFailedOnlineSendShowsBothSteps) {
    const auto folder = inst.AddFolder({});
    // Without an account the online box is disabled, as the first test checks; the click on it
    // below needs this line.
    SetOnlineAccount("compte-42");
    // With a sender's text, and without a sender (an empty text still gives its row).
    struct Case {
        // A null send stands for having no sender. text is then what the second row must show,
        // which is empty in that case.
        OnlineSendFunction send;
        Chaine text;
    };
    const Case cases[] = {
        {[](ESaveData const&, IProgress*, Chaine& error) {
             error = "Le service ne r\xE9pond pas.";
             return false;
         },
         "Le service ne r\xE9pond pas."},
        {nullptr, ""},
    };
    ScriptedUser user;  // any question would be a fault: it is recorded, not shown
    for (const Case& c : cases) {
        SetOnlineSendFunction(c.send);
        std::vector<std::pair<Chaine, Chaine>> rows;
        std::vector<int> marks;
        bool fullRow = false;
        EXPECT_EQ(run(folderConfig(folder),
                      [&](CDlgSave& d) {
                          ASSERT_TRUE(UiHarness::IsEnabled(d, IDC_WEB_SAVE));
                          ASSERT_TRUE(UiHarness::Click(d, IDC_WEB_SAVE));
                          EXPECT_TRUE(d.SaveData().WebSave());
                          OnTemplate(CDlgSaveError::IDD, [&](CWnd& e) {
                              auto* list = static_cast<CListCtrl*>(e.GetDlgItem(IDC_RESULT_LIST));
                              for (int i = 0; i < list->GetItemCount(); ++i) {
                                  rows.emplace_back(list->GetItemText(i, 0), list->GetItemText(i, 1));
                                  marks.push_back(list->GetItemImage(i));
                              }
                              fullRow = (list->GetExtendedStyle() & LVS_EX_FULLROWSELECT) != 0;
                              if (c.send) Picture(e, "dlg-save-error-web");
                              UiHarness::Click(e, IDOK);
                          });
                          // The first case leaves Web.zip behind. Typing that path again would
                          // bring up the replace question, which user would record and the last
                          // check would reject, so the second case has its own name.
                          UiHarness::Type(d, IDC_DEST_PATH, inst.Special(21) + (c.send ? "\\Web.zip" : "\\Web2.zip"));
                          ASSERT_TRUE(UiHarness::Click(d, IDC_SAUVEGARDER));
                      }),
                  IDOK);
        // The sender is set outside the dialog and outlives it. It is removed before the ASSERT
        // below, which could leave the test at once and pass the sender on to the tests that
        // follow.
        SetOnlineSendFunction(nullptr);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0], std::make_pair(Chaine("Sauvegarde ZIP"), Chaine::FromUtf8("Succès")));
        EXPECT_EQ(rows[1], std::make_pair(Chaine("Envoi sur Internet"), c.text));
        EXPECT_EQ(marks, (std::vector<int>{1, 2}));
        EXPECT_TRUE(fullRow) << "a selected row shows both columns";
    }
    // Covers both cases, and the success message as well: after a failed send the result dialog
    // takes its place, even though the archive was made.
    EXPECT_TRUE(user.MessageTexts().empty());
}

// A refused start (a folder backup without a folder) tells why and lets the user try
// again; a host's sink is used as given: started, never ended.
TEST_F(BackupDialog, ARefusedStartShowsTheResultAndEnablesTheControlsAgain) {
    for (bool hostSink : {false, true}) {
        ESaveData cfg("", "", "", "", "", ESaveData::eSaveDossier, false);
        backupui::RecordingSink sink;
        int shownResults = 0;
        bool enabledAgain = false;
        EXPECT_EQ(run(
                      cfg,
                      [&](CDlgSave& d) {
                          UiHarness::Type(d, IDC_DEST_PATH, inst.Special(21) + "\\Rien.zip");
                          // The second attempt proves that the first one left the dialog in
                          // working order. The result dialog's script is registered anew for each
                          // of them, and shownResults must reach 2.
                          for (int attempt = 0; attempt < 2; ++attempt) {
                              OnTemplate(CDlgSaveError::IDD, [&](CWnd& e) {
                                  ++shownResults;
                                  UiHarness::Click(e, IDOK);
                              });
                              ASSERT_TRUE(UiHarness::Click(d, IDC_SAUVEGARDER));
                              // The refusal is dealt with inside the click, so the result dialog
                              // has come and gone when the controls are read.
                              enabledAgain =
                                  UiHarness::IsEnabled(d, IDC_SAUVEGARDER) && UiHarness::IsEnabled(d, IDCANCEL);
                          }
                          UiHarness::Click(d, IDCANCEL);
                      },
                      hostSink ? &sink : nullptr),
                  IDCANCEL);
        EXPECT_EQ(shownResults, 2) << hostSink;
        EXPECT_TRUE(enabledAgain);
        // The sink is started before the refusal is known, once per attempt, hence 2. Without a
        // host's sink the local one is never handed over and stays at 0.
        EXPECT_EQ(sink.starts, hostSink ? 2 : 0);
        EXPECT_EQ(sink.ends, 0);
    }
}

TEST_F(BackupDialog, BrowseAsksASaveAsFileFromTheTypedPath) {
    const auto folder = inst.AddFolder({});
    ScriptedUser user;
    // The chosen path differs from the typed one in directory and name, so finding it in the edit
    // afterwards can come from nothing but the file dialog.
    user.AnswerFile("C:\\Ailleurs\\Choisi.zip");
    EXPECT_EQ(run(folderConfig(folder),
                  [&](CDlgSave& d) {
                      UiHarness::Type(d, IDC_DEST_PATH, "C:\\Avant\\Essai.zip");
                      ASSERT_TRUE(UiHarness::Click(d, IDC_BROWSE));
                      EXPECT_EQ(UiHarness::Text(d, IDC_DEST_PATH), "C:\\Ailleurs\\Choisi.zip");
                      UiHarness::Click(d, IDCANCEL);
                  }),
              IDCANCEL);
    const auto requests = user.Requests();
    // One request in total: choosing a file brings no message of its own, because the destination
    // is checked when the backup is started.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, ScriptedUser::Request::SaveFile);
    EXPECT_EQ(requests[0].initial, "C:\\Avant\\Essai.zip");
    EXPECT_EQ(requests[0].defaultExtension, "zip");
    // OFN_OVERWRITEPROMPT lets the file dialog ask by itself before an existing file is chosen.
    EXPECT_EQ(requests[0].style, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
}

// Adds nothing to the shared fixture; it gives the password dialog's tests a suite name of their
// own.
class SavePassword : public BackupUiTest {};

TEST_F(SavePassword, RulesInTheirOrder) {
    const std::string twenty(20, 'a'), twentyOne(21, 'b');
    struct Case {
        std::string password, confirmation;
        Chaine message;
        int focus;
    };
    // The rows pin down the order of the rules. An empty password is also shorter than 6, yet it
    // must be called missing, so that rule comes before the length. abcde has 5 characters and is
    // too short even though both fields agree. Secret1 against secret1 shows that case counts. A
    // focus of 0 marks a password that is accepted.
    const Case cases[] = {
        {"abcde", "abcde", kTooShort, IDC_PASSWORD},
        {"Secret1", "secret1", kMismatch, IDC_PASSWORD_CONFIRM},
        {"", "", kRequired, IDC_PASSWORD},
        {"abcdef", "abcdef", Chaine(), 0},
        {twenty, twenty, Chaine(), 0},
        {twentyOne, twentyOne, Chaine(), 0},  // the 21st character cannot be typed
    };
    for (const Case& c : cases) {
        // A new user for each case, so that LastMessage and the check for no message cannot see an
        // earlier case.
        ScriptedUser user;
        ESaveData data;
        CDlgSavePassword dialog(&data, nullptr);
        bool focused = true;
        OnTemplate(CDlgSavePassword::IDD, [&](CWnd& d) {
            UiHarness::Type(d, IDC_PASSWORD, c.password.c_str());
            UiHarness::Type(d, IDC_PASSWORD_CONFIRM, c.confirmation.c_str());
            UiHarness::Click(d, IDOK);
            // A refused password leaves the dialog open with the focus on the field to correct.
            // The focus is read first, then Cancel ends the modal loop; an accepted password has
            // already closed the dialog.
            if (c.focus) {
                focused = HasFocus(d, c.focus);
                UiHarness::Click(d, IDCANCEL);
            }
        });
        const std::intptr_t result = dialog.DoModal();
        if (c.message.IsEmpty()) {
            EXPECT_EQ(result, IDOK) << c.password;
            // For the 21 letters b the stored password must be the first 20; for the shorter ones
            // substr changes nothing.
            EXPECT_EQ(data.Password(), Chaine(c.password.substr(0, 20).c_str()));
            EXPECT_TRUE(user.MessageTexts().empty());
        } else {
            EXPECT_EQ(result, IDCANCEL) << c.password;
            EXPECT_EQ(LastMessage(user), c.message) << c.password;
            EXPECT_TRUE(data.Password().IsEmpty()) << "nothing stored";
            EXPECT_TRUE(focused) << c.password;
        }
        // The dialog stores the password but must leave this flag as it was, whether it ends with
        // OK or Cancel.
        EXPECT_FALSE(data.UsePassWord());
    }
}

TEST_F(SavePassword, ShowsTheStoredPasswordAndTheWarning) {
    ESaveData data;
    data.SetPassword("Ancien1");
    CDlgSavePassword dialog(&data, nullptr);
    OnTemplate(CDlgSavePassword::IDD, [&](CWnd& d) {
        EXPECT_EQ(UiHarness::Text(d, IDC_PASSWORD), "Ancien1");
        EXPECT_EQ(UiHarness::Text(d, IDC_PASSWORD_CONFIRM), "Ancien1");
        // The literal is cut after \xE9 because a hex escape takes in every hex digit that
        // follows, and c is one: written together, it would be read as \xE9C. The 33 characters
        // end just after that c, with é counting as one.
        EXPECT_EQ(UiHarness::Text(d, 27342).Left(33),
                  "Conservez votre mot de passe pr\xE9"
                  "c");
        Picture(d, "dlg-save-password");
        UiHarness::Click(d, IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(data.Password(), "Ancien1");
}

class SaveOptions : public BackupUiTest {};

TEST_F(SaveOptions, PartnerRulesAndKeptValues) {
    const std::string twentyFive(25, 'p');
    struct Case {
        std::string partner, confirmation, comment;
        Chaine message;
    };
    // The password dialog stops typing at 20 characters, while here 25 letters reach the check and
    // must be refused with a message. The second row changes the comment alone and the third the
    // partner password alone, which shows that the two are kept independently.
    const Case cases[] = {
        {"", "", "", Chaine()},  // nothing typed: the old values stay
        {"", "", "Nouveau", Chaine()},
        {"Parte1", "Parte1", "", Chaine()},
        {"abcde", "abcde", "", kTooShort},
        {twentyFive, twentyFive, "", kTooLong},  // these edits take any length
        {"Parte1", "parte1", "", kMismatch},
    };
    for (const Case& c : cases) {
        ScriptedUser user;
        ESaveData data;
        // The partner fields belong to the online backup and are not shown without it, so the
        // rules can be tested only with this set.
        data.SetWebSave(true);
        data.SetCommentaire("Ancien");
        data.SetPasswordPartenaire("Avant12");
        CDlgSaveOptions dialog(&data, nullptr);
        OnTemplate(CDlgSaveOptions::IDD, [&](CWnd& d) {
            EXPECT_EQ(UiHarness::Text(d, IDC_COMMENTAIRE), "Ancien");
            EXPECT_EQ(UiHarness::Text(d, IDC_PARTNER_PASSWORD), "Avant12");
            UiHarness::Type(d, IDC_PARTNER_PASSWORD, c.partner.c_str());
            UiHarness::Type(d, IDC_PARTNER_CONFIRM, c.confirmation.c_str());
            UiHarness::Type(d, IDC_COMMENTAIRE, c.comment.c_str());
            UiHarness::Click(d, IDOK);
            // After a refusal the dialog is still open and needs Cancel; after an accepted OK it
            // has already closed.
            if (!c.message.IsEmpty()) UiHarness::Click(d, IDCANCEL);
        });
        const std::intptr_t result = dialog.DoModal();
        if (c.message.IsEmpty()) {
            EXPECT_EQ(result, IDOK);
            // An empty field means no change, not an empty value: with nothing typed, Ancien and
            // Avant12 stay.
            EXPECT_EQ(data.Commentaire(), c.comment.empty() ? Chaine("Ancien") : Chaine(c.comment.c_str()));
            EXPECT_EQ(data.PasswordPartenaire(), c.partner.empty() ? Chaine("Avant12") : Chaine(c.partner.c_str()));
        } else {
            EXPECT_EQ(result, IDCANCEL);
            EXPECT_EQ(LastMessage(user), c.message) << c.partner;
            EXPECT_EQ(data.PasswordPartenaire(), "Avant12");
        }
        EXPECT_FALSE(data.UseCommentaire());
    }
}

// Goes through the same dialog with and without the online backup. Without it the window shrinks
// and the buttons move up, so sizes and positions are checked in that case alone.
TEST_F(SaveOptions, WithoutOnlineBackupOnlyTheCommentPartRemains) {
    for (bool online : {true, false}) {
        ESaveData data;
        data.SetWebSave(online);
        CDlgSaveOptions dialog(&data, nullptr);
        OnTemplate(CDlgSaveOptions::IDD, [&](CWnd& d) {
            EXPECT_EQ(UiHarness::IsVisible(d, IDC_PARTNER_GROUP), online);
            EXPECT_EQ(UiHarness::IsVisible(d, IDC_PARTNER_TEXT), online);
            EXPECT_TRUE(UiHarness::IsVisible(d, IDC_COMMENTAIRE));
            if (!online) {
                // 515 x 300 pixels and the buttons at (340, 230), (422, 230) on Windows: in
                // dialog units (base units 6 x 13) 338 x 167 and (227, 141), (281, 141).
                RECT size{0, 0, 338, 167}, ok{227, 141, 0, 0}, cancel{281, 141, 0, 0};
                // Converts in place from dialog units, where x counts quarters and y eighths of
                // the base units: 227 x 6 / 4 = 340.5 and 141 x 13 / 8 = 229.1, next to the (340,
                // 230) measured for OK. Mapping at run time keeps the test valid when the font
                // offscreen has other base units. For ok and cancel just the left and top values
                // are used.
                ASSERT_TRUE(MapDialogRect(d.m_hWnd, &size));
                MapDialogRect(d.m_hWnd, &ok);
                MapDialogRect(d.m_hWnd, &cancel);
                QWidget* window = UiHarness::Widget(d);
                EXPECT_EQ(window->width(), size.right);
                EXPECT_EQ(window->height(), size.bottom);
                RECT okNow{}, cancelNow{};
                GetWindowRect(d.GetDlgItem(IDOK)->m_hWnd, &okNow);
                GetWindowRect(d.GetDlgItem(IDCANCEL)->m_hWnd, &cancelNow);
                EXPECT_EQ(okNow.left, ok.left);
                EXPECT_EQ(okNow.top, ok.top);
                EXPECT_EQ(cancelNow.left, cancel.left);
                // The button's lower edge must still fit, or the reduced window would cut it off.
                EXPECT_LE(okNow.bottom, window->height());
                // Every partner control left lies outside the reduced window.
                for (int id : {IDC_PARTNER_PASSWORD, IDC_PARTNER_CONFIRM}) {
                    RECT partner{};
                    GetWindowRect(d.GetDlgItem(id)->m_hWnd, &partner);
                    EXPECT_GE(partner.top, window->height()) << id;
                }
            }
            Picture(d, online ? "dlg-options-online" : "dlg-options");
            UiHarness::Click(d, IDCANCEL);
        });
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    }
}

}  // namespace
