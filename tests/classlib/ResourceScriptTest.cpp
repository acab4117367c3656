// The resource-script reader: the syntax the module's script uses, and the module's
// own script read in full.
#include "classlib/core/ResourceScript.h"
#include "resources/ModuleResources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

// Feeds script text to ResourceScript and checks what arrives in a ResourceModule: strings by
// language, dialogs, files and version data, or else the error or warning reported. The header is
// read first because it gives the script's symbolic names their numbers; the script follows, with
// a callback that supplies the bytes of each file it names. The preferred language is static,
// shared by all modules, so tests set it before lookups that depend on it. The last test takes the
// same path with the module's embedded script.
const char* smallHeader = R"(
#define IDD_SMALL 100
#define IDC_NAME  (1001)
#define IDS_HELLO 10729
#define IDB_MARKS 10701
)";

// In this raw literal a backslash and the doubled quotes reach the reader as written, so undoing
// them is the reader's work. The script also mixes accepted forms: a string number with and
// without a comma, and blocks on one line or several. Its #include needs no answer from the
// callback, which knows only Marks.bmp.
const char* smallScript = R"(// a small script
#include "resource.h"
#pragma code_page(65001)
LANGUAGE LANG_FRENCH, SUBLANG_FRENCH
STRINGTABLE
BEGIN
    IDS_HELLO   "Il a dit ""bonjour"".\nEnsuite\tfin \\ ok"
    10730,      "Deuxième"
END
/* a block comment
   over two lines */
IDD_SMALL DIALOGEX 0, 0, 307, 57
STYLE DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU
CAPTION "Progression sauvegarde"
FONT 8, "MS Sans Serif", 0, 0, 0x1
BEGIN
    CONTROL         "", 27340, "msctls_progress32", WS_BORDER | 0x1, 7, 7, 293, 14
    LTEXT           "Message", 27343, 7, 26, 293, 8, SS_NOPREFIX | NOT WS_VISIBLE
    PUSHBUTTON      "&Annuler", 27328, 250, 36, 50, 14
    EDITTEXT        IDC_NAME, 7, 40, 100, 14, ES_PASSWORD | ES_AUTOHSCROLL
    ICON            10718, IDC_STATIC, 7, 7, 20, 20
    CONTROL         "List", 27334, "SysListView32", LVS_REPORT | LVS_SINGLESEL | WS_TABSTOP, 7, 60, 100, 50, WS_EX_CLIENTEDGE
END
IDB_MARKS BITMAP "Marks.bmp"
TEXTINCLUDE 1 BEGIN "resource.h\0" END
LANGUAGE LANG_GERMAN, SUBLANG_GERMAN_SWISS
STRINGTABLE BEGIN IDS_HELLO "Suisse" END
VS_VERSION_INFO VERSIONINFO
 FILEVERSION 19,0,1012,0
 PRODUCTVERSION 19,0,1012,0
 FILEFLAGSMASK 0x3fL
 FILEOS 0x40004L
BEGIN
    BLOCK "StringFileInfo"
    BEGIN
        BLOCK "040c04b0"
        BEGIN
            VALUE "FileDescription", "Sauvegarde/restauration"
            VALUE "InternalName", "ZAVSaveRestore"
        END
    END
    BLOCK "VarFileInfo" BEGIN VALUE "Translation", 0x40c, 1200 END
END
)";

// Answers the reader's request for a file. Returning false makes the statement fail with "file not
// found", as the case of absent.bmp below shows.
bool smallFiles(const std::string& name, std::vector<unsigned char>& bytes) {
    if (name != "Marks.bmp") return false;
    bytes = {'B', 'M', 1, 2, 3};
    return true;
}

