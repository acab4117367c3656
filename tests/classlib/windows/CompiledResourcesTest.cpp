// A resource module on the resources compiled into ZAVSaveRestore.dll: nothing is added to
// it, and strings, bitmaps and icons are found by the system's search, the files' bytes as
// the script named them.
#include "classlib/core/ResourceModule.h"
#include "platform/CompiledResources.h"
#include "platform/Win32.h"
#include "resources/ModuleResources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<unsigned char> EmbeddedFile(const std::string& name) {
    unsigned long count = 0;
    const EmbeddedResourceFile* files = ModuleResourceFiles(&count);
    for (unsigned long i = 0; i < count; ++i)
        if (name == files[i].name) return {files[i].data, files[i].data + files[i].size};
    return {};
}

TEST(CompiledResourcesTest, AModuleOnTheDllsCompiledResourcesFindsThemById) {
    // The layers' DLL first, by its path: the component's import of it is then the loaded one.
    HMODULE layers = LoadLibraryA(ZAV_DIST_DIR "/ZAVHost.dll");
    ASSERT_NE(layers, nullptr);
    HMODULE dll = LoadLibraryA(ZAV_DIST_DIR "/ZAVSaveRestore.dll");
    ASSERT_NE(dll, nullptr);
    const void* inDll = reinterpret_cast<const void*>(GetProcAddress(dll, "_Z19ReleaseHostOpenDatav"));
    ASSERT_NE(inDll, nullptr);
    const void* compiled = CompiledResourcesOf(inDll);
    ASSERT_NE(compiled, nullptr);

    ResourceModule module("compiled");
    module.UseCompiled(compiled);
    std::string text;
    ASSERT_TRUE(module.FindString(10757, text));
    EXPECT_EQ(text,
              "Sauvegarde cr\xC3\xA9\xC3\xA9"
              "e avec succ\xC3\xA8s");
    EXPECT_FALSE(module.FindString(10998, text));
    EXPECT_TRUE(module.HasStringBlock(10757 / 16 + 1));
    for (const auto& [id, file] : {std::pair<UINT, const char*>{10700, "WizHeader.bmp"}, {10701, "ResultMarks.bmp"}}) {
        const std::vector<unsigned char>* bytes = module.FindBitmap(id);
        ASSERT_NE(bytes, nullptr) << id;
        EXPECT_EQ(*bytes, EmbeddedFile(file)) << file;
        EXPECT_EQ(module.FindBitmap(id), bytes) << "read once";
    }
    const std::vector<unsigned char>* icon = module.FindIcon(10718);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(*icon, EmbeddedFile("Password.ico"));
    EXPECT_EQ(module.FindBitmap(10998), nullptr);
    FreeLibrary(dll);
    FreeLibrary(layers);
}

TEST(CompiledResourcesTest, AProgramWithoutCompiledResourcesHasNone) {
    static const int here = 0;
    const void* compiled = CompiledResourcesOf(&here);
    std::string text;
    EXPECT_FALSE(CompiledString(compiled, 10757, 1036, text));
    EXPECT_FALSE(HasCompiledResource(compiled, 6, 10757 / 16 + 1));
}

}  // namespace
