/*
 * Finds a bitmap resource by its integer id, copies its BMP file bytes into a new heap-held
 * handle, and reads size and depth back from those bytes. CBitmap owns at most one handle at a
 * time and frees it before loading another, while Attach and Detach pass ownership in and out.
 */
#include "classlib/core/CBitmap.h"

#include "classlib/core/ResourceChain.h"

namespace {
std::uint32_t le32(const std::vector<unsigned char>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
}  // namespace

HBITMAP LoadBitmap(HINSTANCE instance, LPCSTR name) {
    if (!instance || !IS_INTRESOURCE(name)) return nullptr;
    const UINT id = static_cast<UINT>(reinterpret_cast<std::uintptr_t>(name));
    const std::vector<unsigned char>* bytes = ResourceModule::FromInstance(instance)->FindBitmap(id);
    return bytes ? new HBITMAP__{*bytes} : nullptr;
}

BOOL DeleteObject(HBITMAP bitmap) {
    if (!bitmap) return FALSE;
    delete bitmap;
    return TRUE;
}

bool ReadBitmapHeader(const std::vector<unsigned char>& b, BITMAP& info) {
    // The last bytes read below are 28 and 29, so 30 bytes are the least that can be accepted.
    if (b.size() < 30 || b[0] != 'B' || b[1] != 'M') return false;
    const auto width = static_cast<std::int32_t>(le32(b, 18));
    const auto height = static_cast<std::int32_t>(le32(b, 22));
    const WORD bits = static_cast<WORD>(b[28] | (b[29] << 8));
    // A negative height marks rows stored top down, so the sign is dropped. Rows are padded to 4
    // bytes: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32 = 3 units, so 12 bytes.
    info = BITMAP{0, width, height < 0 ? -height : height, ((width * bits + 31) / 32) * 4, 1, bits, nullptr};
    return true;
}

BOOL CBitmap::LoadBitmap(UINT id) {
    DeleteObject();
    m_hObject = ::LoadBitmap(AfxFindResourceHandle(MAKEINTRESOURCE(id), RT_BITMAP), MAKEINTRESOURCE(id));
    return m_hObject ? TRUE : FALSE;
}

BOOL CBitmap::Attach(HBITMAP bitmap) {
    if (m_hObject || !bitmap) return FALSE;
    m_hObject = bitmap;
    return TRUE;
}

HBITMAP CBitmap::Detach() {
    HBITMAP bitmap = m_hObject;
    m_hObject = nullptr;
    return bitmap;
}

BOOL CBitmap::DeleteObject() {
    if (!m_hObject) return FALSE;
    ::DeleteObject(m_hObject);
    m_hObject = nullptr;
    return TRUE;
}

int CBitmap::GetBitmap(BITMAP* info) const {
    return m_hObject && info && ReadBitmapHeader(m_hObject->bytes, *info) ? static_cast<int>(sizeof(BITMAP)) : 0;
}
