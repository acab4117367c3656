// The host libraries' class-library pieces: the edit with a button, the link button,
// the folder password dialog, the database error display and the folder picker.
#include "classlib/qt/UiHarness.h"
#include "classlib/ui/CDialog.h"
#include "classlib/ui/ScriptedUser.h"
#include "classlib/ui/UiThread.h"
#include "foundation/ModuleEntry.h"
#include "host/ui/CURLButton.h"
#include "host/ui/EBtrvError.h"
#include "host/ui/EButtonEdit.h"
#include "host/ui/EFolderPasswordDlg.h"
#include "host/ui/SelectFolder.h"

#include <gtest/gtest.h>

namespace {

// Runs the host's dialogs and pickers with no person present. A test hands a callback to
// UiHarness::OnNextDialog and then calls DoModal, which runs it while the dialog is up. The
// callback types, clicks and checks, and the EndDialog or button click inside it decides what
// DoModal returns. Where the code asks something of the person, such as opening a link or picking
// a folder, a ScriptedUser declared beforehand records the request and supplies the answer.
class HostUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        UiThread::Init();
        // Puts the module's resources in the lookup chain, so that the numeric template and string
        // ids used below resolve. It is repeated before each test because a second attach adds no
        // second node.
        ASSERT_TRUE(DllMain(ZAVSaveRestoreInstance(), DLL_PROCESS_ATTACH, nullptr));
    }
};

class RefusingEdit : public EButtonEdit {
public:
    // Only this exact text is refused here; the verdict on other text is the base class's, so the
    // valid state checked below is its own.
    EditState Validate(Chaine const& text) override {
        return text == "interdit" ? eEditInvalid : EButtonEdit::Validate(text);
    }
};

// The restore archive page's template: the edit 27324 with its button, and the backup
// dialog's link 27344 borrowed in a second dialog.
class ArchivePage : public CDialog {
public:
    ArchivePage() : CDialog(10705) {}
    RefusingEdit edit;
    int browses = 0;
    void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, 27324, edit); }
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        // The base call above has to come first: it runs DoDataExchange, which binds edit to
        // control 27324. Before that the edit has no window to show a button in.
        edit.ShowButton(true);
        return TRUE;
    }
    void OnBrowse() { ++browses; }
    DECLARE_MESSAGE_MAP()
};
// The entry needs both id 27324 and notification code 0, so browses counts button presses alone.
// Text notifications from the same edit, such as EN_CHANGE, carry another code and do not match.
BEGIN_MESSAGE_MAP(ArchivePage, CDialog)
ON_CONTROL(0, 27324, OnBrowse)
END_MESSAGE_MAP()

TEST_F(HostUiTest, ButtonEditSendsCommandCodeZeroAndValidatesItsText) {
    ArchivePage page;
    UiHarness::OnNextDialog([&](CDialog& d) {
        EXPECT_TRUE(page.edit.IsButtonShown());
        page.edit.ClickButton();
        EXPECT_EQ(page.browses, 1);
        // The state is read straight after each Type, with no explicit call to Validate, and has
        // to follow the text both ways: invalid first, then valid again.
        UiHarness::Type(d, 27324, "interdit");
        EXPECT_EQ(page.edit.State(), EButtonEdit::eEditInvalid);
        UiHarness::Type(d, 27324, "C:\\Sauvegardes\\a.zip");
        EXPECT_EQ(page.edit.State(), EButtonEdit::eEditValid);
        page.edit.ShowButton(false);
        page.edit.ClickButton();
        EXPECT_EQ(page.browses, 1) << "a hidden button is not pressed";
        d.EndDialog(IDOK);
    });
    EXPECT_EQ(page.DoModal(), IDOK);
}

