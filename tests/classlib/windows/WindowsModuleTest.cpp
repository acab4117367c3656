// ZAVSaveRestore.dll as Windows loads it: the string table, dialog templates, bitmaps and
// icon that windres compiled from the resource script are the module's own, in French, and
// the component's exports are there by their names.
#include "ScriptStrings.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class WindowsModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // As a host loads it from dist/, where the DLLs it imports are found beside it.
        // The altered search takes the folder from a path with backslashes only.
        std::string path = ZAV_COMPONENT_DLL;
        for (char& c : path)
            if (c == '/') c = '\\';
        module_ = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        ASSERT_NE(module_, nullptr) << "error " << GetLastError();
    }
    void TearDown() override {
        if (module_ != nullptr) FreeLibrary(module_);
    }
    HMODULE module_ = nullptr;
};

constexpr WORD kFrench = MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH);

TEST_F(WindowsModuleTest, StringsComeFromTheModulesOwnTableInFrench) {
    wchar_t text[256] = {};
    ASSERT_GT(LoadStringW(module_, 10757, text, 256), 0);
    EXPECT_EQ(std::wstring(text), L"Sauvegarde cr\u00e9\u00e9e avec succ\u00e8s");
    EXPECT_NE(FindResourceExW(module_, MAKEINTRESOURCEW(6), MAKEINTRESOURCEW(10757 / 16 + 1), kFrench), nullptr);
    EXPECT_EQ(LoadStringW(module_, 10998, text, 256), 0);  // an id the table does not hold
}

// What windres made of each string is what the class library's own reader makes of the
// script on Linux: the same escapes, quotes and accents, in both language blocks.
TEST_F(WindowsModuleTest, EveryStringOfTheScriptReadsTheSameFromTheModule) {
    const std::map<unsigned, std::string> strings = ScriptStrings();
    ASSERT_GT(strings.size(), 100u);
    for (const auto& [id, expected] : strings) {
        const wchar_t* text = nullptr;
        const int length = LoadStringW(module_, id, reinterpret_cast<wchar_t*>(&text), 0);  // the table's own text
        ASSERT_GT(length, 0) << id;
        std::string utf8(static_cast<std::size_t>(length) * 3, '\0');
        utf8.resize(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(),
                                                                 static_cast<int>(utf8.size()), nullptr, nullptr)));
        EXPECT_EQ(utf8, expected) << id;
    }
}

TEST_F(WindowsModuleTest, TemplatesBitmapsAndTheIconAreFoundById) {
    for (const int dialog : {10703, 10704, 10705, 10706, 10713})
        EXPECT_NE(FindResourceExW(module_, MAKEINTRESOURCEW(5), MAKEINTRESOURCEW(dialog), kFrench), nullptr) << dialog;
    for (const int bitmap : {10700, 10701})
        EXPECT_NE(FindResourceW(module_, MAKEINTRESOURCEW(bitmap), MAKEINTRESOURCEW(2)), nullptr) << bitmap;
    HRSRC icon = FindResourceW(module_, MAKEINTRESOURCEW(10718), MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
    ASSERT_NE(icon, nullptr);
    EXPECT_GT(SizeofResource(module_, icon), 6u);
    EXPECT_EQ(FindResourceW(module_, MAKEINTRESOURCEW(10998), MAKEINTRESOURCEW(5)), nullptr);
}

TEST_F(WindowsModuleTest, TheHostsEntryPointsAreExported) {
    EXPECT_NE(GetProcAddress(module_, "_Z19ReleaseHostOpenDatav"), nullptr);
    EXPECT_NE(GetProcAddress(module_, "_ZTV17ZAVSaveRestoreApp"), nullptr);
}

// The layer's LoadLibraryA finds a bare name beside its own DLL first, as the component
// loads the online module, wherever the program that loaded it is (this one is not in dist/).
TEST_F(WindowsModuleTest, TheOnlineModuleIsLoadedByItsNameFromBesideTheLayers) {
    HMODULE layers = GetModuleHandleA("ZAVHost.dll");
    ASSERT_NE(layers, nullptr);
    using Loader = HMODULE (*)(const char*);
    const auto load =
        reinterpret_cast<Loader>(reinterpret_cast<void*>(GetProcAddress(layers, "_ZN8win32api12LoadLibraryAEPKc")));
    ASSERT_NE(load, nullptr);
    HMODULE online = load("DERUzIZO.dll");
    ASSERT_NE(online, nullptr);
    wchar_t layersPath[MAX_PATH] = {}, onlinePath[MAX_PATH] = {};
    GetModuleFileNameW(layers, layersPath, MAX_PATH);
    GetModuleFileNameW(online, onlinePath, MAX_PATH);
    std::wstring expected(layersPath);
    expected.replace(expected.find_last_of(L'\\') + 1, std::wstring::npos, L"DERUzIZO.dll");
    EXPECT_EQ(std::wstring(onlinePath), expected);
    EXPECT_EQ(load("Absent-module.dll"), nullptr);
    FreeLibrary(online);
}

}  // namespace
