// The resource chain: the application's resources first, then the extension modules;
// Chaine(id) and the dialog templates go through it.
#include "classlib/core/CWinApp.h"
#include "classlib/core/ResourceChain.h"
#include "classlib/core/ResourceScript.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Builds resource modules in memory from script text and checks which of them answers a lookup by
// number. The fixture registers one module as an extension and holds a second as host, which takes
// part only once a test passes it to AfxSetResourceHandle. The remaining tests write an
// application's profile to a file in a fresh temporary directory and read it back. Chain, resource
// handle and current application are global to the process, so the tests that change them also
// undo it.
std::unique_ptr<ResourceModule> moduleFrom(const char* script) {
    auto module = std::make_unique<ResourceModule>("test");
    ResourceScript reader;
    // A failed read is reported but does not stop here: ASSERT_TRUE needs a function returning
    // void, and this one returns the module. The null file callback suits scripts that name no
    // files.
    EXPECT_TRUE(reader.Read(script, nullptr, *module)) << reader.Error();
    return module;
}

const char* extensionScript = R"(
LANGUAGE LANG_FRENCH, SUBLANG_FRENCH
STRINGTABLE
BEGIN
    10729 "Texte du module"
    10730 "Autre texte du module é"
END
10713 DIALOGEX 0, 0, 307, 57
CAPTION "Du module"
BEGIN
END
)";

// String 10729 and dialog 10713 exist in both scripts with different texts, so the text found
// tells which module answered. 10730 exists only in the extension and 14615 only here.
const char* hostScript = R"(
STRINGTABLE
BEGIN
    10729 "Texte de l'hôte"
    14615 "Seulement chez l'hôte"
END
10713 DIALOGEX 0, 0, 100, 50
CAPTION "De l'hôte"
BEGIN
END
)";

class ResourceChainTest : public ::testing::Test {
protected:
    void SetUp() override {
        extension_ = moduleFrom(extensionScript);
        host_ = moduleFrom(hostScript);
        ASSERT_TRUE(AfxInitExtensionModule(state_, extension_->Instance()));
        // No pointer is kept: constructing the object adds the node to the chain, and
        // AfxTermExtensionModule on the same state takes it out again.
        new CDynLinkLibrary(state_);
    }
    void TearDown() override {
        // Runs before the fixture's members are destroyed, so the chain lets go of both modules
        // while they still exist. After the termination test this is a second call for the same
        // state.
        AfxTermExtensionModule(state_);
        AfxSetResourceHandle(nullptr);
    }
    std::unique_ptr<ResourceModule> extension_, host_;
    AFX_EXTENSION_MODULE state_;
};

TEST_F(ResourceChainTest, ModuleResourcesAreFoundThroughTheChain) {
    EXPECT_EQ(Chaine(10729u), "Texte du module");
    EXPECT_EQ(Chaine(10730u), Chaine("Autre texte du module \xE9")) << "texts arrive in Windows-1252";
    // Strings are looked up by block of sixteen, not singly: 10729 / 16 + 1 is 671, the block of
    // 10720 to 10735.
    EXPECT_EQ(AfxFindResourceHandle(MAKEINTRESOURCE(10729 / 16 + 1), RT_STRING), extension_->Instance());
    const DialogTemplate* dialog = AfxFindDialogTemplate(10713);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->caption, "Du module");
    char buffer[8];
    // Eight bytes hold seven characters and the terminator, and the returned length leaves the
    // terminator out.
    EXPECT_EQ(LoadString(extension_->Instance(), 10729, buffer, sizeof buffer), 7) << "cut to the buffer";
    EXPECT_STREQ(buffer, "Texte d");
}

TEST_F(ResourceChainTest, TheApplicationsResourceWinsOverTheModules) {
    AfxSetResourceHandle(host_->Instance());
    EXPECT_EQ(Chaine(10729u), Chaine("Texte de l'h\xF4te"));
    EXPECT_EQ(Chaine(14615u), Chaine("Seulement chez l'h\xF4te"));
    // The host holds the block of 10730 but not the string: the module's text is found.
    EXPECT_EQ(Chaine(10730u), Chaine("Autre texte du module \xE9"));
    ASSERT_NE(AfxFindDialogTemplate(10713), nullptr);
    // The caption is compared in the encoding of this source file, while the strings above come
    // back from Chaine in Windows-1252.
    EXPECT_EQ(AfxFindDialogTemplate(10713)->caption, "De l'hôte");
    EXPECT_EQ(AfxFindResourceHandle(MAKEINTRESOURCE(10713), RT_DIALOG), host_->Instance());
}

