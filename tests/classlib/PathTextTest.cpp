// Paths as a person on a desktop sees them: path boxes in POSIX form while their window
// text stays in Windows form, and each mapped path inside a message in POSIX form.
#include "classlib/core/CCheckListBox.h"
#include "classlib/qt/PathText.h"
#include "classlib/qt/UiHarness.h"
#include "classlib/ui/CDialog.h"
#include "classlib/ui/UiThread.h"
#include "foundation/ModuleEntry.h"
#include "host/ui/EButtonEdit.h"
#include "platform/PathMap.h"
#include "resources/resource.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class PathTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        UiThread::Init();
        ASSERT_TRUE(DllMain(ZAVSaveRestoreInstance(), DLL_PROCESS_ATTACH, nullptr));
        drive = fs::temp_directory_path() / ("zav-pathtext-" + std::to_string(::getpid()));
        fs::create_directories(drive / "Sauvegardes");
        std::ofstream(drive / "Sauvegardes" / "Appli-DURAND SA.zip") << "zip";
        PathMap::SetDrive('P', drive.string());
        PathText::Enable(true);
    }
    void TearDown() override {
        PathText::Enable(false);
        fs::remove_all(drive);
    }
    std::string posix(const std::string& rest) const { return (drive / rest).string(); }
    fs::path drive;
};

TEST_F(PathTextTest, MappedPathsInATextShowInPosixForm) {
    struct Case {
        std::string text, shown;
    };
    const std::vector<Case> cases = {
        // An existing path with blanks runs to its end; the text after it stays.
        {"Ce fichier P:\\Sauvegardes\\Appli-DURAND SA.zip existe d\xC3\xA9j\xC3\xA0.",
         "Ce fichier " + posix("Sauvegardes/Appli-DURAND SA.zip") + " existe d\xC3\xA9j\xC3\xA0."},
        // A path that does not exist yet ends at its first blank.
        {"P:\\Sauvegardes\\nouvelle.zip est invalide", posix("Sauvegardes/nouvelle.zip") + " est invalide"},
        {"Certains fichiers (P:\\Sauvegardes\\Appli-DURAND SA.zip) sont en acc\xC3\xA8s exclusif.",
         "Certains fichiers (" + posix("Sauvegardes/Appli-DURAND SA.zip") + ") sont en acc\xC3\xA8s exclusif."},
        {"Dossier : P:\\Sauvegardes.", "Dossier : " + posix("Sauvegardes") + "."},
        // A progress line names its file relative to the archive, with no drive.
        {"Sauvegarde du fichier 'Dupont\\COMPTA.1\\Grand livre.btr' (33%)...",
         "Sauvegarde du fichier 'Dupont/COMPTA.1/Grand livre.btr' (33%)..."},
        // A folder of an archive, named with its marker's path in the archive.
        {"DURAND SA (Dossiers\\Durand\\Durand.cpt)", "DURAND SA (Dossiers/Durand/Durand.cpt)"},
        // A drive the map does not know, and words that only look like one, stay as they are.
        {"Lecteur Q:\\Donnees absent", "Lecteur Q:\\Donnees absent"},
        {"Ratio 1:\\2 et AP:\\x", "Ratio 1:\\2 et AP:\\x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathText::ShownText(QString::fromUtf8(c.text.c_str())).toStdString(), c.shown) << c.text;
    PathText::Enable(false);
    EXPECT_EQ(PathText::ShownText(QStringLiteral("P:\\Sauvegardes")).toStdString(), "P:\\Sauvegardes")
        << "off, texts show as the component wrote them";
}

// A path box of a dialog: the person sees and types POSIX, the dialog reads Windows form.
class PathBoxDialog : public CDialog {
public:
    PathBoxDialog() : CDialog(10705) {}
    void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, 27324, box); }
    EButtonEdit box;
};

