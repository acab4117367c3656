// The component as the host loads it: loading libZAVSaveRestore.so joins the resource
// chain of the host's class library, unloading it leaves the chain.
#include "classlib/core/ResourceChain.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

TEST(SharedModule, LoadingJoinsTheChainAndUnloadingLeavesIt) {
    EXPECT_EQ(AfxExtensionModuleCount(), 0);
    EXPECT_EQ(Chaine(10757u), "");
    void* library = dlopen(ZAV_COMPONENT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    EXPECT_EQ(AfxExtensionModuleCount(), 1);
    EXPECT_EQ(Chaine(10757u), Chaine("Sauvegarde cr\xE9\xE9"
                                     "e avec succ\xE8s"));
    EXPECT_NE(AfxFindDialogTemplate(10713), nullptr);
    ASSERT_EQ(dlclose(library), 0);
    EXPECT_EQ(AfxExtensionModuleCount(), 0);
    EXPECT_EQ(Chaine(10757u), "");
    EXPECT_EQ(AfxFindDialogTemplate(10713), nullptr);
}

}  // namespace