TEST(ResourceScript, ReadsStringsDialogsFilesAndVersion) {
    ResourceScript reader;
    ASSERT_TRUE(reader.ReadHeader(smallHeader));
    ResourceModule module;
    ASSERT_TRUE(reader.Read(smallScript, smallFiles, module)) << reader.Error();
    // An unknown style name would leave a warning, so an empty list means that each style in the
    // script was recognised.
    EXPECT_TRUE(reader.Warnings().empty());

    std::string text;
    ResourceModule::SetPreferredLanguage(LANG_FRENCH_ID);
    ASSERT_TRUE(module.FindString(10729, text));
    EXPECT_EQ(text, "Il a dit \"bonjour\".\nEnsuite\tfin \\ ok");
    ASSERT_TRUE(module.FindString(10730, text));
    EXPECT_EQ(text, "Deuxième");
    // The same number under two LANGUAGE statements keeps both texts; the second does not replace
    // the first.
    EXPECT_EQ(module.StringLanguages(10729), (std::vector<WORD>{LANG_FRENCH_ID, LANG_GERMAN_SWISS_ID}));
    ResourceModule::SetPreferredLanguage(LANG_GERMAN_SWISS_ID);
    ASSERT_TRUE(module.FindString(10729, text));
    EXPECT_EQ(text, "Suisse");
    ASSERT_TRUE(module.FindString(10730, text));  // only in French: French answers
    EXPECT_EQ(text, "Deuxième");
    // The preference outlives this module, so it is put back to French for whatever runs next in
    // the process.
    ResourceModule::SetPreferredLanguage(LANG_FRENCH_ID);
    EXPECT_TRUE(module.HasStringBlock(10729 / 16 + 1));
    // 10760 / 16 + 1 is 673, the block of 10752 to 10767, where the script has no string. 10729
    // falls in block 671.
    EXPECT_FALSE(module.HasStringBlock(10760 / 16 + 1));

    const DialogTemplate* dialog = module.FindDialog(100);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->cx, 307);
    EXPECT_EQ(dialog->cy, 57);
    EXPECT_EQ(dialog->caption, "Progression sauvegarde");
    EXPECT_EQ(dialog->fontName, "MS Sans Serif");
    EXPECT_EQ(dialog->fontSize, 8);
    // Exact equality: with a STYLE statement present, the reader adds no style bits of its own to
    // the dialog.
    EXPECT_EQ(dialog->style, DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    ASSERT_EQ(dialog->controls.size(), 6u);

    const DialogControl* bar = dialog->Control(27340);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->className, "msctls_progress32");
    // WS_CHILD and WS_VISIBLE are not in the script; the reader adds them to a control. The 0x1
    // written there is PBS_SMOOTH for this class.
    EXPECT_EQ(bar->style, WS_CHILD | WS_VISIBLE | WS_BORDER | PBS_SMOOTH);
    EXPECT_EQ(bar->x, 7);
    EXPECT_EQ(bar->cx, 293);

    const DialogControl* message = dialog->Control(27343);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->className, "Static");
    EXPECT_EQ(message->text, "Message");
    EXPECT_EQ(message->style & WS_VISIBLE, 0u) << "NOT WS_VISIBLE removes the default";
    EXPECT_NE(message->style & SS_NOPREFIX, 0u);

    // 1001 is defined in parentheses in the header, so finding the control also proves that such a
    // value is evaluated. EDITTEXT carries no text: its first operand is already the number.
    const DialogControl* edit = dialog->Control(1001);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->className, "Edit");
    EXPECT_NE(edit->style & ES_PASSWORD, 0u);
    EXPECT_NE(edit->style & WS_BORDER, 0u) << "EDITTEXT is bordered by default";

    // IDC_STATIC is not defined in the small header, so the reader has to know its value, -1, by
    // itself.
    const DialogControl* icon = dialog->Control(-1);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->text, "10718");
    // The static control's type is a number held in the low bits, not a single flag, so it is
    // compared after masking.
    EXPECT_EQ(icon->style & SS_TYPEMASK, SS_ICON);

    const DialogControl* list = dialog->Control(27334);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->className, "SysListView32");
    // The extended style is an optional operand after the four coordinates; the other controls of
    // this script leave it out.
    EXPECT_EQ(list->exStyle, WS_EX_CLIENTEDGE);

    const std::vector<unsigned char>* bitmap = module.FindBitmap(10701);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->size(), 5u);

    EXPECT_EQ(module.Version().fileVersion, (std::array<WORD, 4>{19, 0, 1012, 0}));
    EXPECT_EQ(module.Version().values.at("FileDescription"), "Sauvegarde/restauration");
    // Translation holds numbers instead of a text, so it does not appear among the version's
    // strings.
    EXPECT_EQ(module.Version().values.count("Translation"), 0u);
}

TEST(ResourceScript, ReportsErrorsWithTheirLine) {
    struct Case {
        const char* script;
        const char* error;
    };
    const Case cases[] = {
        {"STRINGTABLE\nBEGIN\n 1 \"a\"\n 2\nEND\n", "line 5: string expected"},
        {"100 DIALOGEX 0, 0, 10\nBEGIN\nEND\n", "line 2: ',' expected in dialog size"},
        {"100 DIALOGEX 0, 0, 10, 10\nBEGIN\n  SLIDER \"x\", 1, 0, 0, 1, 1\nEND\n", "line 3: unknown control SLIDER"},
        {"1 BITMAP \"absent.bmp\"\n", "line 1: file not found: absent.bmp"},
        {"STRINGTABLE\nBEGIN\n 1 \"a\"\n", "END expected"},
        {"IDD_UNKNOWN DIALOGEX 0, 0, 1, 1\nBEGIN\nEND\n", "line 1: unknown dialog id IDD_UNKNOWN"},
    };
    for (const Case& c : cases) {
        ResourceScript reader;
        ResourceModule module;
        EXPECT_FALSE(reader.Read(c.script, smallFiles, module)) << c.script;
        // A substring is enough, which lets the case of the missing END leave its line open.
        EXPECT_NE(reader.Error().find(c.error), std::string::npos) << reader.Error() << " for " << c.script;
    }
}