TEST_F(PathTextTest, APathBoxShowsAndTakesPosixPaths) {
    PathBoxDialog dialog;
    UiHarness::OnNextDialog([&](CDialog& d) {
        auto* line = qobject_cast<QLineEdit*>(UiHarness::Widget(d, 27324));
        ASSERT_NE(line, nullptr);
        dialog.box.SetWindowText("P:\\Sauvegardes\\Appli-DURAND SA.zip");
        EXPECT_EQ(line->text().toStdString(), posix("Sauvegardes/Appli-DURAND SA.zip"));
        EXPECT_EQ(dialog.box.GetWindowTextChaine(), Chaine("P:\\Sauvegardes\\Appli-DURAND SA.zip"));
        // A proposed name with characters Windows forbids: its directory still shows in
        // POSIX form, and the box gives back the component's own text.
        const Chaine forbidden("P:\\Sauvegardes\\Appli-DUPONT <b>& Fils.zip");
        dialog.box.SetWindowText(forbidden);
        EXPECT_EQ(line->text().toStdString(), posix("Sauvegardes") + "/Appli-DUPONT <b>& Fils.zip");
        EXPECT_EQ(dialog.box.GetWindowTextChaine(), forbidden);
        line->setText(QString::fromStdString(posix("Sauvegardes") + "/Appli-DUPONT <b>& Fils.zip"));
        EXPECT_EQ(dialog.box.GetWindowTextChaine(), forbidden) << "typed as shown";
        line->setText(QString::fromStdString(posix("Sauvegardes") + "/"));
        EXPECT_EQ(dialog.box.GetWindowTextChaine(), Chaine("P:\\Sauvegardes\\")) << "a directory keeps its separator";
        line->setText(QStringLiteral("relatif/a.zip"));
        EXPECT_EQ(dialog.box.GetWindowTextChaine(), Chaine("relatif/a.zip")) << "not a path: as typed";
        d.EndDialog(IDOK);
    });
    dialog.DoModal();
}

// The restore's list of an archive's folders: each shows its path with '/', and the page
// reads back the folder's key as the engine gave it.
class FolderListDialog : public CDialog {
public:
    FolderListDialog() : CDialog(10707) {}
    void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, IDC_FOLDER_LIST, list); }
    CCheckListBox list;
};

TEST_F(PathTextTest, AListShowsAFoldersArchivePathWithSlashesAndGivesBackItsKey) {
    FolderListDialog dialog;
    UiHarness::OnNextDialog([&](CDialog& d) {
        auto* widget = qobject_cast<QListWidget*>(UiHarness::Widget(d, IDC_FOLDER_LIST));
        ASSERT_NE(widget, nullptr);
        const Chaine key("MARTIN ET FILS (Dossiers\\Martin restaur\xE9\\Martin.cpt)");
        dialog.list.InsertString(0, key);
        EXPECT_EQ(widget->item(0)->text().toStdString(), "MARTIN ET FILS (Dossiers/Martin restaur\xC3\xA9/Martin.cpt)");
        Chaine read;
        dialog.list.GetText(0, read);
        EXPECT_EQ(read, key);
        EXPECT_EQ(dialog.list.FindStringExact(-1, key), 0);
        d.EndDialog(IDOK);
    });
    dialog.DoModal();
}

// A long path in a narrow box: its end (the file name) shows whenever the box does not
// have the keyboard, and the whole path is the box's tooltip.
TEST_F(PathTextTest, ALongPathShowsItsEndAndTheWholePathAsTooltip) {
    PathBoxDialog dialog;
    UiHarness::OnNextDialog([&](CDialog& d) {
        auto* line = qobject_cast<QLineEdit*>(UiHarness::Widget(d, 27324));
        ASSERT_NE(line, nullptr);
        const std::string deep =
            "Sauvegardes\\Exercices de la soci\xE9t\xE9 Durand et Fils\\Archives de fin d'ann\xE9"
            "e\\"
            "2026\\Sauvegarde compl\xE8te du dossier Durand 20260104.zip";
        dialog.box.SetWindowText(("P:\\" + deep).c_str());
        const QString shown = line->text();
        ASSERT_GT(line->fontMetrics().horizontalAdvance(shown), line->width()) << "the box cannot show it all";
        EXPECT_EQ(line->toolTip(), shown);
        QWidget* window = UiHarness::Widget(d);
        window->activateWindow();
        UiHarness::WaitUntil([&] { return window->isActiveWindow(); });
        line->setFocus();
        line->home(false);   // the person goes to the start of the path...
        line->clearFocus();  // ...then leaves the box
        EXPECT_EQ(line->cursorPosition(), shown.size());
        EXPECT_FALSE(line->hasSelectedText());
        d.EndDialog(IDOK);
    });
    dialog.DoModal();
}

}  // namespace
