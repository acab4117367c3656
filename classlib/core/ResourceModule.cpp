/*
 * Keeps a module's resources in maps keyed by id and then language, and answers lookups from them
 * or from resources compiled into the module. The Add methods fill the maps, and map lookups go
 * through pick, which chooses one language version. After UseCompiled with a non-null pointer,
 * strings, bitmaps and icons come from the compiled side alone, while dialogs and data still come
 * from the maps. The preferred language is one value shared by all modules.
 */
#include "classlib/core/ResourceModule.h"

#include "platform/CompiledResources.h"

#include <atomic>

namespace {
std::atomic<WORD> preferredLanguage{LANG_FRENCH_ID};
}

void ResourceModule::SetPreferredLanguage(WORD language) { preferredLanguage = language; }
WORD ResourceModule::PreferredLanguage() { return preferredLanguage; }

template <class T>
const T* ResourceModule::pick(const ByLanguage<T>& table, UINT id) {
    // Falls back from the preferred language to the neutral one, then to the lowest language
    // number, since the map is sorted. With 1036 preferred and only 1033 and 2055 present, 1033
    // answers. The pointer leads into the map, so adding the same id and language again changes
    // what it shows.
    auto it = table.find(id);
    if (it == table.end() || it->second.empty()) return nullptr;
    const auto& versions = it->second;
    auto best = versions.find(preferredLanguage);
    if (best == versions.end()) best = versions.find(LANG_NEUTRAL_ID);
    if (best == versions.end()) best = versions.begin();
    return &best->second;
}

void ResourceModule::AddString(WORD language, UINT id, std::string text) { strings_[id][language] = std::move(text); }

void ResourceModule::AddDialog(WORD language, DialogTemplate dialog) {
    const UINT id = static_cast<UINT>(dialog.id);
    dialogs_[id][language] = std::move(dialog);
}

void ResourceModule::AddBitmap(WORD language, UINT id, std::vector<unsigned char> bytes) {
    bitmaps_[id][language] = std::move(bytes);
}

void ResourceModule::AddIcon(WORD language, UINT id, std::vector<unsigned char> bytes) {
    icons_[id][language] = std::move(bytes);
}

void ResourceModule::AddData(WORD language, const std::string& type, UINT id, std::vector<unsigned char> bytes) {
    data_[type][id][language] = std::move(bytes);
}

void ResourceModule::UseCompiled(const void* compiled) {
    compiled_ = compiled;
    // Each call starts an empty cache, as files kept from another compiled_ would be wrong here.
    // Bitmap and icon pointers handed out earlier last only while some copy of the module still
    // holds the old cache.
    compiledFiles_ = compiled ? std::make_shared<CompiledFiles>() : nullptr;
}

bool ResourceModule::FindString(UINT id, std::string& text) const {
    if (compiled_) return CompiledString(compiled_, id, preferredLanguage, text);
    const std::string* found = pick(strings_, id);
    if (!found) return false;
    text = *found;
    return true;
}

bool ResourceModule::HasString(UINT id) const {
    std::string text;
    return compiled_ ? CompiledString(compiled_, id, preferredLanguage, text) : pick(strings_, id) != nullptr;
}

bool ResourceModule::HasStringBlock(UINT block) const {
    if (block == 0) return false;
    if (compiled_) return HasCompiledResource(compiled_, 6, block);
    // Block 7 gives first = 96 and covers ids 96 to 111. Block 0 is refused above because block -
    // 1 would wrap round.
    const UINT first = (block - 1) * 16;
    auto it = strings_.lower_bound(first);
    return it != strings_.end() && it->first < first + 16;
}

const DialogTemplate* ResourceModule::FindDialog(UINT id) const { return pick(dialogs_, id); }
const std::vector<unsigned char>* ResourceModule::FindBitmap(UINT id) const {
    if (!compiled_) return pick(bitmaps_, id);
    std::lock_guard<std::mutex> lock(compiledFiles_->mutex);
    // The lock is needed because this const lookup may insert into the shared cache. An empty
    // vector records a failed read, so later calls return null without searching again.
    auto& file = compiledFiles_->bitmaps[id];
    if (!file) {
        file = std::make_unique<std::vector<unsigned char>>();
        if (!CompiledBitmapFile(compiled_, id, preferredLanguage, *file)) file->clear();
    }
    return file->empty() ? nullptr : file.get();
}

const std::vector<unsigned char>* ResourceModule::FindIcon(UINT id) const {
    if (!compiled_) return pick(icons_, id);
    std::lock_guard<std::mutex> lock(compiledFiles_->mutex);
    auto& file = compiledFiles_->icons[id];
    if (!file) {
        file = std::make_unique<std::vector<unsigned char>>();
        if (!CompiledIconFile(compiled_, id, preferredLanguage, *file)) file->clear();
    }
    return file->empty() ? nullptr : file.get();
}

const std::vector<unsigned char>* ResourceModule::FindData(const std::string& type, UINT id) const {
    auto it = data_.find(type);
    return it == data_.end() ? nullptr : pick(it->second, id);
}

bool ResourceModule::Has(LPCSTR type, UINT id) const {
    if (type == RT_STRING) return HasStringBlock(id);
    if (type == RT_DIALOG) return FindDialog(id) != nullptr;
    if (type == RT_BITMAP) return FindBitmap(id) != nullptr;
    if (type == RT_ICON || type == RT_GROUP_ICON) return FindIcon(id) != nullptr;
    // Integer types must be excluded before FindData, which takes a std::string: building one from
    // such a pointer would read memory at a small number.
    if (!IS_INTRESOURCE(type)) return FindData(type, id) != nullptr;
    return false;
}

std::vector<UINT> ResourceModule::StringIds() const {
    std::vector<UINT> ids;
    for (const auto& [id, versions] : strings_) ids.push_back(id);
    return ids;
}

std::vector<UINT> ResourceModule::DialogIds() const {
    std::vector<UINT> ids;
    for (const auto& [id, versions] : dialogs_) ids.push_back(id);
    return ids;
}

std::vector<WORD> ResourceModule::StringLanguages(UINT id) const {
    std::vector<WORD> languages;
    auto it = strings_.find(id);
    if (it != strings_.end())
        for (const auto& [language, text] : it->second) languages.push_back(language);
    return languages;
}
