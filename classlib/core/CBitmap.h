// Bitmaps from resources: an HBITMAP holds the BMP file's bytes; the user-interface
// layer decodes them when it draws. CBitmap owns one HBITMAP.
#pragma once

#include "classlib/core/WinUser.h"

#include <vector>

struct HBITMAP__ {
    std::vector<unsigned char> bytes;  // a whole BMP file
};

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    void* bmBits;
};

// Loads bitmap id from a module; null when the module has none.
HBITMAP LoadBitmap(HINSTANCE instance, LPCSTR name);
BOOL DeleteObject(HBITMAP bitmap);
// Reads the size and depth of a BMP; false when the bytes are not a BMP.
bool ReadBitmapHeader(const std::vector<unsigned char>& bytes, BITMAP& info);

class CBitmap {
public:
    CBitmap() = default;
    ~CBitmap() { DeleteObject(); }
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;

    // Finds the module holding the bitmap through the resource chain and loads it.
    BOOL LoadBitmap(UINT id);
    BOOL Attach(HBITMAP bitmap);
    HBITMAP Detach();
    BOOL DeleteObject();
    int GetBitmap(BITMAP* info) const;
    HBITMAP GetSafeHandle() const { return m_hObject; }
    operator HBITMAP() const { return m_hObject; }

    HBITMAP m_hObject = nullptr;
};
