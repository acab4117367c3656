// Dialogs on Qt, offscreen: built from the module's templates, driven by control id,
// with the scripted user answering message boxes and file dialogs; every template of
// the module rendered to a PNG.
#include "classlib/core/CButton.h"
#include "classlib/core/CEdit.h"
#include "classlib/core/CProgressCtrl.h"
#include "classlib/qt/DialogFont.h"
#include "classlib/qt/DialogWindow.h"
#include "classlib/qt/TextFit.h"
#include "classlib/qt/UiHarness.h"
#include "classlib/ui/CFileDialog.h"
#include "classlib/ui/MessageBox.h"
#include "classlib/ui/ScriptedUser.h"
#include "classlib/ui/UiThread.h"
#include "foundation/ModuleEntry.h"
#include "platform/PathMap.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractFileIconProvider>
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QFontMetrics>
#include <QImage>
#include <QWidget>
#include <Qt>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>

namespace {

// Checks dialogs from template to result: message maps, data exchange, keyboard handling, file
// pickers, fonts and the fit of texts. The modal tests register a callback or start a timer first
// and then call DoModal, which runs it from inside its loop; the callback drives the controls by
// id and has to end the dialog. Message boxes and file dialogs are answered by a ScriptedUser
// where a test creates one, and its recorded requests are compared afterwards. The remaining tests
// build or render templates without a user and measure the resulting widgets or pictures.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        UiThread::Init();
        // A null instance stops SetUp here with the resource error printed, so DllMain is not
        // called for a module that could not be loaded.
        ASSERT_NE(ZAVSaveRestoreInstance(), nullptr) << ZAVSaveRestoreResourceError();
        DllMain(ZAVSaveRestoreInstance(), DLL_PROCESS_ATTACH, nullptr);
    }
};

// The backup dialog's template (10715) with a small message map of its own.
class SaveLikeDialog : public CDialog {
public:
    SaveLikeDialog() : CDialog(10715) {}
    Chaine path;
    int usePassword = 0;
    int browsed = 0;
    CEdit pathEdit;

