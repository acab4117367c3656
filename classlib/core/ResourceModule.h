// The resources of one module (the host application's or an extension module's):
// strings, dialog templates, bitmaps, icons, text resources and the version block,
// each by id and language. A module is read from a resource script (ResourceScript).
// Its address is the module's instance handle in the resource chain.
#pragma once

#include "classlib/core/DialogTemplate.h"
#include "classlib/core/WinUser.h"

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

constexpr WORD LANG_NEUTRAL_ID = 0;
constexpr WORD LANG_FRENCH_ID = 1036;        // LANG_FRENCH, SUBLANG_FRENCH
constexpr WORD LANG_GERMAN_SWISS_ID = 2055;  // LANG_GERMAN, SUBLANG_GERMAN_SWISS

struct VersionBlock {
    std::array<WORD, 4> fileVersion{};
    std::array<WORD, 4> productVersion{};
    std::map<std::string, std::string> values;  // StringFileInfo: name -> text (UTF-8)
};

class ResourceModule {
public:
    ResourceModule() = default;
    explicit ResourceModule(std::string name) : name_(std::move(name)) {}

    const std::string& Name() const { return name_; }
    HINSTANCE Instance() { return static_cast<HINSTANCE>(this); }
    static ResourceModule* FromInstance(HINSTANCE instance) { return static_cast<ResourceModule*>(instance); }

    // The language preferred by lookups (default French); others answer when it lacks an id.
    static void SetPreferredLanguage(WORD language);
    static WORD PreferredLanguage();

    void AddString(WORD language, UINT id, std::string text);
    void AddDialog(WORD language, DialogTemplate dialog);
    void AddBitmap(WORD language, UINT id, std::vector<unsigned char> bytes);
    void AddIcon(WORD language, UINT id, std::vector<unsigned char> bytes);
    void AddData(WORD language, const std::string& type, UINT id, std::vector<unsigned char> bytes);
    void SetVersion(VersionBlock version) { version_ = std::move(version); }
    // The module's resources compiled into it (platform/CompiledResources.h): where it has
    // them, strings, bitmaps and icons are found there by the system's own search, and
    // what was added for them is not looked at.
    void UseCompiled(const void* compiled);
    // The compiled resources in use (the system's module on Windows); null when none.
    const void* Compiled() const { return compiled_; }

    // UTF-8 text of a string resource; false when this module has none of that id.
    bool FindString(UINT id, std::string& text) const;
    bool HasString(UINT id) const;
    bool HasStringBlock(UINT block) const;  // block = id / 16 + 1
    const DialogTemplate* FindDialog(UINT id) const;
    const std::vector<unsigned char>* FindBitmap(UINT id) const;
    const std::vector<unsigned char>* FindIcon(UINT id) const;
    const std::vector<unsigned char>* FindData(const std::string& type, UINT id) const;
    const VersionBlock& Version() const { return version_; }
    // Whether this module holds a resource of the given type (RT_STRING, RT_DIALOG,
    // RT_BITMAP, RT_ICON or RT_GROUP_ICON); for RT_STRING the id is the block number.
    bool Has(LPCSTR type, UINT id) const;

    std::vector<UINT> StringIds() const;
    std::vector<UINT> DialogIds() const;
    std::vector<WORD> StringLanguages(UINT id) const;

private:
    template <class T>
    using ByLanguage = std::map<UINT, std::map<WORD, T>>;
    template <class T>
    static const T* pick(const ByLanguage<T>& table, UINT id);

    std::string name_;
    ByLanguage<std::string> strings_;
    ByLanguage<DialogTemplate> dialogs_;
    ByLanguage<std::vector<unsigned char>> bitmaps_;
    ByLanguage<std::vector<unsigned char>> icons_;
    std::map<std::string, ByLanguage<std::vector<unsigned char>>> data_;
    VersionBlock version_;
    // Bitmap and icon files read from the compiled resources, kept for the pointers given.
    struct CompiledFiles {
        std::mutex mutex;
        std::map<UINT, std::unique_ptr<std::vector<unsigned char>>> bitmaps, icons;
    };
    const void* compiled_ = nullptr;
    std::shared_ptr<CompiledFiles> compiledFiles_;
};
