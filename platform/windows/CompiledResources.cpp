// The module's resources through the system's own search; no layer name is used here.
#include "platform/CompiledResources.h"

#include <windows.h>

#include <cstring>

namespace {

HMODULE ModuleOf(const void* resources) { return static_cast<HMODULE>(const_cast<void*>(resources)); }

// The resource's bytes, in language when it has that one, else as the system picks.
bool ResourceBytes(const void* resources, unsigned type, unsigned id, unsigned short language,
                   const unsigned char*& data, DWORD& size) {
    if (resources == nullptr) return false;
    HMODULE module = ModuleOf(resources);
    const LPCWSTR typeName = MAKEINTRESOURCEW(type), name = MAKEINTRESOURCEW(id);
    HRSRC found = FindResourceExW(module, typeName, name, language);
    if (found == nullptr) found = FindResourceW(module, name, typeName);
    if (found == nullptr) return false;
    HGLOBAL loaded = LoadResource(module, found);
    data = loaded != nullptr ? static_cast<const unsigned char*>(LockResource(loaded)) : nullptr;
    size = SizeofResource(module, found);
    return data != nullptr;
}

void PutLittleEndian(std::vector<unsigned char>& out, std::size_t at, DWORD value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

DWORD ReadLittleEndian(const unsigned char* at, int bytes) {
    DWORD value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | at[i];
    return value;
}

}  // namespace

const void* CompiledResourcesOf(const void* addressInModule) {
    HMODULE module = nullptr;
    const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    if (!GetModuleHandleExW(flags, static_cast<LPCWSTR>(addressInModule), &module)) return nullptr;
    return module;
}

// A string block holds 16 strings, each its length in UTF-16 units and then its units.
bool CompiledString(const void* resources, unsigned id, unsigned short language, std::string& utf8) {
    const unsigned char* data = nullptr;
    DWORD size = 0;
    if (!ResourceBytes(resources, 6, id / 16 + 1, language, data, size)) return false;
    DWORD at = 0;
    for (unsigned index = 0; index < 16 && at + 2 <= size; ++index) {
        const DWORD length = ReadLittleEndian(data + at, 2);
        at += 2;
        if (at + length * 2 > size) return false;
        if (index == id % 16) {
            if (length == 0) return false;
            std::wstring text(length, L'\0');
            std::memcpy(text.data(), data + at, length * 2);
            const int bytes =
                WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(length), nullptr, 0, nullptr, nullptr);
            utf8.assign(static_cast<std::size_t>(bytes), '\0');
            WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(length), utf8.data(), bytes, nullptr,
                                nullptr);
            return true;
        }
        at += length * 2;
    }
    return false;
}

bool HasCompiledResource(const void* resources, unsigned type, unsigned id) {
    return resources != nullptr && FindResourceW(ModuleOf(resources), MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(type));
}

// A compiled bitmap is the file without its 14-byte header, which gives the size and
// where the pixels start (after the info header, the colour masks and the palette).
bool CompiledBitmapFile(const void* resources, unsigned id, unsigned short language,
                        std::vector<unsigned char>& bytes) {
    const unsigned char* data = nullptr;
    DWORD size = 0;
    if (!ResourceBytes(resources, 2, id, language, data, size) || size < 16) return false;
    const DWORD header = ReadLittleEndian(data, 4);
    const DWORD bitCount = ReadLittleEndian(data + 14, 2);
    const DWORD compression = header >= 20 ? ReadLittleEndian(data + 16, 4) : 0;
    DWORD colours = header >= 36 ? ReadLittleEndian(data + 32, 4) : 0;
    if (colours == 0 && bitCount <= 8) colours = 1u << bitCount;
    const DWORD masks = header == 40 && compression == 3 ? 12 : 0;  // BI_BITFIELDS
    const DWORD offset = 14 + header + masks + colours * 4;
    bytes.assign(14, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    PutLittleEndian(bytes, 2, 14 + size, 4);
    PutLittleEndian(bytes, 10, offset, 4);
    bytes.insert(bytes.end(), data, data + size);
    return true;
}

// A compiled icon is a group (the file's directory, each entry naming an image resource
// instead of an offset) and its images.
bool CompiledIconFile(const void* resources, unsigned id, unsigned short language, std::vector<unsigned char>& bytes) {
    const unsigned char* group = nullptr;
    DWORD groupSize = 0;
    if (!ResourceBytes(resources, 14, id, language, group, groupSize) || groupSize < 6) return false;
    const DWORD count = ReadLittleEndian(group + 4, 2);
    if (groupSize < 6 + count * 14) return false;
    bytes.assign(group, group + 6);
    std::vector<unsigned char> images;
    DWORD offset = 6 + count * 16;
    for (DWORD i = 0; i < count; ++i) {
        const unsigned char* entry = group + 6 + i * 14;
        const unsigned char* image = nullptr;
        DWORD imageSize = 0;
        if (!ResourceBytes(resources, 3, ReadLittleEndian(entry + 12, 2), language, image, imageSize)) return false;
        const std::size_t at = bytes.size();
        bytes.insert(bytes.end(), entry, entry + 12);  // sizes, colours, planes, bits, bytes
        bytes.resize(at + 16);
        PutLittleEndian(bytes, at + 8, imageSize, 4);
        PutLittleEndian(bytes, at + 12, offset, 4);
        images.insert(images.end(), image, image + imageSize);
        offset += imageSize;
    }
    bytes.insert(bytes.end(), images.begin(), images.end());
    return true;
}