class LinkDialog : public CDialog {
public:
    LinkDialog() : CDialog(10715) {}
    CURLButton link;
    int clicks = 0;
    void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, 27344, link); }
    void OnLink() { ++clicks; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(LinkDialog, CDialog)
ON_BN_CLICKED(27344, OnLink)
END_MESSAGE_MAP()

TEST_F(HostUiTest, LinkButtonOpensItsAddress) {
    ScriptedUser user;
    LinkDialog dialog;
    UiHarness::OnNextDialog([&](CDialog& d) {
        dialog.link.SetURL("https://sauvegarde.example/espace");
        dialog.link.SetWindowText("https://sauvegarde.example/espace");
        // One click has two effects, both checked after the dialog closes: the parent's map entry
        // runs OnLink, and the link asks the user to open its address.
        EXPECT_TRUE(UiHarness::Click(d, 27344));
        d.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.clicks, 1) << "the parent is told of the click too";
    const auto requests = user.Requests();
    // An ASSERT rather than an EXPECT, since requests[0] below would read past the end of an empty
    // list.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, ScriptedUser::Request::OpenUrl);
    EXPECT_EQ(requests[0].text, "https://sauvegarde.example/espace");
}

TEST_F(HostUiTest, FolderPasswordDialogAcceptsOnlyTheExpectedPassword) {
    ScriptedUser user;
    EFolderPasswordDlg dialog(nullptr, 10790);
    // The literal is cut after \xE9 because a hex escape takes in every hex digit that follows,
    // and the c of "cret" is one.
    ASSERT_TRUE(
        dialog.m_password.SetPassword("s\xE9"
                                      "cret"));
    UiHarness::OnNextDialog([](CDialog& d) {
        EXPECT_NE(UiHarness::Text(d, EFolderPasswordDlg::IDC_MESSAGE).Find("prot\xE9g\xE9 par un mot de passe"), -1);
        UiHarness::Type(d, EFolderPasswordDlg::IDC_PASSWORD, "faux");
        // Click returning true means the button was pressed, not that the dialog ended. The window
        // handle shows that it is still open, and the emptied box lets the second try start from
        // nothing.
        EXPECT_TRUE(UiHarness::Click(d, IDOK));
        EXPECT_NE(d.m_hWnd, 0u) << "a wrong password keeps the dialog";
        EXPECT_EQ(UiHarness::Text(d, EFolderPasswordDlg::IDC_PASSWORD), "");
        UiHarness::Type(d, EFolderPasswordDlg::IDC_PASSWORD,
                        "s\xE9"
                        "cret");
        EXPECT_TRUE(UiHarness::Click(d, IDOK));
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // Two tries, one message box in all.
    EXPECT_EQ(user.MessageTexts().size(), 1u);

    EFolderPasswordDlg cancelled(nullptr, 10790);
    cancelled.m_password.SetPassword("x");
    // Cancel is pressed with nothing typed although a password is set, so leaving does not depend
    // on knowing it.
    UiHarness::OnNextDialog([](CDialog& d) { UiHarness::Click(d, IDCANCEL); });
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
}

TEST_F(HostUiTest, DatabaseErrorAndFolderPicker) {
    ScriptedUser user;
    EBtrvError(3012, -1, "Fichier introuvable", nullptr);
    auto requests = user.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].text.Find("3012"), -1);
    EXPECT_NE(requests[0].text.Find("Fichier introuvable"), -1);
    // The style also holds the button choice, so the icon bits are masked out before comparing.
    EXPECT_EQ(requests[0].style & MB_ICONMASK, MB_ICONSTOP);

    user.AnswerFolder("C:\\Restauration\\DURAND");
    // The path is both input and output: it holds the starting folder before the call and the
    // chosen one after a true return.
    Chaine path = "C:\\D\xE9part";
    EXPECT_TRUE(SelectFolder(path, Chaine(10724u), "", nullptr, "", true));
    EXPECT_EQ(path, "C:\\Restauration\\DURAND");
    user.CancelFolder();
    EXPECT_FALSE(SelectFolder(path, Chaine(10724u), "", nullptr, "", true));
    EXPECT_EQ(path, "C:\\Restauration\\DURAND") << "a cancelled picker leaves the path";
    // The earlier list was a copy, so it is fetched again. Requests accumulate in order: index 0
    // is the database error, 1 the accepted picker and 2 the cancelled one.
    requests = user.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].kind, ScriptedUser::Request::Folder);
    EXPECT_EQ(requests[1].text, Chaine("S\xE9lection du dossier o\xF9 la restauration sera effectu\xE9"
                                       "e."));
}

}  // namespace