    void DoDataExchange(CDataExchange* dx) override {
        // Binds pathEdit to the same control whose text the next line exchanges with path.
        // OnBrowse writes through pathEdit, so the binding must be made when the dialog is first
        // filled.
        DDX_Control(dx, 27349, pathEdit);
        DDX_Text(dx, 27349, path);
        DDX_Check(dx, 27345, usePassword);
    }
    void OnBrowse() {
        ++browsed;
        // The picker starts from path as it was last exchanged, not from what is typed in the box
        // at the moment. The filter text is loaded from the module's string 10771.
        CFileDialog files(FALSE, "zip", path, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, Chaine(10771u));
        // The choice goes into the control only; path receives it at the next UpdateData(TRUE), in
        // OnSave. A cancelled picker leaves the box as it was.
        if (files.DoModal() == IDOK) pathEdit.SetWindowText(files.GetPathName());
    }
    void OnSave() {
        // The controls are copied into the members first, so that the test for an empty path sees
        // what the user typed. On an empty path the message is shown and the function returns
        // without EndDialog, which keeps the dialog open.
        UpdateData(TRUE);
        if (path.IsEmpty()) {
            AfxMessageBox(10732u, MB_OK);
            return;
        }
        EndDialog(IDOK);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(SaveLikeDialog, CDialog)
ON_BN_CLICKED(27329, OnBrowse)
ON_BN_CLICKED(27339, OnSave)
END_MESSAGE_MAP()

TEST_F(DialogTest, ModalDialogRunsItsMessageMapDataExchangeAndScriptedUser) {
    ScriptedUser user;
    // The answer is given without an extension on purpose: the ".zip" seen later can then only
    // come from the picker's default extension.
    user.AnswerFile("C:\\Sauvegardes\\Essai");
    SaveLikeDialog dialog;
    dialog.path = "C:\\D\xE9part.zip";
    // Registered before DoModal, which does not return until these steps have closed the dialog.
    // They run in order: empty the box, save and be refused, browse, tick the password box, save
    // again. Only the last click reaches EndDialog.
    UiHarness::OnNextDialog([](CDialog& d) {
        EXPECT_EQ(UiHarness::Text(d, 27349), Chaine("C:\\D\xE9part.zip")) << "OnInitDialog loaded the members";
        EXPECT_TRUE(UiHarness::Type(d, 27349, ""));
        EXPECT_TRUE(UiHarness::Click(d, 27339));  // empty path: the message, the dialog stays
        EXPECT_TRUE(UiHarness::Click(d, 27329));  // browse: the save-as dialog answers
        EXPECT_EQ(UiHarness::Text(d, 27349), "C:\\Sauvegardes\\Essai.zip") << "the default extension was added";
        EXPECT_TRUE(UiHarness::Click(d, 27345));
        EXPECT_TRUE(UiHarness::Click(d, 27339));
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_hWnd, 0u) << "the window is gone after DoModal";
    EXPECT_EQ(dialog.path, "C:\\Sauvegardes\\Essai.zip");
    EXPECT_EQ(dialog.usePassword, 1);
    EXPECT_EQ(dialog.browsed, 1);

    const std::vector<ScriptedUser::Request> requests = user.Requests();
    // Two requests, in the order they were made: the message about the empty path, then the save
    // dialog. The assertion is fatal because the lines below index into the list.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].kind, ScriptedUser::Request::MessageBox);
    EXPECT_EQ(requests[0].text, Chaine("Vous devez saisir un fichier de destination pour la sauvegarde"));
    EXPECT_EQ(requests[0].style, MB_OK);
    EXPECT_EQ(requests[1].kind, ScriptedUser::Request::SaveFile);
    EXPECT_EQ(requests[1].filter, Chaine("Fichiers compress\xE9s (*.zip)|*.zip|Tous les fichiers (*.*)|*.*||"));
    EXPECT_EQ(requests[1].defaultExtension, "zip");
    EXPECT_EQ(requests[1].style, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
}

TEST_F(DialogTest, EscapeCancelsAndEnterPressesTheDefaultButton) {
    struct Case {
        int key;
        int expected;
    };
    for (const Case& c : {Case{Qt::Key_Escape, IDCANCEL}, Case{Qt::Key_Return, IDOK}}) {
        SaveLikeDialog dialog;
        // A path is needed for the Enter case: with an empty one OnSave would show its message and
        // leave the dialog open. Escape ends with IDCANCEL without passing through OnSave.
        dialog.path = "C:\\x.zip";
        UiHarness::OnNextDialog([key = c.key](CDialog& d) {
            // The focus is put on the dialog window itself, so the key is handled by the dialog
            // and not first by one of its controls.
            UiHarness::Widget(d)->setFocus();
            UiHarness::PressKey(d, key);  // Enter presses the default button "&Sauvegarder"
        });
        EXPECT_EQ(dialog.DoModal(), c.expected) << c.key;
    }
}

// Two multi-line boxes, one asking for returns, and the default button OK.
class TwoBoxesDialog : public CDialog {
public:
    TwoBoxesDialog() {
        // The template is made in memory, so the test does not depend on the module containing a
        // dialog with such a pair of boxes. Positions and sizes are in dialog units, not pixels.
        DialogTemplate t;
        t.id = 30001;
        t.cx = 200;
        t.cy = 100;
        t.style = DS_MODALFRAME | WS_CAPTION | WS_VISIBLE;
        const DWORD box = ES_MULTILINE | WS_BORDER | WS_TABSTOP | WS_VISIBLE;
        // The order of the entries is the tab order: the plain box, the box that wants returns,
        // then OK. Both boxes are multi-line, and ES_WANTRETURN is what makes plain Enter start a
        // new line in the second.
        t.controls = {
            {"EDITTEXT", "Edit", "", kPlain, 5, 5, 190, 28, box | ES_AUTOHSCROLL},
            {"EDITTEXT", "Edit", "", kReturns, 5, 40, 190, 28, box | ES_WANTRETURN},
            {"DEFPUSHBUTTON", "Button", "OK", IDOK, 70, 80, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE}};
        InitModalIndirect(t);
    }
    static constexpr int kPlain = 101, kReturns = 102;
    Chaine plain, returns;
    bool okPressed = false;
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Text(dx, kPlain, plain);
        DDX_Text(dx, kReturns, returns);
    }
    void OnOK() override {
        // Records that Enter really pressed the button before the base class closes the dialog;
        // the test's script reads it to decide whether it must close the dialog itself.
        okPressed = true;
        CDialog::OnOK();
    }
};

TEST_F(DialogTest, MultiLineBoxesKeepTabAndEnterForTheDialogUnlessTheyAskForReturns) {
    TwoBoxesDialog dialog;
    UiHarness::OnNextDialog([&dialog](CDialog& d) {
        QWidget* window = UiHarness::Widget(d);
        QWidget* plain = UiHarness::Widget(d, TwoBoxesDialog::kPlain);
        QWidget* returns = UiHarness::Widget(d, TwoBoxesDialog::kReturns);
        window->activateWindow();
        // A widget reports hasFocus() only while its window is active, so the focus checks below
        // would fail if the script went on before the activation arrived.
        UiHarness::WaitUntil([&] { return window->isActiveWindow(); });
        plain->setFocus();
        UiHarness::TypeKeys(d, "Test GUI");
        UiHarness::PressKey(d, Qt::Key_Tab, 0, "\t");
        EXPECT_TRUE(returns->hasFocus()) << "Tab moves to the next box";
        UiHarness::TypeKeys(d, "un");
        UiHarness::PressKey(d, Qt::Key_Return, 0, "\r");
        UiHarness::TypeKeys(d, "deux");
        // Qt reports Shift+Tab as a key of its own, Key_Backtab, with the Shift modifier set.
        UiHarness::PressKey(d, Qt::Key_Backtab, Qt::ShiftModifier, "");
        EXPECT_TRUE(plain->hasFocus()) << "Shift+Tab comes back";
        UiHarness::PressKey(d, Qt::Key_Tab, Qt::ControlModifier, "\t");     // Ctrl+Tab types a tab
        UiHarness::PressKey(d, Qt::Key_Return, Qt::ControlModifier, "\r");  // Ctrl+Enter a new line
        EXPECT_TRUE(d.IsWindowVisible()) << "Ctrl+Enter does not press OK";
        UiHarness::PressKey(d, Qt::Key_Return, 0, "\r");  // Enter presses OK
        // If Enter did not press OK the dialog would stay open and DoModal would never return.
        // Closing it with IDCANCEL turns that into a failed comparison below.
        if (!dialog.okPressed) d.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // The tab and the line break come from the two Ctrl combinations, added at the end of "Test
    // GUI". The line break is read back as a return and a line feed, although the final plain
    // Enter left no trace in the text.
    EXPECT_EQ(dialog.plain, "Test GUI\t\r\n");
    EXPECT_EQ(dialog.returns, "un\r\ndeux");
}

TEST_F(DialogTest, MessageBoxAnswersAndStyles) {
    ScriptedUser user;
    // One answer is queued for three boxes. The first box uses it up; the other two fall back on
    // their default button, the second of Yes/No (IDNO) and the first of OK/Cancel (IDOK).
    user.AnswerMessageBox(IDNO);
    EXPECT_EQ(AfxMessageBox(10731u, MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(AfxMessageBox("Sans r\xE9ponse", MB_YESNO | MB_DEFBUTTON2), IDNO) << "the default button answers";
    EXPECT_EQ(AfxMessageBox("Sans r\xE9ponse", MB_OKCANCEL), IDOK);
    const std::vector<Chaine> texts = user.MessageTexts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], Chaine("Ce fichier existe d\xE9j\xE0. Voulez-vous le remplacer ?"));
    EXPECT_EQ(user.Requests()[0].style, MB_YESNO | MB_ICONQUESTION);
}

TEST(FileDialogFilter, NamesEachPatternOnceAndEveryFileAsStar) {
    // A label that already names its pattern in brackets does not get it a second time, and *.*
    // becomes a bare *, because in Qt's filters *.* would match only names that contain a dot.
    EXPECT_EQ(CFileDialog::NameFilters("Fichiers compress\xE9s (*.zip)|*.zip|Tous les fichiers (*.*)|*.*||"),
              (std::vector<Chaine>{"Fichiers compress\xE9s (*.zip)", "Tous les fichiers (*)"}));
    // Here the label carries no pattern, so it is added in brackets, with the system's semicolon
    // turned into the space that Qt expects between patterns.
    EXPECT_EQ(CFileDialog::NameFilters("Images|*.png;*.bmp||"), (std::vector<Chaine>{"Images (*.png *.bmp)"}));
}

// Qt's own texts under an English-speaking (C) locale: the standard buttons, the file
// dialog the library opens, an edit box's context menu.
TEST(QtTexts, AreFrenchUnderTheCLocale) {
    // The environment is changed before UiThread::Init so that a set-up done here sees the C
    // locale. LANGUAGE is cleared as well, since it is a separate list of preferred languages. The
    // settings remain for the rest of the process.
    setenv("LANG", "C", 1);
    setenv("LC_ALL", "C", 1);
    unsetenv("LANGUAGE");
    UiThread::Init();

    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes |
                             QDialogButtonBox::No | QDialogButtonBox::Close);
    auto shown = [&](QDialogButtonBox::StandardButton which) { return buttons.button(which)->text().remove(u'&'); };
    EXPECT_EQ(shown(QDialogButtonBox::Cancel), QStringLiteral("Annuler"));
    EXPECT_EQ(shown(QDialogButtonBox::Yes), QStringLiteral("Oui"));
    EXPECT_EQ(shown(QDialogButtonBox::No), QStringLiteral("Non"));
    EXPECT_EQ(shown(QDialogButtonBox::Close), QStringLiteral("Fermer"));

    QLineEdit edit;
    // Qt leaves the ownership of this menu to the caller, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList actions;
    // Separators have no text to compare. An action's text may carry a shortcut after a tab, so a
    // text such as "Couper\tCtrl+X" is reduced to "Couper" before the comparison.
    for (QAction* action : menu->actions())
        if (!action->isSeparator()) actions << action->text().remove(u'&').section(u'\t', 0, 0);
    EXPECT_EQ(actions, (QStringList{QStringLiteral("Annuler"), QStringLiteral("Rétablir"), QStringLiteral("Couper"),
                                    QStringLiteral("Copier"), QStringLiteral("Coller"), QStringLiteral("Supprimer"),
                                    QStringLiteral("Tout sélectionner")}));

    QAbstractFileIconProvider kinds;  // the file dialog's type column
    EXPECT_EQ(kinds.type(QFileInfo(QString::fromStdString(testing::TempDir()))), QStringLiteral("Dossier"));

    QStringList seen, filters;
    QTimer poll;
    // Runs inside the picker's own loop. It returns at once until a QFileDialog is the active
    // modal widget, then collects the filters, labels, buttons and column headers, and rejects the
    // dialog, which makes DoModal below return IDCANCEL.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!files) return;
        filters = files->nameFilters();
        for (QLabel* label : files->findChildren<QLabel*>()) seen << label->text();
        for (QAbstractButton* button : files->findChildren<QAbstractButton*>()) seen << button->text();
        if (auto* tree = files->findChild<QTreeView*>())
            for (int column = 0; column < tree->model()->columnCount(); ++column)
                seen << tree->model()->headerData(column, Qt::Horizontal).toString();
        files->reject();
    });
    poll.start(20);
    CFileDialog save(FALSE, "zip", "C:\\sauvegarde.zip", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                     "Fichiers compress\xE9s (*.zip)|*.zip|Tous les fichiers (*.*)|*.*||");
    EXPECT_EQ(save.DoModal(), IDCANCEL);
    EXPECT_EQ(filters,
              (QStringList{QStringLiteral("Fichiers compressés (*.zip)"), QStringLiteral("Tous les fichiers (*)")}));
    // These French texts must be present, which also proves that the picker was really read: the
    // search for English words that follows would pass on an empty list.
    for (const char* french : {"Nom", "Taille", "&Enregistrer", "Annuler"})
        EXPECT_TRUE(seen.contains(QString::fromUtf8(french))) << french << ": " << seen.join(u'|').toStdString();
    for (const char* english :
         {"Name", "Size", "Date Modified", "&Save", "Cancel", "Look in:", "File &name:", "Files of type:"})
        EXPECT_FALSE(seen.contains(QString::fromUtf8(english))) << english;
}

// The picker's details as a person reads them: a file's size and date in French whatever
// the C library's locale, and every detail column wide enough for its texts.
TEST_F(DialogTest, FilePickerShowsFrenchSizesAndDatesWhole) {
    // The process id in the name keeps simultaneous runs apart, and a folder left over under the
    // same name is removed first, so the picker lists just what is created here.
    const std::filesystem::path dir =
        std::filesystem::path(testing::TempDir()) / ("zav-picker-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "Exercice 2026");
    // 4096 bytes divided by 1024 give the "4,00 Kio" expected below. The stream is closed at the
    // end of its block, before the date is set, because a later write would replace that date with
    // the current time.
    const std::filesystem::path file = dir / "Ancienne sauvegarde.zip";
    { std::ofstream(file) << std::string(4096, 'e'); }
    const QDateTime stamp(QDate(2026, 3, 15), QTime(14, 5));
    {
        QFile touched(QString::fromStdString(file.string()));
        ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
        ASSERT_TRUE(touched.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    Chaine windows;
    // The picker is given its starting path in Windows form, so the temporary folder is
    // translated. The file named in it does not exist; the path serves to open the picker in that
    // folder.
    ASSERT_TRUE(PathMap::FromPosix((dir / "sauvegarde.zip").string(), windows));

    struct Cell {
        QString text;
        int width;
        int needed;
    };
    std::map<int, Cell> cells;
    QElapsedTimer rowSeen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* tree = files ? files->findChild<QTreeView*>() : nullptr;
        if (!tree || !tree->isVisible()) return;
        const QAbstractItemModel* model = tree->model();
        for (int row = 0; row < model->rowCount(tree->rootIndex()); ++row) {
            if (model->index(row, 0, tree->rootIndex()).data().toString() != QStringLiteral("Ancienne sauvegarde.zip"))
                continue;
            // Starts at 1 because the name column is not measured. The three columns left explain
            // the cell count of 3 below, with the size at index 1 and the date at index 3.
            for (int column = 1; column < model->columnCount(tree->rootIndex()); ++column) {
                const QString text = model->index(row, column, tree->rootIndex()).data().toString();
                // A column must hold the wider of two things, its text in this row and its own
                // header.
                const int needed =
                    std::max(tree->fontMetrics().horizontalAdvance(text), tree->header()->sectionSizeHint(column));
                cells[column] = {text, tree->header()->sectionSize(column), needed};
            }
            // The columns follow their texts once the view has laid them out: a loaded
            // machine is given a few seconds for it.
            bool fit = true;
            for (const auto& [column, cell] : cells) fit = fit && cell.width >= cell.needed;
            // The clock starts when the row is first seen, not when the picker opens. Until 3000
            // ms have passed a column that is too narrow just means another try at the next tick;
            // after that the widths are taken as they are and the checks after DoModal report
            // them.
            if (!rowSeen.isValid()) rowSeen.start();
            if (!fit && rowSeen.elapsed() < 3000) return;
            const std::filesystem::path shots = std::filesystem::path(ZAV_BUILD_DIR) / "screenshots";
            std::filesystem::create_directories(shots);
            files->grab().save(QString::fromStdString((shots / "file-picker.png").string()));
            files->reject();
        }
    });
    poll.start(20);
    // Ends the wait if the row never turns up: closing the picker lets DoModal return, and the
    // empty cells then fail the count below.
    QTimer::singleShot(10000, [] {
        if (QWidget* open = QApplication::activeModalWidget()) open->close();
    });
    CFileDialog save(FALSE, "zip", windows, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                     "Fichiers compress\xE9s (*.zip)|*.zip||");
    EXPECT_EQ(save.DoModal(), IDCANCEL);
    // Fatal, because cells[1] and cells[3] on a map without those keys would quietly create empty
    // entries and compare those.
    ASSERT_EQ(cells.size(), 3u) << "the file's row was never shown";
    EXPECT_EQ(cells[1].text.toStdString(), "4,00 Kio");
    EXPECT_EQ(cells[3].text.toStdString(), "15/03/2026 14:05");
    for (const auto& [column, cell] : cells)
        EXPECT_GE(cell.width, cell.needed) << "column " << column << " cuts " << cell.text.toStdString();
    std::filesystem::remove_all(dir);
}

TEST(FileDialogFilter, SplitsTheSystemsForm) {
    const auto pairs = CFileDialog::ParseFilter("Fichiers compress\xE9s (*.zip)|*.zip|Tous les fichiers (*.*)|*.*||");
    // The bars separate labels and patterns in turn, so four parts make two pairs, and the double
    // bar at the end adds no empty third one. Unlike NameFilters, this keeps *.* as it is written.
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].first, Chaine("Fichiers compress\xE9s (*.zip)"));
    EXPECT_EQ(pairs[0].second, "*.zip");
    EXPECT_EQ(pairs[1].second, "*.*");
}

TEST_F(DialogTest, TemplateFontHasTheFrenchGlyphsAndSystemMetrics) {
    DialogTemplate dialog;
    const DialogFont font(dialog);
    EXPECT_TRUE(QFontInfo(font.Font()).family().contains("DejaVu")) << QFontInfo(font.Font()).family().toStdString();
    const QFontMetrics metrics(font.Font());
    for (char16_t c : {u'é', u'è', u'à', u'ô', u'ç', u'«', u'»'}) EXPECT_TRUE(metrics.inFont(QChar(c))) << int(c);
    // Close to the 6 x 13 base units of the original 8-point dialog font.
    EXPECT_GE(font.BaseX(), 5);
    EXPECT_LE(font.BaseX(), 7);
    EXPECT_GE(font.BaseY(), 12);
    EXPECT_LE(font.BaseY(), 14);
    // Dialog units are quarters of the base width and eighths of the base height, so 4 units
    // across and 8 down give exactly one base cell. With a base width of 6, a template 200 units
    // wide takes 200 * 6 / 4 = 300 pixels.
    EXPECT_EQ(font.X(4), font.BaseX());
    EXPECT_EQ(font.Y(8), font.BaseY());
}

// Counts the pixels that differ from the most common colour, in a box.
int inkIn(const QImage& image, QRect box) {
    // Cut to the picture first, because reading a pixel outside it is invalid. The box must
    // overlap the picture, or there is no corner to read.
    box = box.intersected(image.rect());
    // The top-left pixel of the box is taken as the background, so a caller has to choose a box
    // whose corner lies on plain ground. If it fell on a letter, the background around it would be
    // counted as ink.
    const QRgb background = image.pixel(box.topLeft());
    int ink = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (image.pixel(x, y) != background) ++ink;
    return ink;
}

TEST_F(DialogTest, EveryTemplateOfTheModuleRendersToAPng) {
    const std::filesystem::path dir = std::filesystem::path(ZAV_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    // The list is written out by hand and has no 10718. A template added to the module must be
    // entered here and in the same list of EveryTemplateShowsItsTextsWhole to be covered.
    const std::vector<UINT> ids = {10703, 10704, 10705, 10706, 10707, 10708, 10709, 10710, 10711, 10712, 10713,
                                   10714, 10715, 10716, 10717, 10719, 10720, 10721, 10722, 10723, 10724, 10725};
    for (UINT id : ids) {
        const std::string path = (dir / (std::to_string(id) + ".png")).string();
        std::string error;
        ASSERT_TRUE(UiHarness::RenderTemplate(id, path, &error)) << error;
        // The picture is read back from the disk, so the checks apply to the file as written and
        // not to the widget.
        QImage image(QString::fromStdString(path));
        ASSERT_FALSE(image.isNull()) << path;
        const DialogTemplate* dialog = AfxFindDialogTemplate(id);
        const DialogFont font(*dialog);
        EXPECT_GE(image.width(), font.X(dialog->cx)) << id;
        // The top 24 rows and a 2-pixel edge are left out, so that the caption and the frame
        // cannot supply the ink that is meant to come from the dialog's contents.
        EXPECT_GT(inkIn(image, image.rect().adjusted(2, 24, -2, -2)), 100) << "text is drawn in " << id;
    }
    // The progress dialog: its caption bar carries text, its button its label.
    QImage progress(QString::fromStdString((dir / "10713.png").string()));
    EXPECT_GT(inkIn(progress, QRect(8, 4, 150, 16)), 30);
}

// A template built as its dialog builds it, without running a dialog's own code.
class TemplateOnly : public CDialog {
public:
    explicit TemplateOnly(UINT id) : CDialog(id) {}
    // Gives the test access to the building step alone: the controls are created in a plain
    // container, without Create or DoModal and so without a modal loop.
    bool Build(QWidget* container) { return DialogWindow::Build(*this, container, nullptr); }
};

// This desktop's dialog font is wider than the one the templates were laid out for:
// every static text, check box, radio button, button and group title must still be whole.
TEST_F(DialogTest, EveryTemplateShowsItsTextsWhole) {
    const std::vector<UINT> ids = {10703, 10704, 10705, 10706, 10707, 10708, 10709, 10710, 10711, 10712, 10713,
                                   10714, 10715, 10716, 10717, 10719, 10720, 10721, 10722, 10723, 10724, 10725};
    for (UINT id : ids) {
        TemplateOnly dialog(id);
        auto* container = new QWidget;
        ASSERT_TRUE(dialog.Build(container)) << id;
        // One failure is added for each cut control, with the size it needs and the size it has,
        // and the loop goes on. A single run thus lists the cut texts of all the templates it
        // reaches.
        for (const TextFit::ClippedControl& cut : TextFit::Clipped(container))
            ADD_FAILURE() << "template " << id << ", control " << cut.id << " \"" << cut.text.toStdString()
                          << "\" needs " << cut.needed.width() << "x" << cut.needed.height() << ", has "
                          << cut.given.width() << "x" << cut.given.height();
        dialog.DestroyWindow();
    }
}

TEST_F(DialogTest, ModelessDialogLivesUntilDestroyed) {
    CDialog dialog;
    ASSERT_TRUE(dialog.Create(10713));
    // Kept in a variable of its own because the check after DestroyWindow needs the old handle,
    // whatever the dialog's own member holds by then.
    const HWND handle = dialog.m_hWnd;
    ASSERT_NE(handle, 0u);
    CWnd* bar = dialog.GetDlgItem(27340);
    ASSERT_NE(bar, nullptr);
    EXPECT_NE(dynamic_cast<CProgressCtrl*>(bar), nullptr) << "controls are objects of their class";
    EXPECT_NE(dynamic_cast<CButton*>(dialog.GetDlgItem(27328)), nullptr);
    EXPECT_EQ(UiHarness::Text(dialog, 27343), "Message");
    dialog.SetWindowText("Titre \xE9");
    EXPECT_EQ(dialog.GetWindowTextChaine(), Chaine("Titre \xE9"));
    // Refused because the first window still exists. The title set just before belongs to that
    // window, which must live on until DestroyWindow.
    EXPECT_FALSE(dialog.Create(10713)) << "one window at a time";
    EXPECT_TRUE(dialog.DestroyWindow());
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_EQ(dialog.GetDlgItem(27340), nullptr);
    // Tried after the window is gone, so the refusal is due to the unknown id and not to the rule
    // of one window at a time.
    EXPECT_FALSE(dialog.Create(99999)) << "an unknown template";
}

}  // namespace