TEST(ResourceScript, UnknownStyleIsAWarning) {
    ResourceScript reader;
    ResourceModule module;
    ASSERT_TRUE(reader.Read("1 DIALOGEX 0,0,1,1\nSTYLE WS_CHILD | WS_WHATEVER\nBEGIN\nEND\n", smallFiles, module));
    ASSERT_EQ(reader.Warnings().size(), 1u);
    EXPECT_NE(reader.Warnings()[0].find("WS_WHATEVER"), std::string::npos);
    // The unknown name adds no bits and the known one beside it still counts.
    EXPECT_EQ(module.FindDialog(1)->style, WS_CHILD);
}

// Looks the name up, by exact spelling, among the files embedded in the program and copies the
// bytes out. False tells the reader that there is no such file.
bool embeddedFiles(const std::string& name, std::vector<unsigned char>& bytes) {
    unsigned long count = 0;
    const EmbeddedResourceFile* files = ModuleResourceFiles(&count);
    for (unsigned long i = 0; i < count; ++i) {
        if (name == files[i].name) {
            bytes.assign(files[i].data, files[i].data + files[i].size);
            return true;
        }
    }
    return false;
}

TEST(ResourceScript, ReadsTheModuleScript) {
    ResourceScript reader;
    ASSERT_TRUE(reader.ReadHeader(ModuleResourceHeader()));
    ResourceModule module;
    ASSERT_TRUE(reader.Read(ModuleResourceScript(), embeddedFiles, module)) << reader.Error();
    // Each warning becomes a failure of its own, so one run names all the unknown styles at once.
    for (const std::string& warning : reader.Warnings()) ADD_FAILURE() << warning;

    std::vector<UINT> expected;
    // The 86 numbers from 10719 to 10804, less 10802, give 85 texts. The comparison below also
    // requires StringIds to return them in ascending order.
    for (UINT id = 10719; id <= 10804; ++id)
        if (id != 10802) expected.push_back(id);
    std::vector<UINT> read;  // texts added since take numbers of 10810-10999, checked like the first ones
    for (UINT id : module.StringIds())
        if (id < 10810 || id > 10999) read.push_back(id);
    EXPECT_EQ(read, expected);
    for (UINT id : module.StringIds()) {
        // Applies to the later texts as well: a string added in one language only fails here.
        EXPECT_EQ(module.StringLanguages(id), (std::vector<WORD>{LANG_FRENCH_ID, LANG_GERMAN_SWISS_ID})) << id;
        std::string french, swiss;
        ResourceModule::SetPreferredLanguage(LANG_GERMAN_SWISS_ID);
        module.FindString(id, swiss);
        // French is set last in each pass, so the lookups after the loop run with that preference.
        ResourceModule::SetPreferredLanguage(LANG_FRENCH_ID);
        module.FindString(id, french);
        EXPECT_EQ(french, swiss) << id;
    }
    std::string filter;
    ASSERT_TRUE(module.FindString(10771, filter));
    // A file dialog's filter alternates description and pattern, separated by bars and closed by
    // two, so the bars must come through the reader untouched.
    EXPECT_EQ(filter, "Fichiers compressés (*.zip)|*.zip|Tous les fichiers (*.*)|*.*||");

    // 10718 is missing because it is the icon. Numbers are separate for each kind of resource:
    // 10719 is both a dialog and a string.
    const std::vector<UINT> dialogs = {10703, 10704, 10705, 10706, 10707, 10708, 10709, 10710, 10711, 10712, 10713,
                                       10714, 10715, 10716, 10717, 10719, 10720, 10721, 10722, 10723, 10724, 10725};
    EXPECT_EQ(module.DialogIds(), dialogs);
    const DialogTemplate* progress = module.FindDialog(10713);
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->caption, "Progression sauvegarde");
    EXPECT_EQ(progress->cx, 307);
    EXPECT_EQ(progress->cy, 57);
    ASSERT_NE(progress->Control(27340), nullptr);
    EXPECT_EQ(progress->Control(27340)->className, "msctls_progress32");
    ASSERT_NE(progress->Control(27328), nullptr);
    EXPECT_EQ(progress->Control(27328)->text, "&Annuler");

    // Their presence shows that the callback found the embedded file behind each statement; the
    // contents are not compared.
    for (UINT id : {10700u, 10701u, 10702u}) EXPECT_NE(module.FindBitmap(id), nullptr) << id;
    EXPECT_NE(module.FindIcon(10718), nullptr);
    EXPECT_EQ(module.Version().fileVersion, (std::array<WORD, 4>{19, 0, 1012, 0}));
    EXPECT_EQ(module.Version().values.at("FileDescription"), "Sauvegarde/restauration");
    EXPECT_EQ(module.Version().values.at("InternalName"), "ZAVSaveRestore");
}

}  // namespace