TEST_F(ResourceChainTest, TerminationRemovesTheModulesNodes) {
    AFX_EXTENSION_MODULE other;
    auto otherModule = moduleFrom("STRINGTABLE BEGIN 500 \"autre\" END");
    ASSERT_TRUE(AfxInitExtensionModule(other, otherModule->Instance()));
    new CDynLinkLibrary(other);
    EXPECT_EQ(AfxExtensionModuleCount(), 2);

    AfxTermExtensionModule(state_);
    EXPECT_EQ(AfxExtensionModuleCount(), 1);
    EXPECT_FALSE(state_.bInitialized);
    // A number found nowhere in the chain gives an empty text, not an error.
    EXPECT_EQ(Chaine(10729u), "");
    EXPECT_EQ(Chaine(500u), "autre");
    // otherModule is local to this test and TearDown knows only state_, so this node has to leave
    // the chain here.
    AfxTermExtensionModule(other);
    EXPECT_EQ(AfxExtensionModuleCount(), 0);
}

TEST(ResourceChain, InitialisationFailsWithoutAnInstance) {
    AFX_EXTENSION_MODULE state;
    EXPECT_FALSE(AfxInitExtensionModule(state, nullptr));
    EXPECT_FALSE(state.bInitialized);
}

TEST(Application, ProfileStringsGoToThePerUserFile) {
    std::string dir = std::filesystem::temp_directory_path().string() + "/zavprofileXXXXXX";
    std::vector<char> buffer(dir.begin(), dir.end());
    // mkdtemp replaces the X characters in place and needs a writable, terminated buffer; the
    // range copied from the string lacks the final zero.
    buffer.push_back('\0');
    ASSERT_NE(mkdtemp(buffer.data()), nullptr);
    // The directory "sub" does not exist yet, so the first write has to create it.
    const std::string path = std::string(buffer.data()) + "/sub/profile.ini";
    {
        // The inner scope destroys this application before the next one is made, so what the
        // second reads can only come from the file.
        CWinApp app("Essai");
        EXPECT_EQ(AfxGetApp(), &app);
        app.SetProfileStore(std::make_unique<IniProfileStore>(path));
        EXPECT_EQ(app.GetProfileString("Restauration", "Chemin", "rien"), "rien");
        EXPECT_TRUE(app.WriteProfileString("Restauration", "Chemin", "C:\\Sauvegardes\\\xC9t\xE9.zip"));
        EXPECT_TRUE(app.WriteProfileInt("Restauration", "Compte", 12));
    }
    EXPECT_EQ(AfxGetApp(), nullptr);
    CWinApp again("Essai");
    again.SetProfileStore(std::make_unique<IniProfileStore>(path));
    // Section and key are found whatever their case, and the Windows-1252 bytes return unchanged.
    EXPECT_EQ(again.GetProfileString("restauration", "CHEMIN"), Chaine("C:\\Sauvegardes\\\xC9t\xE9.zip"));
    EXPECT_EQ(again.GetProfileInt("Restauration", "Compte", 0), 12u);
    std::filesystem::remove_all(buffer.data());
}

}  // namespace

namespace {

TEST(Application, TheProfileFileKeepsTheSpellingOfItsNames) {
    std::string dir = std::filesystem::temp_directory_path().string() + "/zavprofileXXXXXX";
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    const std::string path = dir + "/profile.ini";
    IniProfileStore store(path);
    ASSERT_TRUE(store.Write("Restauration", "Chemin", "C:\\a.zip"));
    ASSERT_TRUE(store.Write("RESTAURATION", "chemin", "C:\\b.zip"));  // the same key
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "[Restauration]\nChemin=C:\\b.zip\n");
    std::filesystem::remove_all(dir);
}

// A FIFO in the profile's place is no profile: reading it neither blocks nor finds a
// value, and the next write replaces it with a file.
TEST(Application, AFifoInPlaceOfTheProfileIsNotWaitedFor) {
    std::string dir = std::filesystem::temp_directory_path().string() + "/zavprofileXXXXXX";
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    const std::string path = dir + "/profile.ini";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    IniProfileStore store(path);
    // Reading on another thread lets the test give up after a time limit, since opening a FIFO for
    // reading can block until a writer appears.
    auto read = std::async(std::launch::async, [&store] {
        std::string value;
        return store.Read("Restauration", "Chemin", value);
    });
    if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // The future's destructor waits for its task, so leaving through FAIL with the reader
        // still blocked would hang. Opening without blocking fails when nobody is reading, hence
        // the test on the descriptor.
        const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);  // lets the blocked reader go
        if (writer >= 0) close(writer);
        FAIL() << "the profile's reader waits on a FIFO";
    }
    EXPECT_FALSE(read.get());
    EXPECT_TRUE(store.Write("Restauration", "Chemin", "C:\\a.zip"));
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    std::filesystem::remove_all(dir);
}

}  // namespace
