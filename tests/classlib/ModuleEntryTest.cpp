// The module entry joins the resource chain at load and leaves it at unload; the host
// application object is cross-cast to ZAVSaveRestoreApp at each release request.
#include "classlib/core/CWinApp.h"
#include "classlib/core/ResourceScript.h"
#include "foundation/ModuleEntry.h"
#include "foundation/ZAVSaveRestoreApp.h"

#include <gtest/gtest.h>

namespace {

// Calls DllMain by hand to put the module in and out of the resource chain, and watches the effect
// through string, dialog and bitmap lookups. The chain is shared by the whole process, so a test
// that detaches must attach again before it ends, or later lookups would fail. An application with
// resources of its own is asked before the module. The last test leaves resources aside and checks
// which kinds of application object receive a release request.
const Chaine saveCreated(
    "Sauvegarde cr\xE9\xE9"
    "e avec succ\xE8s");

TEST(ModuleEntry, TheLoadedModuleIsInTheChain) {
    ASSERT_NE(ZAVSaveRestoreInstance(), nullptr) << ZAVSaveRestoreResourceError();
    EXPECT_TRUE(ZAVSaveRestoreModule().bInitialized);
    EXPECT_EQ(Chaine(10757u), saveCreated);
    EXPECT_EQ(AfxFindResourceHandle(MAKEINTRESOURCE(10713), RT_DIALOG), ZAVSaveRestoreInstance());
    EXPECT_EQ(AfxFindResourceHandle(MAKEINTRESOURCE(10700), RT_BITMAP), ZAVSaveRestoreInstance());
}

TEST(ModuleEntry, DetachLeavesTheChainAndAttachJoinsItAgain) {
    ASSERT_TRUE(DllMain(ZAVSaveRestoreInstance(), DLL_PROCESS_DETACH, nullptr));
    EXPECT_FALSE(ZAVSaveRestoreModule().bInitialized);
    // Lookups fail softly once the module is out: a string id gives empty text and a dialog id a
    // null template.
    EXPECT_EQ(Chaine(10757u), "");
    EXPECT_EQ(AfxFindDialogTemplate(10713), nullptr);
    EXPECT_TRUE(DllMain(ZAVSaveRestoreInstance(), DLL_THREAD_ATTACH, nullptr));
    EXPECT_EQ(Chaine(10757u), "") << "thread attach does nothing";

    ASSERT_TRUE(DllMain(ZAVSaveRestoreInstance(), DLL_PROCESS_ATTACH, nullptr));
    // Counted after one attach, so that the repeat below can be compared with it.
    const int nodes = AfxExtensionModuleCount();
    ASSERT_TRUE(DllMain(ZAVSaveRestoreInstance(), DLL_PROCESS_ATTACH, nullptr));
    EXPECT_EQ(AfxExtensionModuleCount(), nodes) << "a second attach adds no second node";
    EXPECT_EQ(Chaine(10757u), saveCreated);
}

TEST(ModuleEntry, AttachFailsWithoutResources) {
    ASSERT_TRUE(DllMain(ZAVSaveRestoreInstance(), DLL_PROCESS_DETACH, nullptr));
    // A null instance makes the attach report failure and leaves the chain as it was, without the
    // module.
    EXPECT_FALSE(DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr));
    EXPECT_EQ(Chaine(10757u), "");
    ASSERT_TRUE(DllMain(ZAVSaveRestoreInstance(), DLL_PROCESS_ATTACH, nullptr));
}

TEST(ModuleEntry, AHostResourceWithTheSameIdWins) {
    ResourceModule host("host");
    ResourceScript reader;
    // The script is read as UTF-8: the bytes C3 A9 become the single byte E9 in a Chaine, whereas
    // the template's caption keeps its UTF-8 bytes.
    ASSERT_TRUE(
        reader.Read("STRINGTABLE BEGIN 10757 \"Termin\xC3\xA9 par l'h\xC3\xB4te\" END\n"
                    "10713 DIALOGEX 0, 0, 10, 10\nCAPTION \"H\xC3\xB4te\"\nBEGIN\nEND\n",
                    nullptr, host));
    CWinApp app("Hote");
    app.SetResourceInstance(host.Instance());
    EXPECT_EQ(Chaine(10757u), Chaine("Termin\xE9 par l'h\xF4te"));
    EXPECT_EQ(AfxFindDialogTemplate(10713)->caption, "H\xC3\xB4te");
    EXPECT_EQ(Chaine(10758u), Chaine("T\xE2"
                                     "che"))
        << "ids the host lacks still come from the module";
    // With the host's resources withdrawn, id 10757 falls through to the module again.
    app.SetResourceInstance(nullptr);
    EXPECT_EQ(Chaine(10757u), saveCreated);
}

class PlainHost : public CWinApp {
public:
    PlainHost() : CWinApp("Plain") {}
};

class ReleasingHost : public CWinApp, public ZAVSaveRestoreApp {
public:
    ReleasingHost() : CWinApp("Releasing") {}
    void ReleaseOpenData() override { ++released; }
    int released = 0;
};

TEST(ZAVSaveRestoreApp, OnlyAnApplicationImplementingTheInterfaceIsAsked) {
    // Holds only while no application object is alive, so the tests above must let theirs go out
    // of scope.
    EXPECT_EQ(AfxGetApp(), nullptr);
    EXPECT_FALSE(ReleaseHostOpenData());
    {
        // Scoped so that it is gone before the next application object is built.
        PlainHost plain;
        EXPECT_FALSE(ReleaseHostOpenData());
    }
    ReleasingHost host;
    EXPECT_TRUE(ReleaseHostOpenData());
    EXPECT_TRUE(ReleaseHostOpenData());
    // Two requests, two calls: the host is asked afresh each time.
    EXPECT_EQ(host.released, 2);
}

}  // namespace
